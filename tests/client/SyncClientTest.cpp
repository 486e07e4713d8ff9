/*
 * Checks how the client is built, connected and destroyed, including when components are missing.
 * Construction creates connector, serializer and reader in that order and tolerates the failure of
 * any of them, so the error shows at the first use of the null member. Connect is a separate step
 * that sets m_bConnected only after its calls have succeeded. Objects are counted through
 * LiveObject and COM initialisation through its nesting depth, and both must return to their
 * starting value once the client is gone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ClientFixture.h"
#include "ComRuntime.h"
#include "ComponentIds.h"
#include "StatusMatcher.h"

namespace {

using testsupport::IsStatus;
using Construction = ClientTest;

TEST_F(Construction, CreatesEachComponentForIUnknownStartsItThenAsksForItsInterface) {
  // Built directly and not through Connected(), which leaves an empty log and would hide the calls
  // checked here.
  m_client.emplace();
  const std::vector<std::string> expected = {
      "connector.Create(IUnknown)",
      "connector.QueryInterface(IUnknown)",
      "connector.QueryInterface(IRunnableObject)",
      "connector.Run()",
      "connector.QueryInterface(IConnector)",
      "serializer.Create(IUnknown)",
      "serializer.QueryInterface(IUnknown)",
      "serializer.QueryInterface(IRunnableObject)",
      "serializer.Run()",
      "serializer.QueryInterface(ISerializer)",
      "reader.Create(IUnknown)",
      "reader.QueryInterface(IUnknown)",
      "reader.QueryInterface(IRunnableObject)",
      "reader.Run()",
      "reader.QueryInterface(IReader)",
  };
  EXPECT_EQ(m_world.TakeLog(), expected);
  // Construction alone does not connect.
  EXPECT_FALSE(m_client->m_bConnected);
  // Each member holds exactly one reference, and nothing else is alive.
  for (const char* name : {"connector", "serializer", "reader"}) EXPECT_EQ(RefsOf(m_world.created[name]), 1u) << name;
  EXPECT_EQ(LiveFakes(), 3u);
  m_client.reset();
  EXPECT_EQ(LiveFakes(), 0u);
}

// A component that cannot be created leaves its member null and the others in place; the
// object that was made on the way is released.
TEST(MissingComponent, LeavesItsMemberNullAndFailsItsFirstUse) {
  // The two arrays run in parallel: one index picks the class to override, the name to configure
  // and the member expected to be null.
  const CLSID* clsids[] = {&CLSID_Connector, &CLSID_Serializer, &CLSID_Reader};
  const char* names[] = {"connector", "serializer", "reader"};
  for (int which = 0; which < 3; ++which) {
    for (const char* way : {"no factory", "factory fails", "Run fails", "interface refused"}) {
      SCOPED_TRACE(std::string(names[which]) + ", " + way);
      // Later counts are taken relative to this one, so objects alive before the round do not
      // matter.
      const std::size_t liveBefore = LiveObject::Count();
      FakeWorld world;
      FakeComponents components(world);
      // Has to be filled in before the client exists, because the components are created in its
      // constructor. The reference stays valid, as a map does not move its elements.
      FakeCreation& creation = world.creation[names[which]];
      if (std::string(way) == "factory fails") creation.factoryStatus = E_OUTOFMEMORY;
      if (std::string(way) == "Run fails") creation.runStatus = kInjectedFailure;
      if (std::string(way) == "interface refused") creation.refuseInterface = true;
      // Declared after the fakes so that it wins over them and is removed first. It stays empty
      // for the other three ways, where the fake itself fails.
      std::optional<ScopedClassOverride> noFactory;
      if (std::string(way) == "no factory") noFactory.emplace(*clsids[which], ClassFactory());
      {
        // The inner block ends the client's life before the last count is taken, while the fakes
        // are still registered.
        client::CSyncClient client;
        EXPECT_EQ(client.m_pConnector == nullptr, which == 0);
        EXPECT_EQ(client.m_pSerializer == nullptr, which == 1);
        EXPECT_EQ(client.m_pReader == nullptr, which == 2);
        // Two and not three, also when an object was created and only then failed to run or
        // refused its interface: that object is already released.
        EXPECT_EQ(LiveObject::Count() - liveBefore, 2u);

        if (which == 0) {
          // Without a connector nothing can be done: Connect and both requests throw.
          EXPECT_THAT(ThrownStatus([&] { client.Connect(kQuendalEndpointUrl); }), IsStatus(E_POINTER));
          EXPECT_FALSE(client.m_bConnected);
        } else {
          // Connecting uses the connector alone, so it succeeds without a serializer or a reader.
          client.Connect(kQuendalEndpointUrl);
          EXPECT_TRUE(client.m_bConnected);
        }
        std::uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        ULONG cbLen = 4;
        // Drops the calls of construction and Connect, leaving only those of the requests below.
        world.TakeLog();
        if (which == 2) {
          // Without a reader the request still goes out; only the response cannot be read.
          world.resultText = "AQID";
          // The null reader is met within the response phase, so it becomes a status and clears
          // the count, unlike a null connector or serializer, which throws during preparation.
          EXPECT_THAT(client.Read(kNetId.c_str(), 801, 16416, 1, &cbLen, buffer), IsStatus(E_RESPONSE_FAILED));
          EXPECT_EQ(cbLen, 0u);
          // Index -2 from the end is the last call but one: the request was finished, and asking
          // for the response stream was the last thing done.
          EXPECT_EQ(world.log.end()[-2], "connector.EndMessage()");
          EXPECT_EQ(world.log.back(), "connector.ResponseStream()");
          world.TakeLog();
          EXPECT_THAT(client.Write(kNetId.c_str(), 801, 16416, 1, 4, buffer), IsStatus(E_RESPONSE_FAILED));
          EXPECT_EQ(world.log.end()[-2], "connector.EndMessage()");
        } else {
          // Round 0 is Read and round 1 is Write; both prepare their components in the same order
          // and fail alike.
          for (int request = 0; request < 2; ++request) {
            EXPECT_THAT(ThrownStatus([&] {
                          if (request == 0)
                            client.Read(kNetId.c_str(), 801, 16416, 1, &cbLen, buffer);
                          else
                            client.Write(kNetId.c_str(), 801, 16416, 1, 4, buffer);
                        }),
                        IsStatus(E_POINTER));
            // The exception comes before the response phase, so the count is still the caller's.
            EXPECT_EQ(cbLen, 4u);
            // A missing serializer shows after the connector's prepare, a missing connector at once.
            const std::vector<std::string> sent =
                which == 1 ? std::vector<std::string>{"connector.Prepare()"} : std::vector<std::string>{};
            EXPECT_EQ(world.TakeLog(), sent);
          }
        }
        EXPECT_EQ(buffer[0], 0xEE);
      }
      // Holds for a partly equipped client too, after it has thrown.
      EXPECT_EQ(LiveObject::Count(), liveBefore);
    }
  }
}

// COM is initialised once by construction and uninitialised once by destruction, nesting
// with what the thread had before, whichever components exist.
TEST(ClientLifetime, UninitialisesComExactlyOnce) {
  for (bool components : {true, false}) {
    for (unsigned outer : {0u, 1u}) {
      SCOPED_TRACE(std::string(components ? "with" : "without") + " components, outer depth " + std::to_string(outer));
      FakeWorld world;
      FakeComponents fakes(world);
      std::optional<ScopedClassOverride> none[3];
      if (!components) {
        // With three empty factories no component is created, which shows that the COM calls do
        // not depend on one existing.
        none[0].emplace(CLSID_Connector, ClassFactory());
        none[1].emplace(CLSID_Serializer, ClassFactory());
        none[2].emplace(CLSID_Reader, ClassFactory());
      }
      for (unsigned i = 0; i < outer; ++i) CoInitialize(nullptr);
      const unsigned before = CoInitializeDepth();
      // Fails if an earlier round or test left the thread initialised, since the depth must then
      // be higher than outer.
      ASSERT_EQ(before, outer);
      {
        client::CSyncClient client;
        // One level for the client as a whole, not one for each component.
        EXPECT_EQ(CoInitializeDepth(), before + 1);
        EXPECT_EQ(client.m_pConnector == nullptr, !components);
      }
      EXPECT_EQ(CoInitializeDepth(), before);
      // Undoes this round's own calls so that the next one starts from depth 0 again.
      for (unsigned i = 0; i < outer; ++i) CoUninitialize();
    }
  }
}

using Connect = ClientTest;

TEST_F(Connect, PreparesSetsTheEndpointConnectsAndReturnsTheConnectorsStatus) {
  // S_FALSE is a success code other than S_OK, so the test can tell a status that is passed on
  // from a fixed S_OK; it still counts as connected.
  m_world.connectStatus = S_FALSE;
  m_client.emplace();
  m_world.TakeLog();
  EXPECT_THAT(m_client->Connect("http://127.0.0.1:9/VelmarWebService/VelmarWebService.dll"), IsStatus(S_FALSE));
  EXPECT_TRUE(m_client->m_bConnected);
  const std::vector<std::string> expected = {
      "connector.Prepare()",
      "connector.SetProperty(\"EndPointURL\", \"http://127.0.0.1:9/VelmarWebService/VelmarWebService.dll\")",
      "connector.Connect()",
  };
  EXPECT_EQ(m_world.TakeLog(), expected);
}

TEST_F(Connect, AFailingStepThrowsAtOnceAndLeavesTheClientUnconnected) {
  for (const char* step : {"connector.Prepare", "connector.SetProperty", "connector.Connect"}) {
    SCOPED_TRACE(step);
    // Replaces the client of the previous step, so m_bConnected starts out false. The failAt still
    // set from that step does no harm here, as construction calls none of the three operations.
    m_client.emplace();
    m_world.TakeLog();
    m_world.failAt = step;
    try {
      m_client->Connect(kQuendalEndpointUrl);
      ADD_FAILURE() << "no exception";
    } catch (const _com_error& e) {
      EXPECT_THAT(e.Error(), IsStatus(kInjectedFailure));
      // All three steps are calls on the connector, so the exception names its interface whichever
      // one fails.
      EXPECT_EQ(e.Iid(), IID_IConnector);
    }
    EXPECT_FALSE(m_client->m_bConnected);
    // No later step may run: a failing Prepare, for example, must not be followed by SetProperty.
    EXPECT_EQ(LastOperation(), step);
  }
}

}  // namespace
