// What every connection of one server shares: its settings, the router, the address it
// listens on, the TLS context and the connection table.
#pragma once

#include <atomic>
#include <boost/asio/ssl/context.hpp>
#include <cstddef>
#include <string>

#include "BodyBudget.h"
#include "ConnectionTable.h"
#include "HttpServer.h"
#include "QuendalSettings.h"
#include "RequestRouter.h"

namespace device {

struct ServerContext {
  ServerConfig config;
  const RequestRouter& router;
  std::string authority;
  std::string serverName = std::string("quendal-device/") + kQuendalVersion;  // the Server header
  boost::asio::ssl::context* tls = nullptr;                                   // https when set
  ConnectionTable* table = nullptr;                                           // outlives the sessions
  BodyBudget* bodies = nullptr;                                               // outlives the sessions
  mutable std::atomic<std::size_t> releasedSinceTrim{0};

  // Counts what an answered request released, and hands the free memory back to the system
  // when enough has come together.
  void NoteReleased(std::size_t bytes) const;
};

}  // namespace device
