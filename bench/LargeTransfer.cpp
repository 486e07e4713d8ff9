/*
 * Compares the client with plain libcurl on Reads and Writes of three sizes, using the same
 * executable as parent and as child. The parent, TransferFigures, starts the fixed servers,
 * captures one request per figure, and leaves bodies and headers in a scratch folder. It then
 * starts itself again once per side and repetition; that child enters at RunTransferSide, measures
 * in MeasureSide and prints one result line. The parent reads the line back with ParseSide, takes
 * medians over the processes and prints the rows. Command line, scratch files and result line are
 * the whole contract between the two, so both ends of each have to change together.
 */
#include "LargeTransfer.h"

#include <curl/curl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Base64.h"
#include "ChildProcess.h"
#include "CurlPost.h"
#include "DialogReads.h"
#include "Harness.h"
#include "QuendalSettings.h"
#include "RequestCapture.h"
#include "SyncClient.h"

namespace bench {

// RunTransferSide parses these options and TransferFigures passes them, so a renamed option has to
// change in all three places.
const char* const kTransferSideHelp =
    "  --side=ours|curl --op=read|write --size=BYTES --url=URL --count=N [--request=PREFIX]\n"
    "                one side of one transfer figure, as the figure runs it in a process of\n"
    "                its own: N transfers (at most 3 s) after two unmeasured ones; curl POSTs\n"
    "                PREFIX.body with the header lines of PREFIX.headers\n";

namespace {

// Other code depends on these values: TransferFigures counts three Read servers before it adds the
// one for Writes, prints the memory rows only for the 1 MiB Read, and gives goals only from 64 KiB
// up.
constexpr unsigned kSizes[] = {4u << 10, 64u << 10, 1u << 20};
constexpr double kSideSeconds = 3.0;

// Whole units only, rounded down: 65536 gives "64 KiB" and 1048576 gives "1 MiB".
std::string SizeName(unsigned size) {
  return size >= (1u << 20) ? std::to_string(size >> 20) + " MiB" : std::to_string(size >> 10) + " KiB";
}

// The payload of every transfer: not a repeating byte, so that no step can shortcut it.
std::vector<std::uint8_t> Payload(unsigned size) {
  std::vector<std::uint8_t> bytes(size);
  // The low byte of i * 131 repeats every 256 bytes, and i >> 8 shifts each such block by one:
  // byte 0 is 7, byte 1 is 138, byte 256 is 8.
  for (unsigned i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131u + (i >> 8) + 7u);
  return bytes;
}

// The answers the device gives, with the payload of a Read of size bytes or for a Write.
std::string Answer(const char* operation, const std::string& content) {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
             "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><q1:") +
         operation + "Response xmlns:q1=\"" + kQuendalNamespaceBase + "/message/\">" + content + "</q1:" + operation +
         "Response></soap:Body></soap:Envelope>";
}
// The result depends on size alone. The parent serves it from a file, and a curl child builds it
// again just to know how many bytes to expect. Base64 makes four characters of every three bytes,
// so a 1 MiB payload becomes 1398104 characters before the envelope is added.
std::string ReadAnswer(unsigned size) {
  const std::vector<std::uint8_t> bytes = Payload(size);
  return Answer("Read", "<ppData>" + client::Base64Encode(std::string(bytes.begin(), bytes.end())) + "</ppData>");
}

// Looks for a line such as "VmRSS:   1234 kB". The colon check keeps a longer field name with the
// same beginning from matching, and atol skips the blanks and stops before the unit. A field that
// is not there gives 0.
long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
  return 0;
}

// The count runs from the start of the process, so only the difference of two calls says anything
// about the transfers.
long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is tested after the write, which catches a file that could not be opened as well as a
// write that failed by then.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// One transfer of the side; false when it did not do what it should.
using Transfer = std::function<bool()>;

// What one side's process measured.
struct SideResult {
  double medianUs = 0;
  long growthKiB = 0;  // peak resident memory over what the process held before its first transfer
  long peakKiB = 0;    // the process's peak resident memory
  double faultsPerTransfer = 0;
  long errors = 0;
  long transfers = 0;
};

