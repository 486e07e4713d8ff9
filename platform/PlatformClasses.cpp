// The platform's class table: the three SOAP components by CLSID.
#include "ClassTable.h"
#include "ComponentIds.h"
#include "Factories.h"

const ClassEntry* PlatformClassEntries(std::size_t& count) {
  static constexpr ClassEntry kEntries[] = {
      {CLSID_Connector, &CreateConnector},
      {CLSID_Serializer, &CreateSerializer},
      {CLSID_Reader, &CreateReader},
  };
  count = std::size(kEntries);
  return kEntries;
}
