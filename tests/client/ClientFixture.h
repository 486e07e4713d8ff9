// A CSyncClient over the fake components, with what the client's tests ask of it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "FakeComponents.h"
#include "LiveObject.h"
#include "QuendalSettings.h"
#include "SyncClient.h"

class ClientTest : public testing::Test {
 protected:
  // A new client over a world as it was at the start, connected, with the log emptied: what
  // a test sees and shapes afterwards is its own request.
  client::CSyncClient& Connected() {
    client.reset();
    world = FakeWorld();
    client.emplace();
    client->Connect(kQuendalEndpointUrl);
    world.TakeLog();
    return *client;
  }
  // Fake objects alive beyond those that were alive when the test began.
  std::size_t LiveFakes() const { return LiveObject::Count() - m_liveBefore; }
  // The operation of the last call logged ("connector.EndMessage"), "" when none.
  std::string LastOperation() const {
    return world.log.empty() ? std::string() : world.log.back().substr(0, world.log.back().find('('));
  }

  const std::size_t m_liveBefore = LiveObject::Count();
  FakeWorld world;
  FakeComponents components{world};
  std::optional<client::CSyncClient> client;  // destroyed first: before the fakes leave the class table
};

inline const std::string kNetId = "127.0.0.1.1.1";

// The status of the _com_error that f throws; kNothingThrown when it returns.
constexpr HRESULT kNothingThrown = MakeStatus(0x7EADBEEFu);
template <class F>
HRESULT ThrownStatus(F&& f) {
  try {
    f();
  } catch (const _com_error& e) {
    return e.Error();
  }
  return kNothingThrown;
}

inline std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
