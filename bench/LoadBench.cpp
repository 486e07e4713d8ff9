// quendal-device under load: 64 concurrent kept-alive connections sending the String read
// against a fixed-response server on the same HTTP library; one reading client with 200
// idle kept-alive connections open against the same client alone; and a burst of 1000 new
// connections opened at once, each with one read, against the fixed-response server. Loopback
// only, every loop bounded by time and count; the load generator is plain blocking sockets,
// one thread per connection, and the burst one thread over non-blocking sockets.
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Burst.h"
#include "ChildProcess.h"
#include "DialogReads.h"
#include "Harness.h"
#include "RawHttp.h"

namespace {

using testsupport::RawHttpClient;
using testsupport::RawResponse;

constexpr std::chrono::milliseconds kTimeout{5000};
constexpr long kMaxRequestsPerConnection = 5'000'000;

struct Target {
  int port;
  std::string request;  // whole HTTP request bytes
};

bool Ok(const RawResponse& response) { return response.complete && response.status == 200; }

struct LoadResult {
  long requests = 0, errors = 0;
  double seconds = 0;
  std::vector<double> latencies;  // µs
};

LoadResult Load(const Target& target, int connections, double seconds) {
  LoadResult result;
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(connections));
  std::vector<long> errors(static_cast<std::size_t>(connections), 0);
  std::barrier start(connections + 1);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int c = 0; c < connections; ++c) {
    threads.emplace_back([&, c] {
      auto& mine = latencies[static_cast<std::size_t>(c)];
      mine.reserve(200000);
      RawHttpClient connection;
      const bool connected = connection.Connect(target.port, kTimeout);
      start.arrive_and_wait();
      if (!connected) {
        ++errors[static_cast<std::size_t>(c)];
        return;
      }
      for (long i = 0; i < kMaxRequestsPerConnection && !stop.load(std::memory_order_relaxed); ++i) {
        const auto begin = bench::Clock::now();
        const RawResponse response = connection.Exchange(target.request);
        mine.push_back(bench::MicrosSince(begin));
        if (!Ok(response)) {
          ++errors[static_cast<std::size_t>(c)];
          if (!connection.IsOpen() || !response.complete) connection.Connect(target.port, kTimeout);
        }
      }
    });
  }
  start.arrive_and_wait();
  const auto begin = bench::Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& t : threads) t.join();
  result.seconds = bench::MicrosSince(begin) / 1e6;
  for (int c = 0; c < connections; ++c) {
    result.requests += static_cast<long>(latencies[static_cast<std::size_t>(c)].size());
    result.errors += errors[static_cast<std::size_t>(c)];
    result.latencies.insert(result.latencies.end(), latencies[static_cast<std::size_t>(c)].begin(),
                            latencies[static_cast<std::size_t>(c)].end());
  }
  return result;
}

void LoadFigure(const Target& device, const Target& fixed, int rounds, double seconds, const std::string& threads) {
  constexpr int kConnections = 64;
  const double perRound = seconds / rounds;
  LoadResult ours, base;
  auto add = [](LoadResult& into, LoadResult one) {
    into.requests += one.requests;
    into.errors += one.errors;
    into.seconds += one.seconds;
    into.latencies.insert(into.latencies.end(), one.latencies.begin(), one.latencies.end());
  };
  std::vector<double> unused;
  bench::Interleave(
      rounds, [&](std::vector<double>&) { add(ours, Load(device, kConnections, perRound)); },
      [&](std::vector<double>&) { add(base, Load(fixed, kConnections, perRound)); }, unused, unused);
  const double o = static_cast<double>(ours.requests) / ours.seconds;
  const double b = static_cast<double>(base.requests) / base.seconds;
  char note[200];
  std::snprintf(note, sizeof note, "p50 %.0f/%.0f us, p99 %.0f/%.0f us; errors %ld/%ld; %.1f s each",
                bench::Median(ours.latencies), bench::Median(base.latencies), bench::Quantile(ours.latencies, 0.99),
                bench::Quantile(base.latencies, 0.99), ours.errors, base.errors, ours.seconds);
  bench::PrintRow({"device, 64 kept-alive connections, " + threads + " thread(s)",
                   bench::Format(o, "req/s", 0),
                   bench::Format(b, "req/s", 0),
                   o / b,
                   {bench::Goal::Kind::kAtLeast, 0.8},
                   ours.errors == 0 && base.errors == 0,
                   note});
}

