/*
 * Checks the client's raw Write: the calls it makes, the bytes it encodes and the status it
 * returns. The phases are those of Read, but the statuses differ: a failing action phase gives
 * E_REQUEST_FAILED, a fault gives E_FAIL, and the request phase turns std::bad_alloc into a status
 * as well. Write needs no result, so the exchange ends with the question whether there was a
 * fault. As with Read, a failure in either Prepare is thrown to the caller.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "Base64.h"
#include "ClientFixture.h"
#include "ComponentIds.h"
#include "StatusMatcher.h"

namespace {

using testsupport::IsStatus;
using namespace std::string_literals;

class Write : public ClientTest {
 protected:
  // The count is taken from the string's size, so zero bytes inside it are sent too. An empty
  // string still gives a non-null pointer; null data is tested by calling Write directly.
  HRESULT WriteBytes(const std::string& bytes) {
    return m_client->Write(kNetId.c_str(), 801, 16416, 3, static_cast<ULONG>(bytes.size()),
                           reinterpret_cast<const std::uint8_t*>(bytes.data()));
  }
};

TEST_F(Write, SendsTheRequestThroughTheComponentsInOrder) {
  Connected();
  ASSERT_THAT(WriteBytes("abc"), IsStatus(S_OK));
  const std::string ns = std::string(kQuendalNamespaceBase) + "/message/";
  // Unlike Read, the netId element carries the type "xsd:string", and pData takes the place of
  // cbLen. "YWJj" is Base64 for "abc". The list ends at reader.Fault, so a request for the result
  // node would fail the comparison.
  const std::vector<std::string> expected = {
      "connector.Prepare()",
      "serializer.Prepare()",
      "connector.SetProperty(\"SoapAction\", \"" + std::string(kQuendalNamespaceBase) + "/action/VelmarSync.Write\")",
      "connector.BeginMessage()",
      "connector.RequestStream()",
      "serializer.Init(unknown:request)",
      "serializer.BeginEnvelope(\"soap\", \"STANDARD\", \"\")",
      "serializer.BeginBody(\"STANDARD\")",
      "serializer.BeginElement(\"Write\", \"" + ns + "\", \"NONE\", \"q1\")",
      "serializer.BeginElement(\"netId\", \"xsd:string\", \"NONE\", \"\")",
      "serializer.WriteText(\"127.0.0.1.1.1\")",
      "serializer.EndElement()",
      "serializer.BeginElement(\"nPort\", \"\", \"NONE\", \"\")",
      "serializer.WriteText(\"801\")",
      "serializer.EndElement()",
      "serializer.BeginElement(\"indexGroup\", \"\", \"NONE\", \"\")",
      "serializer.WriteText(\"16416\")",
      "serializer.EndElement()",
      "serializer.BeginElement(\"indexOffset\", \"\", \"NONE\", \"\")",
      "serializer.WriteText(\"3\")",
      "serializer.EndElement()",
      "serializer.BeginElement(\"pData\", \"\", \"NONE\", \"\")",
      "serializer.WriteText(\"YWJj\")",
      "serializer.EndElement()",
      "serializer.EndElement()",
      "serializer.EndBody()",
      "serializer.EndEnvelope()",
      "connector.EndMessage()",
      "connector.ResponseStream()",
      "reader.Load(unknown:response, \"\")",
      "reader.Fault()",
  };
  EXPECT_EQ(m_world.TakeLog(), expected);
}

// Base64 turns three bytes into four characters: 81 bytes make 27 groups and 108 characters,
// "YWJj" and 104 times 'A', with no padding. Four bytes leave one over, which gives the "==" of
// "YQBiAA==".
TEST_F(Write, SendsEveryByteAndNoCount) {
  struct Row {
    std::string bytes;
    std::string text;
  } rows[] = {
      {"", ""},
      {"\x00"s, "AA=="},
      {"a\0b\0"s, "YQBiAA=="},
      {"abc" + std::string(78, '\0'), "YWJj" + std::string(104, 'A')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Connected();
    ASSERT_THAT(WriteBytes(row.bytes), IsStatus(S_OK));
    EXPECT_EQ(ElementText(m_world.log, "pData"), row.text);
    EXPECT_EQ(ElementText(m_world.log, "cbLen"), std::nullopt);
    // Searches the complete text of each call, so the name is also found outside an element of its
    // own.
    for (const std::string& call : m_world.log) EXPECT_EQ(call.find("cbLen"), std::string::npos) << call;
  }
}

TEST_F(Write, WritesTheNumbersAsUnsignedDecimal) {
  Connected();
  // Null data is accepted when the count is 0. The element pData is still written, with an empty
  // text, which is why it is compared with "" below and not with nullopt.
  ASSERT_THAT(m_client->Write("", 4294967295u, 0, 2147483648u, 0, nullptr), IsStatus(S_OK));
  EXPECT_EQ(ElementText(m_world.log, "netId"), "");
  EXPECT_EQ(ElementText(m_world.log, "nPort"), "4294967295");
  EXPECT_EQ(ElementText(m_world.log, "indexGroup"), "0");
  EXPECT_EQ(ElementText(m_world.log, "indexOffset"), "2147483648");
  EXPECT_EQ(ElementText(m_world.log, "pData"), "");
}

// A count of 2 with no data to take it from is refused before the first Prepare.
TEST_F(Write, RefusesNullDataWithACountAndSendsNothing) {
  Connected();
  EXPECT_THAT(m_client->Write(kNetId.c_str(), 801, 16416, 3, 2, nullptr), IsStatus(E_INVALIDARG));
  EXPECT_TRUE(m_world.log.empty());
}

struct WriteRow {
  std::string failAt;  // the operation made to fail, "" for none
  // Has an effect only together with failAt.
  bool badAlloc = false;
  // Runs after failAt and badAlloc are set; null when the row needs no change.
  void (*shape)(FakeWorld&) = nullptr;
  HRESULT status;
};

// The success rows show what Write does not look at: a Load that answers false and a missing
// result node both still give S_OK.
TEST_F(Write, AnswersEachWayOutWithItsStatus) {
  const WriteRow rows[] = {
      {"", false, nullptr, S_OK},
      {"", false, [](FakeWorld& w) { w.loaded = VARIANT_FALSE; }, S_OK},
      {"", false, [](FakeWorld& w) { w.resultText.reset(); }, S_OK},
      {"", false, [](FakeWorld& w) { w.fault = true; }, E_FAIL},
      // Phase A: the action.
      {"connector.SetProperty", false, nullptr, E_REQUEST_FAILED},
      {"connector.SetProperty", true, nullptr, E_REQUEST_FAILED},
      {"connector.BeginMessage", false, nullptr, E_REQUEST_FAILED},
      // Phase B: the request, where every exception counts.
      {"connector.RequestStream", false, nullptr, E_REQUEST_FAILED},
      {"serializer.Init", false, nullptr, E_REQUEST_FAILED},
      {"serializer.BeginEnvelope", false, nullptr, E_REQUEST_FAILED},
      {"serializer.BeginBody", false, nullptr, E_REQUEST_FAILED},
      {"serializer.BeginElement", false, nullptr, E_REQUEST_FAILED},
      {"serializer.WriteText", false, nullptr, E_REQUEST_FAILED},
      {"serializer.WriteText", true, nullptr, E_REQUEST_FAILED},
      {"serializer.EndElement", false, nullptr, E_REQUEST_FAILED},
      {"serializer.EndBody", false, nullptr, E_REQUEST_FAILED},
      {"serializer.EndEnvelope", false, nullptr, E_REQUEST_FAILED},
      {"connector.EndMessage", false, nullptr, E_REQUEST_FAILED},
      // Phase C: the response.
      {"connector.ResponseStream", false, nullptr, E_RESPONSE_FAILED},
      {"reader.Load", false, nullptr, E_RESPONSE_FAILED},
      {"reader.Load", true, nullptr, E_RESPONSE_FAILED},
      {"reader.Fault", false, nullptr, E_RESPONSE_FAILED},
  };
  for (const WriteRow& row : rows) {
    // The rows without an injected failure share one trace text, as they have no name of their
    // own.
    SCOPED_TRACE(row.failAt.empty() ? "no failure" : row.failAt + (row.badAlloc ? " throws bad_alloc" : " fails"));
    // Each row needs a new client, because the previous one is destroyed at the end of its round,
    // and a world without the earlier row's settings.
    Connected();
    m_world.failAt = row.failAt;
    m_world.throwBadAlloc = row.badAlloc;
    if (row.shape) row.shape(m_world);
    EXPECT_THAT(WriteBytes("\x01\x02"), IsStatus(row.status));
    // A phase ends at its first failure; nothing of the response but the fault is read.
    EXPECT_EQ(LastOperation(), row.failAt.empty() ? "reader.Fault" : row.failAt);
    // Streams handed out before the failure must be gone by now, leaving the components the client
    // itself holds.
    EXPECT_EQ(LiveFakes(), 3u);
    m_client.reset();
    EXPECT_EQ(LiveFakes(), 0u);
  }
}

// Although the request phase catches every exception, the Prepare calls come before it, so their
// _com_error is not turned into E_REQUEST_FAILED.
TEST_F(Write, APreparationFailureIsThrownToTheCaller) {
  struct Row {
    std::string failAt;
    // The interface expected in the exception, which tells a failing connector from a failing
    // serializer, as both give the same status.
    IID iid;
  } rows[] = {
      {"connector.Prepare", IID_IConnector},
      {"serializer.Prepare", IID_ISerializer},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.failAt);
    Connected();
    m_world.failAt = row.failAt;
    try {
      WriteBytes("\x01");
      // Reached only if Write returns normally, which would otherwise pass unnoticed.
      ADD_FAILURE() << "no exception";
    } catch (const _com_error& e) {
      EXPECT_THAT(e.Error(), IsStatus(kInjectedFailure));
      EXPECT_EQ(e.Iid(), row.iid);
    }
    EXPECT_EQ(LastOperation(), row.failAt);
  }
}

TEST_F(Write, WithoutASerializerThrowsEPointerAfterPreparingTheConnector) {
  // Placed before Connected() so that the client is constructed without a serializer and meets the
  // null member on its first request.
  ScopedClassOverride noSerializer(CLSID_Serializer, ClassFactory());
  Connected();
  EXPECT_THAT(ThrownStatus([&] { WriteBytes("\x01"); }), IsStatus(E_POINTER));
  EXPECT_EQ(m_world.TakeLog(), std::vector<std::string>{"connector.Prepare()"});
}

TEST_F(Write, StartsAgainWithBothPreparesAfterAFailedOne) {
  Connected();
  // Fails after the message was begun but before connector.EndMessage, so the next Write has to
  // start over from an unfinished exchange.
  m_world.failAt = "serializer.EndEnvelope";
  ASSERT_THAT(WriteBytes("\x01"), IsStatus(E_REQUEST_FAILED));
  m_world.failAt.clear();
  // Removes the failed attempt's calls; otherwise its own two Prepare calls would satisfy the
  // checks below.
  m_world.TakeLog();
  EXPECT_THAT(WriteBytes("\x01"), IsStatus(S_OK));
  ASSERT_GE(m_world.log.size(), 2u);
  EXPECT_EQ(m_world.log[0], "connector.Prepare()");
  EXPECT_EQ(m_world.log[1], "serializer.Prepare()");
}

}  // namespace
