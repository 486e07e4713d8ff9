/*
 * Checks the client's raw Read by its status, by the count it passes back and by the bytes it
 * leaves in the caller's buffer. A test gets a connected client from Connected(), which also
 * leaves the log empty, then shapes m_world, makes the call and compares the log and the results.
 * A failing Prepare reaches the caller as an exception, while later component failures become a
 * status that depends on the phase they fall in. The count tells the phases apart as well: it
 * keeps the caller's value until the response is being read, and a failure there sets it to zero.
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

// Four bytes that no response in these tests contains, so a byte Read did not write can be
// recognised.
const std::string kUntouched = "\xEE\xEE\xEE\xEE";

class Read : public ClientTest {
 protected:
  // Reads into a 4-byte buffer that starts as kUntouched; keeps the count and the buffer.
  HRESULT ReadFour(ULONG requested = 4) {
    // The count goes in as the buffer size and comes back as the bytes delivered, so it has to be
    // set again before every call.
    m_cbLen = requested;
    // The buffer stays four bytes long even when fewer are requested, so a write past the
    // requested count shows up in the comparison.
    m_buffer = kUntouched;
    return m_client->Read(kNetId.c_str(), 801, 16416, 1, &m_cbLen, reinterpret_cast<std::uint8_t*>(m_buffer.data()));
  }
  ULONG m_cbLen = 0;
  std::string m_buffer;
};

TEST_F(Read, SendsTheRequestThroughTheComponentsInOrder) {
  Connected();
  // "AQI=" is Base64 for 01 02, exactly the two bytes requested: the count stays 2 and the last
  // two buffer bytes keep 0xEE.
  m_world.resultText = "AQI=";
  ASSERT_THAT(ReadFour(2), IsStatus(S_OK));
  const std::string ns = std::string(kQuendalNamespaceBase) + "/message/";
  // The whole log is compared, so an extra, missing or moved call fails the test. Of the two
  // EndElement calls after the text "2", the first closes cbLen and the second closes Read itself.
  const std::vector<std::string> expected = {
      "connector.Prepare()",
      "serializer.Prepare()",
      "connector.SetProperty(\"SoapAction\", \"" + std::string(kQuendalNamespaceBase) + "/action/VelmarSync.Read\")",
      "connector.BeginMessage()",
      "connector.RequestStream()",
      "serializer.Init(unknown:request)",
      "serializer.BeginEnvelope(\"soap\", \"STANDARD\", \"\")",
      "serializer.BeginBody(\"STANDARD\")",
      "serializer.BeginElement(\"Read\", \"" + ns + "\", \"NONE\", \"q1\")",
      "serializer.BeginElement(\"netId\", \"\", \"NONE\", \"\")",
      "serializer.WriteText(\"127.0.0.1.1.1\")",
      "serializer.EndElement()",
      "serializer.BeginElement(\"nPort\", \"\", \"NONE\", \"\")",
      "serializer.WriteText(\"801\")",
      "serializer.EndElement()",
      "serializer.BeginElement(\"indexGroup\", \"\", \"NONE\", \"\")",
      "serializer.WriteText(\"16416\")",
      "serializer.EndElement()",
      "serializer.BeginElement(\"indexOffset\", \"\", \"NONE\", \"\")",
      "serializer.WriteText(\"1\")",
      "serializer.EndElement()",
      "serializer.BeginElement(\"cbLen\", \"\", \"NONE\", \"\")",
      "serializer.WriteText(\"2\")",
      "serializer.EndElement()",
      "serializer.EndElement()",
      "serializer.EndBody()",
      "serializer.EndEnvelope()",
      "connector.EndMessage()",
      "connector.ResponseStream()",
      "reader.Load(unknown:response, \"\")",
      "reader.Fault()",
      "reader.ResultNode()",
      "node.get_text()",
  };
  EXPECT_EQ(m_world.TakeLog(), expected);
  EXPECT_EQ(m_cbLen, 2u);
  EXPECT_EQ(m_buffer, "\x01\x02\xEE\xEE");
  EXPECT_EQ(kQuendalNamespaceBase, "http://velmar.example"s);  // the default of the build setting
}

// 4294967295 is the largest 32-bit value and 2147483648 the first with the top bit set; formatted
// as signed numbers they would come out as -1 and -2147483648.
TEST_F(Read, WritesTheNumbersAsUnsignedDecimalAndAnAbsentNetIdAsEmpty) {
  Connected();
  // One byte is enough despite the huge count, because the world's default result text is empty:
  // nothing is delivered and the count comes back as 0.
  std::uint8_t byte = 0;
  ULONG count = 4294967295u;
  ASSERT_THAT(m_client->Read(nullptr, 4294967295u, 0, 2147483648u, &count, &byte), IsStatus(S_OK));
  EXPECT_EQ(ElementText(m_world.log, "netId"), "");
  EXPECT_EQ(ElementText(m_world.log, "nPort"), "4294967295");
  EXPECT_EQ(ElementText(m_world.log, "indexGroup"), "0");
  EXPECT_EQ(ElementText(m_world.log, "indexOffset"), "2147483648");
  EXPECT_EQ(ElementText(m_world.log, "cbLen"), "4294967295");
  EXPECT_EQ(count, 0u);
}

// Both pointers are checked before the first Prepare, and a valid count is left alone when it is
// the buffer that is null.
TEST_F(Read, NullCountOrBufferSendsNothing) {
  Connected();
  ULONG count = 4;
  std::uint8_t data[4] = {};
  EXPECT_THAT(m_client->Read(kNetId.c_str(), 801, 16416, 1, nullptr, data), IsStatus(E_POINTER));
  EXPECT_THAT(m_client->Read(kNetId.c_str(), 801, 16416, 1, &count, nullptr), IsStatus(E_POINTER));
  EXPECT_EQ(count, 4u);
  EXPECT_TRUE(m_world.log.empty());
}

// The response answers 01 02 03 unless a row says otherwise; the caller asks for 4 bytes.
struct ReadRow {
  // Empty in the rows that inject a failure; the trace is then built from failAt.
  const char* name;
  std::string failAt;  // the operation made to fail, "" for none
  // Makes the operation in failAt throw std::bad_alloc instead of returning a failing status.
  bool badAlloc = false;
  // Changes the world after the defaults are set; null when the row needs no change.
  void (*shape)(FakeWorld&) = nullptr;
  HRESULT status;
  // The count after the call. In the failing rows 4 means it was left as the caller set it and 0
  // means Read cleared it.
  ULONG cbLen;
  std::string buffer;
};

// A fault is a complete answer and leaves the count at 4, whereas a response that cannot be read
// sets it to 0. Five bytes for a four-byte buffer are refused as a whole: the count becomes 0 and
// not even the first four bytes are copied.
TEST_F(Read, AnswersEachWayOutWithItsStatusCountAndBuffer) {
  // The row with zero bytes needs the s suffix on its expected buffer, since a plain literal would
  // end at its first zero and compare as an empty string.
  const ReadRow rows[] = {
      {"fewer bytes than asked", "", false, nullptr, S_OK, 3, "\x01\x02\x03\xEE"},
      {"exactly the bytes asked", "", false, [](FakeWorld& w) { w.resultText = "AQIDBA=="; }, S_OK, 4,
       "\x01\x02\x03\x04"},
      {"zero bytes inside", "", false, [](FakeWorld& w) { w.resultText = "AAEA"; }, S_OK, 3, "\x00\x01\x00\xEE"s},
      {"empty result text", "", false, [](FakeWorld& w) { w.resultText = ""; }, S_OK, 0, kUntouched},
      {"absent result text", "", false, [](FakeWorld& w) { w.resultTextAbsent = true; }, S_OK, 0, kUntouched},
      {"load answers false", "", false, [](FakeWorld& w) { w.loaded = VARIANT_FALSE; }, S_OK, 3, "\x01\x02\x03\xEE"},
      {"one byte too many", "", false, [](FakeWorld& w) { w.resultText = "AQIDBAU="; }, E_FAIL, 0, kUntouched},
      {"fault", "", false, [](FakeWorld& w) { w.fault = true; }, E_SERVICE_FAULT, 4, kUntouched},
      {"no result node", "", false, [](FakeWorld& w) { w.resultText.reset(); }, E_RESPONSE_FAILED, 0, kUntouched},
      // Phase A: the action.
      {"", "connector.SetProperty", false, nullptr, E_SERVICE_FAULT, 4, kUntouched},
      {"", "connector.SetProperty", true, nullptr, E_SERVICE_FAULT, 4, kUntouched},
      {"", "connector.BeginMessage", false, nullptr, E_SERVICE_FAULT, 4, kUntouched},
      // Phase B: the request.
      {"", "connector.RequestStream", false, nullptr, E_REQUEST_FAILED, 4, kUntouched},
      {"", "serializer.Init", false, nullptr, E_REQUEST_FAILED, 4, kUntouched},
      {"", "serializer.BeginEnvelope", false, nullptr, E_REQUEST_FAILED, 4, kUntouched},
      {"", "serializer.BeginBody", false, nullptr, E_REQUEST_FAILED, 4, kUntouched},
      {"", "serializer.BeginElement", false, nullptr, E_REQUEST_FAILED, 4, kUntouched},
      {"", "serializer.WriteText", false, nullptr, E_REQUEST_FAILED, 4, kUntouched},
      {"", "serializer.EndElement", false, nullptr, E_REQUEST_FAILED, 4, kUntouched},
      {"", "serializer.EndBody", false, nullptr, E_REQUEST_FAILED, 4, kUntouched},
      {"", "serializer.EndEnvelope", false, nullptr, E_REQUEST_FAILED, 4, kUntouched},
      {"", "connector.EndMessage", false, nullptr, E_REQUEST_FAILED, 4, kUntouched},
      // Phase C: the response.
      {"", "connector.ResponseStream", false, nullptr, E_RESPONSE_FAILED, 0, kUntouched},
      {"", "reader.Load", false, nullptr, E_RESPONSE_FAILED, 0, kUntouched},
      {"", "reader.Load", true, nullptr, E_RESPONSE_FAILED, 0, kUntouched},
      {"", "reader.Fault", false, nullptr, E_RESPONSE_FAILED, 0, kUntouched},
      {"", "reader.ResultNode", false, nullptr, E_RESPONSE_FAILED, 0, kUntouched},
      {"", "node.get_text", false, nullptr, E_RESPONSE_FAILED, 0, kUntouched},
  };
  for (const ReadRow& row : rows) {
    SCOPED_TRACE(*row.name ? row.name : row.failAt + (row.badAlloc ? " throws bad_alloc" : " fails"));
    // The rows rely on this giving a new client and a world back at its defaults; a fault or
    // failAt left over from the row before would change the outcome.
    Connected();
    // "AQID" is Base64 for 01 02 03. It is set before shape runs, so a row can replace or remove
    // it.
    m_world.resultText = "AQID";
    m_world.failAt = row.failAt;
    m_world.throwBadAlloc = row.badAlloc;
    if (row.shape) row.shape(m_world);
    EXPECT_THAT(ReadFour(), IsStatus(row.status));
    EXPECT_EQ(m_cbLen, row.cbLen);
    EXPECT_EQ(m_buffer, row.buffer);
    // A phase ends at its first failure, and every stream and node handed out is released.
    if (!row.failAt.empty()) {
      // The failing operation must be the last one logged, which proves that nothing was called
      // after it.
      EXPECT_EQ(LastOperation(), row.failAt);
    }
    // The three are the client's connector, serializer and reader, which have to go when the
    // client does.
    EXPECT_EQ(LiveFakes(), 3u);
    m_client.reset();
    EXPECT_EQ(LiveFakes(), 0u);
  }
}

// Both Prepare calls lie outside the phases that turn a failure into a status, so their error
// keeps its original code and count and buffer stay as they were.
TEST_F(Read, APreparationFailureIsThrownToTheCaller) {
  struct Row {
    std::string failAt;
    HRESULT status;
    IID iid;
  } rows[] = {
      {"connector.Prepare", kInjectedFailure, IID_IConnector},
      {"serializer.Prepare", kInjectedFailure, IID_ISerializer},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.failAt);
    Connected();
    m_world.failAt = row.failAt;
    // Caught by hand because the interface stored in the exception is checked as well as its
    // status; it tells which component failed.
    try {
      ReadFour();
      ADD_FAILURE() << "no exception";
    } catch (const _com_error& e) {
      EXPECT_THAT(e.Error(), IsStatus(row.status));
      EXPECT_EQ(e.Iid(), row.iid);
    }
    EXPECT_EQ(LastOperation(), row.failAt);
    EXPECT_EQ(m_cbLen, 4u);
    EXPECT_EQ(m_buffer, kUntouched);
  }
}

TEST_F(Read, WithoutASerializerThrowsEPointerAfterPreparingTheConnector) {
  // Has to stand before Connected(), because the client looks up its components when it is
  // constructed. The empty factory then leaves the serializer member null.
  ScopedClassOverride noSerializer(CLSID_Serializer, ClassFactory());
  Connected();
  EXPECT_THAT(ThrownStatus([&] { ReadFour(); }), IsStatus(E_POINTER));
  EXPECT_EQ(m_world.TakeLog(), std::vector<std::string>{"connector.Prepare()"});
  EXPECT_EQ(m_cbLen, 4u);
}

// Only a component failure becomes E_REQUEST_FAILED while the request is written; running
// out of memory there is the caller's.
TEST_F(Read, LetsAFailureOtherThanAComponentsOutOfTheRequestPhase) {
  Connected();
  m_world.failAt = "serializer.WriteText";
  m_world.throwBadAlloc = true;
  // The same exception becomes a status when connector.SetProperty or reader.Load throws it, as
  // the table above shows; it passes through from the request phase alone.
  EXPECT_THROW(ReadFour(), std::bad_alloc);
  EXPECT_EQ(m_cbLen, 4u);
  EXPECT_EQ(m_buffer, kUntouched);
  // The request stream is released while the exception unwinds, leaving just the client's own
  // components.
  EXPECT_EQ(LiveFakes(), 3u);
}

TEST_F(Read, StartsAgainWithBothPreparesAfterAFailedOne) {
  Connected();
  m_world.failAt = "connector.EndMessage";
  ASSERT_THAT(ReadFour(), IsStatus(E_REQUEST_FAILED));
  // An injected failure applies to each call of the operation until it is cleared.
  m_world.failAt.clear();
  // Emptied so that positions 0 and 1 below belong to the second Read.
  m_world.TakeLog();
  EXPECT_THAT(ReadFour(), IsStatus(S_OK));
  // Stops the test before the indexing below could run past the end of a short log.
  ASSERT_GE(m_world.log.size(), 2u);
  EXPECT_EQ(m_world.log[0], "connector.Prepare()");
  EXPECT_EQ(m_world.log[1], "serializer.Prepare()");
}

}  // namespace
