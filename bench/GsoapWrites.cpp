/*
 * Times Writes by starting this executable again, once for each side and repetition, and reading
 * one result line from each child's output. In the parent, GsoapWriteFigures starts the quick
 * server, runs the children in alternating order and prints the ratio of the two medians. In a
 * child, RunGsoapWriteSide checks the options and goes through RunOurs or RunGsoap to MeasureSide,
 * which times the Writes and prints the line that ParseSide reads back. The two roles share only
 * the command line, that line and the exit code.
 */
#include "GsoapWrites.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DialogReads.h"
#include "GsoapPeer.h"
#include "Harness.h"
#include "QuendalSettings.h"
#include "SyncClient.h"

namespace bench {

const char* const kGsoapWriteSideHelp =
    "  --side=ours|gsoap --size=BYTES --url=URL --count=N\n"
    "                one side of one Write figure, as the figure runs it in a process of its\n"
    "                own: N Writes (at most 3 s) after two unmeasured ones\n";

namespace {

constexpr unsigned kWriteSizes[] = {64u << 10, 1u << 20};
constexpr double kSideSeconds = 3.0;

// Not a repeating byte, so that no step can shortcut it.
std::vector<std::uint8_t> Payload(unsigned size) {
  std::vector<std::uint8_t> bytes(size);
  // The i >> 8 term shifts each run of 256 bytes by one, so neighbouring runs differ: byte 0 is 7,
  // byte 256 is 8.
  for (unsigned i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131u + (i >> 8) + 7u);
  return bytes;
}

std::string WriteAnswer() {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
             "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><q1:WriteResponse xmlns:q1=\"") +
         kQuendalNamespaceBase + "/message/\"></q1:WriteResponse></soap:Body></soap:Envelope>";
}

struct SideResult {
  double medianUs = 0;
  long errors = 0;
  long transfers = 0;
};

// Times write up to count times and reports through stdout and the exit code. The two first Writes
// open and warm the connection: they give no sample, but their failures count as errors.
int MeasureSide(const std::function<bool()>& write, long count) {
  SideResult r;
  for (int i = 0; i < 2; ++i)
    if (!write()) ++r.errors;
  std::vector<double> samples;
  const auto end = Clock::now() + std::chrono::duration<double>(kSideSeconds);
  // The clock is read between Writes, so one begun just before the deadline still runs to its end
  // and is sampled.
  for (long i = 0; i < count && Clock::now() < end; ++i) {
    const auto start = Clock::now();
    if (!write()) ++r.errors;
    samples.push_back(MicrosSince(start));
  }
  r.transfers = static_cast<long>(samples.size());
  r.medianUs = Median(samples);
  // ParseSide scans for this exact wording and field order, so the two formats must change
  // together.
  std::printf("result median_us=%.2f errors=%ld transfers=%ld\n", r.medianUs, r.errors, r.transfers);
  std::fflush(stdout);
  return r.errors == 0 ? 0 : 1;
}

// Finds the result line even behind other output. All three fields must convert, or the run counts
// as having given no result.
bool ParseSide(const std::string& out, SideResult& r) {
  const std::size_t at = out.find("result ");
  return at != std::string::npos && std::sscanf(out.c_str() + at, "result median_us=%lf errors=%ld transfers=%ld",
                                                &r.medianUs, &r.errors, &r.transfers) == 3;
}

int RunOurs(unsigned size, const std::string& url, long count) {
  client::CSyncClient client;
  client.Connect(url.c_str());
  std::vector<std::uint8_t> bytes = Payload(size);
  return MeasureSide([&] { return client.Write(kQuendalNetId, kPort, kIndexGroup, 0, size, bytes.data()) == S_OK; },
                     count);
}

int RunGsoap(unsigned size, const std::string& url, long count) {
  GsoapPeer peer(url);
  const std::vector<std::uint8_t> bytes = Payload(size);
  const int rc = MeasureSide([&] { return peer.Write(kQuendalNetId, kPort, kIndexGroup, 0, bytes); }, count);
  if (rc != 0) std::fprintf(stderr, "gsoap bench: %s\n", peer.LastError().c_str());
  return rc;
}

// Fewer of the large Writes: 40 of 1 MiB send 40 MiB, 200 of 64 KiB send 12.5 MiB. kSideSeconds
// may end either sooner.
long CountFor(unsigned size) { return size >= (1u << 20) ? 40 : 200; }

std::string SizeName(unsigned size) {
  return size >= (1u << 20) ? std::to_string(size >> 20) + " MiB" : std::to_string(size >> 10) + " KiB";
}

}  // namespace

