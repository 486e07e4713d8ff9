// quendal-device against nginx answering every request with the device's own answer, both
// under wrk: 64 kept-alive connections POSTing the String read, on 1 and on 4 server threads
// (nginx: as many workers), over http and https; with each side's CPU time a request. And the
// memory an idle kept-alive https connection holds on each side. Loopback only; wrk bounds
// its own time, every connection step has a timeout.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Burst.h"
#include "ChildProcess.h"
#include "CoreSplit.h"
#include "DialogReads.h"
#include "Harness.h"
#include "IdleTlsConnections.h"
#include "NginxServer.h"
#include "ProcessStats.h"
#include "RawHttp.h"
#include "RequestCapture.h"
#include "TestCertificates.h"
#include "WrkLoad.h"

namespace {

constexpr std::chrono::milliseconds kTimeout{5000};
constexpr int kConnections = 64;

struct Side {
  std::string url;
  std::vector<pid_t> pids;  // the processes that serve
};

struct Totals {
  long requests = 0, errors = 0;
  double user = 0, system = 0;
  std::vector<double> rates;  // requests/s, one a round
  void Add(const bench::WrkResult& run, const bench::CpuTime& before, const bench::CpuTime& after) {
    requests += run.requests;
    errors += run.errors;
    rates.push_back(run.requestsPerSecond);
    user += after.userSeconds - before.userSeconds;
    system += after.systemSeconds - before.systemSeconds;
  }
  double UserMicros() const { return user * 1e6 / static_cast<double>(requests); }
  double SystemMicros() const { return system * 1e6 / static_cast<double>(requests); }
};

void LoadFigure(const Side& device, const Side& nginx, const bench::WrkPostScript& script, const std::string& scheme,
                int threads, int rounds, int seconds) {
  // Enough load threads for either server, without taking the cores a server would use.
  const int wrkThreads = threads == 1 ? 2 : 4;
  const bench::CoreSplit cores(threads, wrkThreads);
  bool pinned = cores.Active();
  Totals ours, base;
  auto one = [&](const Side& side, Totals& into) {
    if (cores.Active()) pinned = cores.PinServer(side.pids) && pinned;
    const bench::CpuTime before = bench::CpuOf(side.pids);
    bench::WrkResult run;
    cores.OnLoadCores([&] { run = bench::RunWrk(side.url, script, wrkThreads, kConnections, seconds); });
    into.Add(run, before, bench::CpuOf(side.pids));
  };
  std::vector<double> unused;
  bench::Interleave(
      rounds, [&](std::vector<double>&) { one(device, ours); }, [&](std::vector<double>&) { one(nginx, base); }, unused,
      unused);
  // Each round's two runs are next to each other in time, so their ratio sees the least of
  // the machine's drift; the median of those ratios is the figure.
  std::vector<double> ratios;
  for (std::size_t i = 0; i < ours.rates.size(); ++i) ratios.push_back(ours.rates[i] / base.rates[i]);
  const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
  char note[400];
  std::snprintf(note, sizeof note,
                "median of %d alternated rounds, ratios %.3f-%.3f; CPU a request: user %.2f vs %.2f us, system %.2f "
                "vs %.2f us; wrk -t%d -c%d, %d s each; %s%s; errors %ld/%ld",
                rounds, *low, *high, ours.UserMicros(), base.UserMicros(), ours.SystemMicros(), base.SystemMicros(),
                wrkThreads, kConnections, seconds, cores.Describe().c_str(),
                cores.Active() && !pinned ? " (a server thread could not be pinned)" : "", ours.errors, base.errors);
  bench::PrintRow(
      {"device vs nginx (wrk), 64 kept-alive connections, " + scheme + ", " + std::to_string(threads) + " thread(s)",
       bench::Format(bench::Median(ours.rates), "req/s", 0),
       bench::Format(bench::Median(base.rates), "req/s", 0),
       bench::Median(ratios),
       {bench::Goal::Kind::kAtLeast, 0.8},
       ours.errors == 0 && base.errors == 0 && pinned == cores.Active(),
       note});
}

// The growth of a fresh server's resident memory while count idle https connections are open,
// per connection, in KiB. The server has made one handshake and answered one request before,
// so that what it sets up once is not counted.
struct IdleSample {
  std::vector<pid_t> pids;
  int port;
  std::string request;
};

double IdleKiBEach(const IdleSample& server, const std::string& caFile, int count, int* errors) {
  { const bench::IdleTlsConnections warm(server.port, caFile, server.request, 1, kTimeout); }
  const long before = bench::ResidentKiB(server.pids);
  const bench::IdleTlsConnections idle(server.port, caFile, server.request, count, kTimeout);
  // The server finishes its answer's write before it lets go of the request's memory.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const long during = bench::ResidentKiB(server.pids);
  *errors += idle.Errors();
  return static_cast<double>(during - before) / std::max(1, idle.Open());
}

// Each sample on a server started for it: one that has served connections before keeps their
// memory in its allocator's pools, and new ones would take it from there unseen.
void IdleFigure(const std::function<double(int*)>& ours, const std::function<double(int*)>& nginx, int rounds,
                int count) {
  int errors = 0;
  std::vector<double> o, b;
  bench::Interleave(
      rounds, [&](std::vector<double>& s) { s.push_back(ours(&errors)); },
      [&](std::vector<double>& s) { s.push_back(nginx(&errors)); }, o, b);
  const double mo = bench::Median(o), mb = bench::Median(b);
  char note[200];
  std::snprintf(note, sizeof note,
                "resident memory growth of a fresh server with %d idle connections open (one answered request "
                "each, full handshakes), median of %d; errors %d",
                count, rounds, errors);
  bench::PrintRow({"idle https connection, memory each, 1 thread(s)",
                   bench::Format(mo, "KiB"),
                   bench::Format(mb, "KiB"),
                   mo / mb,
                   {bench::Goal::Kind::kAtMost, 3.0},
                   errors == 0,
                   note});
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ParseOptions(
      argc, argv,
      "quendal-device against nginx serving its answer as a fixed one, under wrk: requests/s on 64 kept-alive\n"
      "connections, 1 and 4 threads, http and https, with the CPU time a request; and the memory each idle https\n"
      "connection holds on either side. Needs nginx and wrk (Debian: nginx-light, wrk).",
      3, 3,
      "  --figure=load|idle  run only one figure\n"
      "  --idle=N            idle connections for the memory figure (default 1000)\n"
      "  --device=PATH       the device program to measure (default: the one built with this bench), to\n"
      "                      compare two builds\n");
  std::string figure;
  int idleCount = 1000;
  std::string deviceProgram = QUENDAL_DEVICE_PATH;
  for (const std::string& o : options.rest) {
    if (o.rfind("--figure=", 0) == 0) figure = o.substr(9);
    if (o.rfind("--idle=", 0) == 0) idleCount = std::stoi(o.substr(7));
    if (o.rfind("--device=", 0) == 0) deviceProgram = o.substr(9);
  }
  const int seconds = std::max(1, static_cast<int>(options.seconds));
  try {
    bench::RaiseDescriptorLimit();
    const std::vector<bench::CapturedRequest> reads = bench::CaptureDialogReads();
    const bench::CapturedRequest& read = reads[2];
    std::vector<std::string> headerLines;
    std::string headers;
    for (const std::string& line : bench::BaselineHeaders(read)) {
      if (line == "Accept:") continue;
      headerLines.push_back(line);
      headers += line + "\r\n";
    }
    const bench::WrkPostScript script(headerLines, read.body);
    const testsupport::TestCertificates certificates;

    for (int threads : {1, 4}) {
      auto device = [&](bool tls) {
        std::vector<std::string> args{"--listen",          "127.0.0.1:0", "--threads", std::to_string(threads),
                                      "--max-connections", "4096",        "--quiet"};
        if (tls)
          args.insert(args.end(), {"--tls-cert", certificates.Server().cert, "--tls-key", certificates.Server().key});
        return std::make_unique<testsupport::ServerProcess>(deviceProgram, args);
      };
      const auto plain = device(false);
      const auto tls = device(true);
      const std::string path = plain->Path();
      // nginx answers with the device's own answer to this request.
      testsupport::RawHttpClient probe;
      testsupport::RawResponse answer;
      if (!probe.Connect(plain->Port(), kTimeout) ||
          (answer = probe.Exchange(testsupport::BuildPost(path, plain->Port(), headers, read.body))).status != 200)
        throw std::runtime_error("quendal-device did not answer the String read with 200");
      const bench::NginxServer nginx(
          {threads, answer.body, answer.Header("Content-Type"), certificates.Server().cert, certificates.Server().key});
      const std::vector<pid_t> workers = nginx.Workers();
      const Side plainDevice{plain->Url(), {plain->Pid()}}, tlsDevice{tls->Url(), {tls->Pid()}};
      const Side plainNginx{"http://127.0.0.1:" + std::to_string(nginx.HttpPort()) + path, workers};
      const Side tlsNginx{"https://127.0.0.1:" + std::to_string(nginx.HttpsPort()) + path, workers};
      if (figure.empty() || figure == "load") {
        LoadFigure(plainDevice, plainNginx, script, "http", threads, options.rounds, seconds);
        LoadFigure(tlsDevice, tlsNginx, script, "https", threads, options.rounds, seconds);
      }
      if (threads == 1 && (figure.empty() || figure == "idle")) {
        auto ours = [&](int* errors) {
          const auto fresh = device(true);
          return IdleKiBEach(
              {{fresh->Pid()}, fresh->Port(), testsupport::BuildPost(path, fresh->Port(), headers, read.body)},
              certificates.CaFile(), idleCount, errors);
        };
        auto baseline = [&](int* errors) {
          const bench::NginxServer fresh(
              {1, answer.body, answer.Header("Content-Type"), certificates.Server().cert, certificates.Server().key});
          return IdleKiBEach(
              {fresh.Workers(), fresh.HttpsPort(), testsupport::BuildPost(path, fresh.HttpsPort(), headers, read.body)},
              certificates.CaFile(), idleCount, errors);
        };
        IdleFigure(ours, baseline, options.rounds, idleCount);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nginx bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