// One client's request latencies for `seconds`, bounded in count too.
std::vector<double> ReadFor(const Target& target, double seconds, long* errors) {
  std::vector<double> samples;
  RawHttpClient connection;
  if (!connection.Connect(target.port, kTimeout)) {
    ++*errors;
    return samples;
  }
  const auto until =
      bench::Clock::now() + std::chrono::duration_cast<bench::Clock::duration>(std::chrono::duration<double>(seconds));
  for (long i = 0; i < 1'000'000 && bench::Clock::now() < until; ++i) {
    const auto begin = bench::Clock::now();
    const RawResponse response = connection.Exchange(target.request);
    samples.push_back(bench::MicrosSince(begin));
    if (!Ok(response)) {
      ++*errors;
      if (!connection.Connect(target.port, kTimeout)) break;
    }
  }
  return samples;
}

void IdleFigure(const Target& device, int rounds, double seconds, const std::string& threads) {
  constexpr int kIdle = 200;
  const double perRound = seconds / rounds;
  long errors = 0, idleErrors = 0, idleDropped = 0;
  auto withIdle = [&](std::vector<double>& samples) {
    std::vector<RawHttpClient> idle(kIdle);
    for (auto& c : idle) {
      // One request each first, so that they are kept-alive connections, not fresh ones.
      if (!c.Connect(device.port, kTimeout) || !Ok(c.Exchange(device.request))) ++idleErrors;
    }
    const std::vector<double> s = ReadFor(device, perRound, &errors);
    samples.insert(samples.end(), s.begin(), s.end());
    for (auto& c : idle) idleDropped += c.PeerClosed() ? 1 : 0;
  };
  auto alone = [&](std::vector<double>& samples) {
    const std::vector<double> s = ReadFor(device, perRound, &errors);
    samples.insert(samples.end(), s.begin(), s.end());
  };
  std::vector<double> o, b;
  bench::Interleave(rounds, withIdle, alone, o, b);
  const double mo = bench::Median(o), mb = bench::Median(b);
  double worst = 0;
  for (double s : o) worst = std::max(worst, s);
  // A request that waited for an idle connection's deadline would take seconds.
  const bool noWait = worst < 1e6;
  char note[200];
  std::snprintf(note, sizeof note, "p99 %.0f/%.0f us, max %.0f us; errors %ld, idle setup errors %ld, idle dropped %ld",
                bench::Quantile(o, 0.99), bench::Quantile(b, 0.99), worst, errors, idleErrors, idleDropped);
  bench::PrintRow({"device, 1 reader beside 200 idle connections, " + threads + " thread(s)",
                   bench::Format(mo, "us"),
                   bench::Format(mb, "us"),
                   mo / mb,
                   {bench::Goal::Kind::kAtMost, 2.0},
                   noWait && errors == 0 && idleErrors == 0,
                   note});
}