// Runs transfer twice unmeasured, then count times (at most kSideSeconds), and prints the result.
int MeasureSide(const Transfer& transfer, long count) {
  // The peak from here on: what the transfers add to the process as it was set up.
  WriteFile("/proc/self/clear_refs", "5");
  // Writing 5 to clear_refs sets the peak, VmHWM, back to the current resident size. Read right
  // after that, VmRSS is the level that growthKiB is measured from, so whatever the caller set up
  // earlier is left out.
  const long before = StatusKiB("VmRSS");
  SideResult r;
  // First-time costs such as opening the connection fall in these two, outside the times and the
  // fault count. Their failures still count as errors, and their memory still counts towards the
  // growth.
  for (int i = 0; i < 2; ++i)
    if (!transfer()) ++r.errors;
  std::vector<double> samples;
  const long faults = MinorFaults();
  const auto end = Clock::now() + std::chrono::duration<double>(kSideSeconds);
  // The time limit is looked at only between transfers, so one under way runs to its end. The
  // count of at least 1 that RunTransferSide demands gives the division below a sample to divide
  // by.
  for (long i = 0; i < count && Clock::now() < end; ++i) {
    const auto start = Clock::now();
    if (!transfer()) ++r.errors;
    samples.push_back(MicrosSince(start));
  }
  r.transfers = static_cast<long>(samples.size());
  r.faultsPerTransfer = static_cast<double>(MinorFaults() - faults) / static_cast<double>(r.transfers);
  r.peakKiB = StatusKiB("VmHWM");
  r.growthKiB = r.peakKiB - before;
  r.medianUs = Median(samples);
  // ParseSide reads this line back with the same fields in the same order, so the two formats have
  // to change together.
  std::printf("result median_us=%.2f growth_kib=%ld peak_kib=%ld faults=%.2f errors=%ld transfers=%ld\n", r.medianUs,
              r.growthKiB, r.peakKiB, r.faultsPerTransfer, r.errors, r.transfers);
  std::fflush(stdout);
  // One failed transfer is enough for exit code 1, though the result line has been printed and can
  // still be parsed.
  return r.errors == 0 ? 0 : 1;
}

// Starts at "result ", so other output before it does no harm. False when fewer than all six
// values were read; r may then be partly filled.
bool ParseSide(const std::string& out, SideResult& r) {
  const std::size_t at = out.find("result ");
  return at != std::string::npos &&
         std::sscanf(out.c_str() + at,
                     "result median_us=%lf growth_kib=%ld peak_kib=%ld faults=%lf errors=%ld transfers=%ld",
                     &r.medianUs, &r.growthKiB, &r.peakKiB, &r.faultsPerTransfer, &r.errors, &r.transfers) == 6;
}

// Connecting and filling the buffer come before MeasureSide, so neither counts as growth or time.
// A Read starts from a zeroed buffer of the full size, a Write from the payload.
int RunOurs(bool read, unsigned size, const std::string& url, long count) {
  client::CSyncClient client;
  client.Connect(url.c_str());
  std::vector<std::uint8_t> buffer = read ? std::vector<std::uint8_t>(size) : Payload(size);
  if (read)
    return MeasureSide(
        [&] {
          // The length goes in as the buffer's size and comes back as the number of bytes read, so
          // it is set afresh for each transfer. A short Read counts as failed.
          ULONG length = size;
          return client.Read(kQuendalNetId, kPort, kIndexGroup, 0, &length, buffer.data()) == S_OK && length == size;
        },
        count);
  return MeasureSide([&] { return client.Write(kQuendalNetId, kPort, kIndexGroup, 0, size, buffer.data()) == S_OK; },
                     count);
}

// Plain libcurl: one kept-alive handle POSTing the captured body with the captured headers.
int RunCurl(const std::string& url, const std::string& prefix, std::size_t answerSize, long count) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const std::string body = ReadFile(prefix + ".body");
  std::istringstream lines(ReadFile(prefix + ".headers"));
  curl_slist* headers = nullptr;
  // getline drops the newline the parent put after each header, and curl_slist_append copies the
  // text, so the loop's string may go.
  for (std::string line; std::getline(lines, line);) headers = curl_slist_append(headers, line.c_str());
  CURL* handle = curl_easy_init();
  std::string response;
  PreparePost(handle, url, headers, body, &response);
  const int rc = MeasureSide(
      [&] {
        // Emptied each time, so that the size check sees one answer and not the sum of several. An
        // answerSize of 0, as for a Write, turns that check off.
        response.clear();
        return PerformOk(handle) && (answerSize == 0 || response.size() == answerSize);
      },
      count);
  curl_easy_cleanup(handle);
  // libcurl uses the header list without copying it, so the list is freed only after the handle.
  curl_slist_free_all(headers);
  return rc;
}

