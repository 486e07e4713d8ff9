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
    m_client.reset();
    m_world = FakeWorld();
    m_client.emplace();
    m_client->Connect(kQuendalEndpointUrl);
    m_world.TakeLog();
    return *m_client;
  }
  // Fake objects alive beyond those that were alive when the test began.
  std::size_t LiveFakes() const { return LiveObject::Count() - m_liveBefore; }
  // The operation of the last call logged ("connector.EndMessage"), "" when none.
  std::string LastOperation() const {
    return m_world.log.empty() ? std::string() : m_world.log.back().substr(0, m_world.log.back().find('('));
  }

  const std::size_t m_liveBefore = LiveObject::Count();
  FakeWorld m_world;
  FakeComponents m_components{m_world};
  std::optional<client::CSyncClient> m_client;  // destroyed first: before the fakes leave the class table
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
