// One connection of the exporter's server: it waits for a request (closing when idle too
// long), reads it within the request deadline and the device's limits, answers it (a scrape
// through the queue) and waits for the next one unless the client said "close".
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>

#include "ConnectionTable.h"
#include "MetricsServer.h"
#include "ScrapeQueue.h"

namespace exporter {

struct SessionContext {
  ServerSettings settings;
  device::ConnectionTable* table = nullptr;
  ScrapeQueue* scrapes = nullptr;
};

// Serves an accepted connection until it closes; context outlives every connection.
void ServeMetrics(boost::asio::ip::tcp::socket socket, const SessionContext& context, std::uint64_t number);

}  // namespace exporter
