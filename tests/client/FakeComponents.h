// Fake connector, serializer and reader for the client's tests, put into the class table in
// place of the real ones. Every call is written to the world's log with its arguments
// ("serializer.BeginElement(\"netId\", \"xsd:string\", \"NONE\", \"\")"); a test can make one
// named operation fail, by status or by throwing std::bad_alloc, and shape the response.
// Every fake object (components, streams, nodes) holds a LiveObject, so a reference that is
// never released fails the test.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ClassTable.h"
#include "ComTypes.h"
#include "Unknown.h"

// The status an injected failure returns unless a test picks another; no component makes it.
constexpr HRESULT kInjectedFailure = MakeStatus(0x80047777u);

// How one fake component comes into being.
struct FakeCreation {
  HRESULT factoryStatus = S_OK;  // a failing one: the factory creates nothing
  HRESULT runStatus = S_OK;      // what IRunnableObject::Run (through OleRun) returns
  bool refuseInterface = false;  // QueryInterface for the component's own interface fails
};

struct FakeWorld {
  std::vector<std::string> log;

  // The operation that fails ("connector.EndMessage", "node.get_text"), at each of its calls.
  std::string failAt;
  HRESULT failStatus = kInjectedFailure;
  bool throwBadAlloc = false;

  HRESULT connectStatus = S_OK;  // the success status of connector.Connect
  VARIANT_BOOL loaded = VARIANT_TRUE;
  bool fault = false;                          // reader.Fault yields a node
  std::optional<std::string> resultText = "";  // nullopt: reader.ResultNode yields none
  bool resultTextAbsent = false;               // node.get_text yields a null BSTR

  std::map<std::string, FakeCreation> creation;  // by "connector", "serializer", "reader"
  std::map<std::string, IUnknown*> created;      // not owned: the last object of each made

  // Logs the call and answers as the test asked.
  HRESULT Call(const std::string& operation, const std::string& arguments = "");
  // The log so far, which is then emptied.
  std::vector<std::string> TakeLog();
};

// Registers the three fakes for its lifetime. A test that nests its own ScopedClassOverride
// afterwards (an empty ClassFactory, say) wins over them.
class FakeComponents {
 public:
  explicit FakeComponents(FakeWorld& world);

 private:
  ScopedClassOverride m_connector;
  ScopedClassOverride m_serializer;
  ScopedClassOverride m_reader;
};

// The references held on an object now, without changing them.
ULONG RefsOf(IUnknown* object);

// The text written into the first parameter element called name, or nullopt when no such
// element was written: the argument of the WriteText that follows its BeginElement.
std::optional<std::string> ElementText(const std::vector<std::string>& log, const std::string& name);
