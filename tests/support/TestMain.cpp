// main() of the non-widget test binaries.
#include <gmock/gmock.h>

#include "LiveObjectCheck.h"

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  testsupport::InstallLiveObjectCheck();
  return testsupport::LiveObjectCheckedResult(RUN_ALL_TESTS());
}