bool RunGsoapWriteSide(const std::vector<std::string>& options, int* rc) {
  std::string side, url;
  unsigned long size = 0;
  long count = 0;
  for (const std::string& o : options) {
    const std::size_t eq = o.find('=');
    const std::string name = o.substr(0, eq), value = eq == std::string::npos ? "" : o.substr(eq + 1);
    if (name == "--side") side = value;
    if (name == "--size") size = std::strtoul(value.c_str(), nullptr, 10);
    if (name == "--url") url = value;
    if (name == "--count") count = std::strtol(value.c_str(), nullptr, 10);
  }
  // Without --side this is the parent process, and main goes on to parse the same options for
  // itself. That is why the loop above passes over names it doesn't know.
  if (side.empty()) return false;
  // strtoul and strtol give 0 for text that is no number, so a missing or unreadable size or count
  // is turned down here too.
  if ((side != "ours" && side != "gsoap") || size == 0 || size > (16u << 20) || url.empty() || count < 1) {
    std::fprintf(stderr, "gsoap bench: a Write side needs --side=ours|gsoap, --size, --url and --count\n");
    *rc = 2;
    return true;
  }
  // main calls this function outside its own try block, so whatever a client throws must be turned
  // into an exit code here.
  try {
    *rc = side == "ours" ? RunOurs(static_cast<unsigned>(size), url, count)
                         : RunGsoap(static_cast<unsigned>(size), url, count);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gsoap bench: %s\n", e.what());
    *rc = 1;
  } catch (const _com_error& e) {
    std::fprintf(stderr, "gsoap bench: %s\n", e.ErrorMessage().c_str());
    *rc = 1;
  }
  return true;
}

void GsoapWriteFigures(const std::string& self, int repetitions) {
  const std::filesystem::path answer =
      std::filesystem::temp_directory_path() / ("quendal-bench-gsoap-" + std::to_string(getpid()) + ".answer");
  {
    // The enclosing block closes the stream, and so flushes the text, before the server that is
    // given this file starts.
    std::ofstream out(answer, std::ios::binary);
    out << WriteAnswer();
    if (!out) throw std::runtime_error("cannot write " + answer.string());
  }
  // Declared before the server, so destroyed after it: the file stays in place while the server
  // runs and goes even when something below throws. The error_code overload keeps the destructor
  // from throwing.
  struct RemoveAnswer {
    std::filesystem::path path;
    ~RemoveAnswer() {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  } removeAnswer{answer};
  const testsupport::ServerProcess server(QUENDAL_QUICK_SERVER_PATH,
                                          {"--listen", "127.0.0.1:0", "--body-file", answer.string()});

  for (const unsigned size : kWriteSizes) {
    const std::vector<std::string> args = {"--size=" + std::to_string(size), "--url=" + server.Url(),
                                           "--count=" + std::to_string(CountFor(size))};
    std::vector<double> ours, gsoap;
    long oursErrors = 0, gsoapErrors = 0, transfers = 0;
    auto run = [&](const char* side, std::vector<double>& into, long& errors) {
      std::vector<std::string> sideArgs = args;
      sideArgs.push_back(std::string("--side=") + side);
      const testsupport::ProcessResult p = testsupport::RunProcess(self, sideArgs, std::chrono::seconds(60));
      SideResult r;
      if (!ParseSide(p.out, r)) {
        // No median is added, so a failed run can't pull the figure towards 0; the error alone
        // makes the row miss its goal.
        ++errors;
        std::fprintf(stderr, "gsoap bench: the %s side of a Write gave no result (exit %d): %s\n", side, p.exitCode,
                     p.err.c_str());
        return;
      }
      // A nonzero exit adds one more: a child that reports 3 failed Writes exits with 1 and adds
      // 4. Only zero or not zero decides the goal.
      errors += r.errors + (p.exitCode != 0 ? 1 : 0);
      transfers = r.transfers;
      into.push_back(r.medianUs);
    };
    for (int i = 0; i < repetitions; ++i) {
      // The side that goes first changes each time; with 5 repetitions ours leads in runs 0, 2 and
      // 4.
      if (i % 2 == 0) {
        run("ours", ours, oursErrors);
        run("gsoap", gsoap, gsoapErrors);
      } else {
        run("gsoap", gsoap, gsoapErrors);
        run("ours", ours, oursErrors);
      }
    }
    const double oursUs = Median(ours), gsoapUs = Median(gsoap);
    char note[200];
    std::snprintf(note, sizeof note,
                  "median of %d processes each, %ld Writes a process; against the quick server; errors %ld/%ld",
                  repetitions, transfers, oursErrors, gsoapErrors);
    // A baseline median of 0 gives ratio 0 instead of a division by zero. Ratio 0 would meet an
    // at-most goal, so the row also demands that both sides have samples.
    PrintRow({"CSyncClient::Write " + SizeName(size) + " vs gSOAP, own process",
              Format(oursUs, "us"),
              Format(gsoapUs, "us"),
              gsoapUs > 0 ? oursUs / gsoapUs : 0,
              {Goal::Kind::kAtMost, 1.0},
              oursErrors == 0 && gsoapErrors == 0 && !ours.empty() && !gsoap.empty(),
              note});
  }
}

}  // namespace bench
