#include "PlatformClasses.h"

#include <iterator>
#include <mutex>

#include "ClassTable.h"
#include "ComponentIds.h"
#include "Factories.h"

void RegisterPlatformClasses() {
  static constexpr ClassEntry kEntries[] = {
      {CLSID_Connector, &CreateConnector},
      {CLSID_Serializer, &CreateSerializer},
      {CLSID_Reader, &CreateReader},
  };
  static std::once_flag once;
  std::call_once(once, [] { RegisterClassEntries(kEntries, std::size(kEntries)); });
}
