// The client calls the components through fixed slots of their virtual tables; a declaration
// moved or added in the middle of an interface would break every compiled caller.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Connector.h"
#include "Reader.h"
#include "Serializer.h"
#include "XmlNode.h"

namespace {

// The slot of a virtual function from its pointer to member: in this ABI (Itanium C++) the
// first word is 1 plus the byte offset of the function in the virtual table, the second the
// adjustment of this. Returns -1 for a pointer that is not a virtual function.
template <class Member>
long VtableSlot(Member member) {
  static_assert(sizeof(Member) == 2 * sizeof(std::uintptr_t));
  std::uintptr_t words[2];
  std::memcpy(words, &member, sizeof words);
  if ((words[0] & 1) == 0 || words[1] != 0) return -1;
  return static_cast<long>((words[0] - 1) / sizeof(void*));
}

struct SlotRow {
  const char* name;
  long slot;
  long expected;
};

TEST(InterfaceSlots, EveryOperationSitsInTheSlotItsCallersUse) {
  const SlotRow rows[] = {
      {"IUnknown::QueryInterface", VtableSlot(&IConnector::QueryInterface), 0},
      {"IUnknown::AddRef", VtableSlot(&IConnector::AddRef), 1},
      {"IUnknown::Release", VtableSlot(&IConnector::Release), 2},
      {"IDispatch::Invoke", VtableSlot(&IConnector::Invoke), 6},
      {"IConnector::RequestStream", VtableSlot(&IConnector::raw_RequestStream), 7},
      {"IConnector::ResponseStream", VtableSlot(&IConnector::raw_ResponseStream), 8},
      {"IConnector::SetProperty", VtableSlot(&IConnector::raw_SetProperty), 10},
      {"IConnector::Prepare", VtableSlot(&IConnector::raw_Prepare), 12},
      {"IConnector::EndMessage", VtableSlot(&IConnector::raw_EndMessage), 14},
      {"IConnector::Connect", VtableSlot(&IConnector::raw_Connect), 15},
      {"IConnector::BeginMessage", VtableSlot(&IConnector::raw_BeginMessage), 16},
      {"ISerializer::Init", VtableSlot(&ISerializer::raw_Init), 7},
      {"ISerializer::BeginEnvelope", VtableSlot(&ISerializer::raw_BeginEnvelope), 8},
      {"ISerializer::EndEnvelope", VtableSlot(&ISerializer::raw_EndEnvelope), 9},
      {"ISerializer::BeginBody", VtableSlot(&ISerializer::raw_BeginBody), 14},
      {"ISerializer::EndBody", VtableSlot(&ISerializer::raw_EndBody), 15},
      {"ISerializer::BeginElement", VtableSlot(&ISerializer::raw_BeginElement), 16},
      {"ISerializer::EndElement", VtableSlot(&ISerializer::raw_EndElement), 17},
      {"ISerializer::WriteText", VtableSlot(&ISerializer::raw_WriteText), 21},
      {"ISerializer::Prepare", VtableSlot(&ISerializer::raw_Prepare), 27},
      {"IReader::Load", VtableSlot(&IReader::raw_Load), 7},
      {"IReader::Fault", VtableSlot(&IReader::raw_Fault), 13},
      {"IReader::ResultNode", VtableSlot(&IReader::raw_ResultNode), 25},
      {"IXMLDOMNode::get_text", VtableSlot(&IXMLDOMNode::raw_get_text), 26},
  };
  for (const SlotRow& row : rows) EXPECT_EQ(row.slot, row.expected) << row.name;
}

TEST(InterfaceSlots, TheComponentsAndTheNodeHaveTheirIdentities) {
  struct Row {
    const char* name;
    GUID id;
    const char* text;
  } rows[] = {
      {"CLSID_Connector", CLSID_Connector, "{6205B8C9-75FF-4623-A50A-88E1F14EAFF2}"},
      {"IID_IConnector", IConnector::kIID, "{09BC1FF4-5711-4B93-B01D-DDD826EBD353}"},
      {"CLSID_Serializer", CLSID_Serializer, "{ADE424F3-AA10-471D-8A0A-687534555900}"},
      {"IID_ISerializer", ISerializer::kIID, "{ADE424F3-0474-4231-AB31-4A254897700B}"},
      {"CLSID_Reader", CLSID_Reader, "{FDE424F3-AA10-471D-8A0A-6875C17B5914}"},
      {"IID_IReader", IReader::kIID, "{FDE424F3-0474-4231-AB31-4A037C9A98BB}"},
      {"IID_IXMLDOMNode", IXMLDOMNode::kIID, "{2933BF80-7B36-11D2-B20E-00C04F983E60}"},
  };
  for (const Row& row : rows) EXPECT_EQ(GuidToString(row.id), row.text) << row.name;
}

}  // namespace
