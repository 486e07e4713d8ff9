/*
 * Hands the class table one static array of factories, once per process, so that CoCreateInstance
 * can find them.
 */
#include "PlatformClasses.h"

#include <iterator>
#include <mutex>

#include "ClassTable.h"
#include "ComponentIds.h"
#include "Factories.h"

namespace platform {

void RegisterPlatformClasses() {
  // Static because the class table keeps a span over the array, not a copy.
  static constexpr ClassEntry kEntries[] = {
      {CLSID_Connector, &soap::CreateConnector},
      {CLSID_Serializer, &soap::CreateSerializer},
      {CLSID_Reader, &soap::CreateReader},
  };
  static std::once_flag once;
  std::call_once(once, [] { RegisterClassEntries(kEntries, std::size(kEntries)); });
}

}  // namespace platform