// The first request on each of kBurst connections opened at once: how fast a server takes in
// what queues up at its listening socket, and whether it serves the connections it already
// took in while more arrive. The figure is each burst's p99, the median over the bursts: on a
// shared machine one burst that another process disturbed would decide a pooled p99.
void BurstFigure(const Target& device, const Target& fixed, int rounds, const std::string& threads) {
  constexpr int kBurst = 1000;
  constexpr std::chrono::milliseconds kDeadline{10000};
  long errors = 0, baseErrors = 0;
  std::vector<double> all, baseAll;
  auto one = [&](const Target& target, long& errorCount, std::vector<double>& pooled, std::vector<double>& p99s) {
    const bench::BurstResult burst = bench::Burst(target.port, target.request, kBurst, kDeadline);
    pooled.insert(pooled.end(), burst.latencies.begin(), burst.latencies.end());
    p99s.push_back(bench::Quantile(burst.latencies, 0.99));
    errorCount += burst.errors;
    // The server closes its side of the reset connections before the next burst.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  };
  std::vector<double> o, b;
  bench::Interleave(
      rounds, [&](std::vector<double>& p99s) { one(device, errors, all, p99s); },
      [&](std::vector<double>& p99s) { one(fixed, baseErrors, baseAll, p99s); }, o, b);
  const double po = bench::Median(o), pb = bench::Median(b);
  char note[240];
  std::snprintf(note, sizeof note,
                "p50 %.0f/%.0f us, pooled p99 %.0f/%.0f us, max %.0f/%.0f us; %d bursts each; errors %ld/%ld",
                bench::Median(all), bench::Median(baseAll), bench::Quantile(all, 0.99), bench::Quantile(baseAll, 0.99),
                bench::Quantile(all, 1.0), bench::Quantile(baseAll, 1.0), rounds, errors, baseErrors);
  bench::PrintRow({"device, p99 of 1000 new connections at once, " + threads + " thread(s)",
                   bench::Format(po / 1000, "ms", 2),
                   bench::Format(pb / 1000, "ms", 2),
                   po / pb,
                   {bench::Goal::Kind::kAtMost, 2.0},
                   errors == 0 && baseErrors == 0,
                   note});
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ParseOptions(
      argc, argv,
      "quendal-device under 64 kept-alive connections (requests/s against a fixed-response server on the same\n"
      "HTTP library), one client's latency beside 200 idle connections (against the client alone), and the\n"
      "p99 of the first request on 1000 connections opened at once (against the fixed-response server).",
      4, 10,
      "  --threads=N   server threads of both servers (default 1, the device's own default)\n"
      "  --figure=load|idle|burst  run only one figure\n");
  std::string threads = "1", figure;
  for (const std::string& o : options.rest) {
    if (o.rfind("--threads=", 0) == 0) threads = o.substr(10);
    if (o.rfind("--figure=", 0) == 0) figure = o.substr(9);
  }
  try {
    // The burst holds a thousand sockets at once, and the servers inherit the raised limit.
    bench::RaiseDescriptorLimit();
    const std::vector<bench::CapturedRequest> reads = bench::CaptureDialogReads();
    testsupport::ServerProcess device(QUENDAL_DEVICE_PATH,
                                      {"--listen", "127.0.0.1:0", "--threads", threads, "--quiet"});
    std::string headers;
    for (const std::string& line : bench::BaselineHeaders(reads[2]))
      if (line != "Accept:") headers += line + "\r\n";
    const Target deviceTarget{device.Port(),
                              testsupport::BuildPost(device.Path(), device.Port(), headers, reads[2].body)};

    // The baseline answers with the device's own answer to this request.
    RawHttpClient probe;
    RawResponse probed;
    if (!probe.Connect(device.Port(), kTimeout) || !Ok(probed = probe.Exchange(deviceTarget.request)))
      throw std::runtime_error("quendal-device did not answer the String read with 200 (status " +
                               std::to_string(probed.status) + ")");
    const std::string& answer = probed.body;
    const std::string bodyFile = "/tmp/quendal-bench-answer-" + std::to_string(getpid()) + ".xml";
    std::ofstream(bodyFile, std::ios::binary) << answer;
    testsupport::ServerProcess fixed(QUENDAL_FIXED_SERVER_PATH,
                                     {"--listen", "127.0.0.1:0", "--threads", threads, "--body-file", bodyFile});
    std::remove(bodyFile.c_str());
    const Target fixedTarget{fixed.Port(), testsupport::BuildPost(device.Path(), fixed.Port(), headers, reads[2].body)};

    if (figure.empty() || figure == "load")
      LoadFigure(deviceTarget, fixedTarget, options.rounds, options.seconds, threads);
    if (figure.empty() || figure == "idle") IdleFigure(deviceTarget, options.rounds * 2, options.seconds / 2, threads);
    if (figure.empty() || figure == "burst") BurstFigure(deviceTarget, fixedTarget, options.rounds * 2, threads);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "load bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
