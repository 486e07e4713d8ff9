/*
 * Registers the COM classes from four threads and once more from the main thread, then creates
 * each component through CoCreateInstance and asks it for its own interface. Registration has to
 * precede the creations, and these have to lie between CoInitialize and CoUninitialize.
 */
#include <gmock/gmock.h>

#include <thread>
#include <vector>

#include "ComRuntime.h"
#include "ComponentIds.h"
#include "Connector.h"
#include "PlatformClasses.h"
#include "Reader.h"
#include "Serializer.h"
#include "StatusMatcher.h"

namespace {

using testsupport::IsStatus;

// Each class must create the component that answers for its own interface.
TEST(PlatformClasses, RegisterTheThreeComponentsFromAnyThreadAnyNumberOfTimes) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(platform::RegisterPlatformClasses);
  for (std::thread& thread : threads) thread.join();
  platform::RegisterPlatformClasses();

  struct Row {
    const char* name;
    CLSID clsid;
    IID iid;
  };
  const Row rows[] = {
      {"connector", CLSID_Connector, IConnector::kIID},
      {"serializer", CLSID_Serializer, ISerializer::kIID},
      {"reader", CLSID_Reader, IReader::kIID},
  };
  CoInitialize(nullptr);
  for (const Row& row : rows) {
    void* object = nullptr;
    EXPECT_THAT(CoCreateInstance(row.clsid, nullptr, CLSCTX_SERVER_AND_HANDLER, row.iid, &object), IsStatus(S_OK))
        << row.name;
    // A created object arrives with a reference that belongs to the caller, given back here before
    // CoUninitialize.
    if (object) static_cast<IUnknown*>(object)->Release();
  }
  CoUninitialize();
}

}  // namespace
