// main() of the dialog test binaries: real widgets, offscreen unless the caller chose a
// platform, and the application object of the binary named after the executable.
#include <gmock/gmock.h>

#include <QApplication>

#include "LiveObjectCheck.h"
#include "WinApp.h"

int main(int argc, char** argv) {
  // Test discovery runs the binary without the tests' environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (CWinApp* app = FwGetApp()) app->SetExecutable(argc > 0 ? argv[0] : nullptr);
  testing::InitGoogleMock(&argc, argv);
  testsupport::InstallLiveObjectCheck();
  return testsupport::LiveObjectCheckedResult(RUN_ALL_TESTS());
}