// Fewer transfers for larger payloads: 400 at 4 KiB, 200 at 64 KiB, 40 at 1 MiB. MeasureSide may
// stop sooner on its time limit.
long CountFor(unsigned size) { return size >= (1u << 20) ? 40 : size >= (64u << 10) ? 200 : 400; }

// A temporary folder for the answers and the captured requests, removed with the object.
class Scratch {
 public:
  Scratch() {
    // mkdtemp writes the name it chose over the six X characters, so it needs a string of its own
    // to change.
    std::string pattern = (std::filesystem::temp_directory_path() / "quendal-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    m_dir = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    // The overload with an error code reports a failed removal there instead of throwing, which a
    // destructor must not do.
    std::filesystem::remove_all(m_dir, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string File(const std::string& name) const { return (m_dir / name).string(); }

 private:
  std::filesystem::path m_dir;
};

// One operation at one size. TransferFigures first lists operation and size only, and fills in the
// rest once the server for the answer runs.
struct Figure {
  bool read;
  unsigned size;
  std::string url;     // the fixed server with this figure's answer
  std::string prefix;  // the captured request
  std::size_t answerSize;
};

// The requests our client sends for the transfers of every figure, in the order of figures.
std::vector<CapturedRequest> CaptureTransfers(const std::vector<Figure>& figures) {
  // The capture outlives the client in the inner block, so the client is gone by the time the
  // requests are collected.
  RequestCapture capture;
  {
    client::CSyncClient client;
    const std::string url = "http://127.0.0.1:" + std::to_string(capture.Port()) + "/capture";
    client.Connect(url.c_str());
    for (const Figure& f : figures) {
      std::vector<std::uint8_t> buffer = Payload(f.size);
      ULONG length = f.size;
      // The capture answers a fault, which ends each transfer.
      if (f.read)
        client.Read(kQuendalNetId, kPort, kIndexGroup, 0, &length, buffer.data());
      else
        client.Write(kQuendalNetId, kPort, kIndexGroup, 0, f.size, buffer.data());
    }
  }
  std::vector<CapturedRequest> requests;
  // Only POSTs are kept, because the caller pairs request i with figure i. A missing or an extra
  // one would shift the pairs, so a differing count throws.
  for (CapturedRequest& r : capture.Requests())
    if (r.requestLine.rfind("POST ", 0) == 0) requests.push_back(std::move(r));
  if (requests.size() != figures.size())
    throw std::runtime_error("the client sent " + std::to_string(requests.size()) + " requests for " +
                             std::to_string(figures.size()) + " transfers");
  return requests;
}

std::string MiB(long kib) { return Format(static_cast<double>(kib) / 1024.0, "MiB", 2); }

}  // namespace

// False means that no side was asked for and *rc is untouched. In every other case, bad options
// and exceptions included, it returns true with *rc set: 2 for bad options, 1 for a failure.
bool RunTransferSide(const std::vector<std::string>& options, int* rc) {
  std::string side, op, url, prefix;
  unsigned long size = 0;
  long count = 0;
  for (const std::string& o : options) {
    const std::size_t eq = o.find('=');
    const std::string name = o.substr(0, eq), value = o.substr(eq + 1);
    if (name == "--side") side = value;
    if (name == "--op") op = value;
    if (name == "--size") size = std::strtoul(value.c_str(), nullptr, 10);
    if (name == "--url") url = value;
    if (name == "--count") count = std::strtol(value.c_str(), nullptr, 10);
    if (name == "--request") prefix = value;
  }
  if (side.empty()) return false;
  // strtoul and strtol give 0 for text that is no number, which the tests on size and count
  // refuse. The upper limit of 16 MiB also makes the later cast to unsigned lossless.
  if ((side != "ours" && side != "curl") || (op != "read" && op != "write") || size == 0 || size > (16u << 20) ||
      url.empty() || count < 1 || (side == "curl" && prefix.empty())) {
    std::fprintf(stderr, "read bench: a transfer side needs --side, --op, --size, --url, --count (and --request)\n");
    *rc = 2;
    return true;
  }
  try {
    // The expected answer size is worked out here from the operation and the size, so the parent
    // need not pass it.
    const bool read = op == "read";
    *rc = side == "ours" ? RunOurs(read, static_cast<unsigned>(size), url, count)
                         : RunCurl(url, prefix, read ? ReadAnswer(static_cast<unsigned>(size)).size() : 0, count);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "read bench: %s\n", e.what());
    *rc = 1;
  } catch (const _com_error& e) {
    std::fprintf(stderr, "read bench: %s\n", e.ErrorMessage().c_str());
    *rc = 1;
  }
  return true;
}

void TransferFigures(const std::string& self, int repetitions) {
  // Declared first and so destroyed last: the folder is removed after the server objects are gone.
  const Scratch scratch;
  std::vector<Figure> figures;
  for (const bool read : {true, false})
    for (const unsigned size : kSizes) figures.push_back({read, size, "", "", 0});

  // One fixed server per answer: a Read's of each size, and the one answer of every Write.
  std::vector<std::unique_ptr<testsupport::ServerProcess>> servers;
  for (Figure& f : figures) {
    const std::string answer = f.read ? ReadAnswer(f.size) : Answer("Write", "");
    const std::string file = scratch.File(std::string(f.read ? "read-" : "write-") + std::to_string(f.size));
    WriteFile(file + ".answer", answer);
    // Reads come first in figures and take three servers. The first Write finds three and adds the
    // fourth; the next Write finds four, adds none and gets the same URL through servers.back().
    if (f.read || servers.size() == 3)
      servers.push_back(std::make_unique<testsupport::ServerProcess>(
          QUENDAL_QUICK_SERVER_PATH,
          std::vector<std::string>{"--listen", "127.0.0.1:0", "--body-file", file + ".answer"}));
    f.url = servers.back()->Url();
    f.prefix = file;
    f.answerSize = f.read ? answer.size() : 0;
  }
  // Captured once here, before any measuring, and handed to the curl children as files.
  const std::vector<CapturedRequest> requests = CaptureTransfers(figures);
  for (std::size_t i = 0; i < figures.size(); ++i) {
    WriteFile(figures[i].prefix + ".body", requests[i].body);
    std::string headers;
    for (const std::string& line : BaselineHeaders(requests[i])) headers += line + "\n";
    WriteFile(figures[i].prefix + ".headers", headers);
  }

  for (const Figure& f : figures) {
    std::vector<std::string> args = {"--op=" + std::string(f.read ? "read" : "write"),
                                     "--size=" + std::to_string(f.size), "--url=" + f.url,
                                     "--count=" + std::to_string(CountFor(f.size)), "--request=" + f.prefix};
    std::vector<SideResult> ours, curl;
    auto run = [&](const char* side, std::vector<SideResult>& into) {
      std::vector<std::string> sideArgs = args;
      sideArgs.push_back(std::string("--side=") + side);
      const testsupport::ProcessResult p = testsupport::RunProcess(self, sideArgs, std::chrono::seconds(60));
      SideResult r;
      // Either kind of failure leaves at least one error in the result, which makes the conditions
      // of the row fail. The result is kept even then, so both lists end up with one entry per
      // repetition.
      if (!ParseSide(p.out, r)) {
        r.errors = 1;
        std::fprintf(stderr, "read bench: the %s side of a transfer gave no result (exit %d): %s\n", side, p.exitCode,
                     p.err.c_str());
      } else if (p.exitCode != 0) {
        ++r.errors;
      }
      into.push_back(r);
    };
    for (int i = 0; i < repetitions; ++i) {
      // Ours goes first in even rounds and curl in odd ones, so that neither side always runs on
      // the machine as the other left it.
      if (i % 2 == 0) {
        run("ours", ours);
        run("curl", curl);
      } else {
        run("curl", curl);
        run("ours", ours);
      }
    }
    // The median over processes of one field, so a single disturbed process does not decide the
    // figure. For the times it is a median of medians.
    auto median = [](const std::vector<SideResult>& results, auto field) {
      std::vector<double> values;
      for (const SideResult& r : results) values.push_back(static_cast<double>(field(r)));
      return Median(values);
    };
    auto errors = [](const std::vector<SideResult>& results) {
      long n = 0;
      for (const SideResult& r : results) n += r.errors;
      return n;
    };
    const double oursUs = median(ours, [](const SideResult& r) { return r.medianUs; });
    const double curlUs = median(curl, [](const SideResult& r) { return r.medianUs; });
    const long oursGrowth = static_cast<long>(median(ours, [](const SideResult& r) { return r.growthKiB; }));
    const long curlGrowth = static_cast<long>(median(curl, [](const SideResult& r) { return r.growthKiB; }));
    const long oursPeak = static_cast<long>(median(ours, [](const SideResult& r) { return r.peakKiB; }));
    const long curlPeak = static_cast<long>(median(curl, [](const SideResult& r) { return r.peakKiB; }));
    char note[320];
    // The transfer count shown is that of the first process of our side; others may differ where
    // the time limit cut them short.
    std::snprintf(note, sizeof note,
                  "%d processes each, %ld transfers a process; page faults a transfer %.1f vs %.1f; peak RSS %s vs %s "
                  "(%s vs %s over the set-up process); errors %ld/%ld",
                  repetitions, ours.empty() ? 0 : ours[0].transfers,
                  median(ours, [](const SideResult& r) { return r.faultsPerTransfer; }),
                  median(curl, [](const SideResult& r) { return r.faultsPerTransfer; }), MiB(oursPeak).c_str(),
                  MiB(curlPeak).c_str(), MiB(oursGrowth).c_str(), MiB(curlGrowth).c_str(), errors(ours), errors(curl));
    const std::string figure =
        std::string(f.read ? "CSyncClient::Read " : "CSyncClient::Write ") + SizeName(f.size) + ", own process";
    // The 4 KiB bound of 0.0 only fills the field, as that size is printed below without a goal.
    // For the larger sizes a Read may take 1.3 times as long as curl and a Write 1.5 times.
    const Row row{figure,
                  Format(oursUs, "us"),
                  Format(curlUs, "us"),
                  oursUs / curlUs,
                  {Goal::Kind::kAtMost, f.size < (64u << 10) ? 0.0
                                        : f.read             ? 1.3
                                                             : 1.5},
                  errors(ours) == 0 && errors(curl) == 0,
                  note};
    if (f.size >= (64u << 10)) {
      PrintRow(row);
    } else {
      // The same two lines as for other rows, one for people and one starting with "row|", but
      // with "-" for goal and met.
      std::printf("%-48s ours %-14s baseline %-14s ratio %.3f  goal -  %s\n", row.figure.c_str(), row.ours.c_str(),
                  row.baseline.c_str(), row.ratio, note);
      std::printf("row|%s|%s|%s|%.3f|-|-|%s\n", row.figure.c_str(), row.ours.c_str(), row.baseline.c_str(), row.ratio,
                  note);
      std::fflush(stdout);
    }
    // The memory a 1 MiB Read needs, against its payload.
    if (f.read && f.size == (1u << 20)) {
      // Both sides of the division are in KiB: a growth of 3072 over the payload's 1024 gives 3.0,
      // within the goal of 6.
      const double times = static_cast<double>(oursGrowth) / static_cast<double>(f.size >> 10);
      char memNote[160];
      std::snprintf(memNote, sizeof memNote, "peak RSS over the set-up process, median of %d; plain libcurl %s",
                    repetitions, MiB(curlGrowth).c_str());
      PrintRow({"peak memory of a 1 MiB Read, x payload",
                MiB(oursGrowth),
                MiB(f.size >> 10),
                times,
                {Goal::Kind::kAtMost, 6.0},
                errors(ours) == 0,
                memNote});
      // The divisor is at least 1 KiB, so a curl side that grew by nothing does not lead to a
      // division by zero.
      PrintRow({"memory growth of a 1 MiB Read, x libcurl's",
                MiB(oursGrowth),
                MiB(curlGrowth),
                static_cast<double>(oursGrowth) / static_cast<double>(std::max(curlGrowth, 1L)),
                {Goal::Kind::kAtMost, 2.5},
                errors(ours) == 0 && errors(curl) == 0,
                "peak RSS over the set-up process, medians of the processes above"});
    }
  }
}

}  // namespace bench
