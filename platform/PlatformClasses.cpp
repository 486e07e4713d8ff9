// The platform's class table: the three SOAP components by CLSID. An entry without a
// factory is a class that is known but cannot be created yet.
#include "ComponentIds.h"
#include "com/ClassTable.h"

const ClassEntry* PlatformClassEntries(std::size_t& count) {
  static constexpr ClassEntry kEntries[] = {
      {CLSID_Connector, nullptr},
      {CLSID_Serializer, nullptr},
      {CLSID_Reader, nullptr},
  };
  count = std::size(kEntries);
  return kEntries;
}
