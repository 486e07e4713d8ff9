// One CSyncClient::Read of the 81-byte String variable, and one whole Read command of the
// dialog, against quendal-device on loopback. The baselines send the very bytes our client
// sends (captured on the wire first) with plain libcurl to the same server. A third figure,
// without a goal, is what Connect costs when nothing listens: the client against libcurl
// connecting alone to the same dead port.
//
// Over https (a second device with a certificate made for this run by a test CA): the same
// kept-alive Read against plain libcurl trusting the same CA, and, without a goal, what the
// TLS part costs in a whole Read command: the command over https against the same command
// over plain http.
//
// Reads and Writes of 4 KiB to 1 MiB, each side in a process of its own: LargeTransfer.h.
#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CurlPost.h"
#include "DialogReads.h"
#include "Harness.h"
#include "LargeTransfer.h"
#include "QuendalSettings.h"
#include "RawHttp.h"
#include "SyncClient.h"
#include "TestCertificates.h"

namespace {

using bench::kDialogReads;

// Plain libcurl: one handle, the captured headers and body, the connection kept alive.
class CurlPoster {
 public:
  CurlPoster(const std::string& url, const bench::CapturedRequest& request) : m_body(request.body) {
    for (const std::string& line : bench::BaselineHeaders(request))
      m_headers = curl_slist_append(m_headers, line.c_str());
    m_url = url;
  }
  ~CurlPoster() { curl_slist_free_all(m_headers); }
  CurlPoster(const CurlPoster&) = delete;
  CurlPoster& operator=(const CurlPoster&) = delete;

  // POSTs on handle; true for HTTP 200.
  bool Post(CURL* handle) {
    m_response.clear();
    bench::PreparePost(handle, m_url, m_headers, m_body, &m_response);
    return bench::PerformOk(handle);
  }
  const std::string& Response() const { return m_response; }

 private:
  std::string m_url, m_body, m_response;
  curl_slist* m_headers = nullptr;
};

struct Errors {
  long ours = 0, baseline = 0;
};

// The latencies of one figure: one warm-up pass of each side (the first exchanges pay for
// the connection), then `rounds` interleaved rounds.
struct Latencies {
  std::vector<double> ours, baseline;

  double MedianOurs() const { return bench::Median(ours); }
  double MedianBaseline() const { return bench::Median(baseline); }
  double Ratio() const { return MedianOurs() / MedianBaseline(); }
  std::string Note(const Errors& errors) const {
    char note[160];
    std::snprintf(note, sizeof note, "median of %zu each; p99 %.1f vs %.1f us; errors %ld/%ld", ours.size(),
                  bench::Quantile(ours, 0.99), bench::Quantile(baseline, 0.99), errors.ours, errors.baseline);
    return note;
  }
};

Latencies Measure(int rounds, const std::function<void(std::vector<double>&)>& ours,
                  const std::function<void(std::vector<double>&)>& baseline) {
  Latencies l;
  ours(l.ours);
  baseline(l.baseline);
  l.ours.clear();
  l.baseline.clear();
  bench::Interleave(rounds, ours, baseline, l.ours, l.baseline);
  return l;
}

// A latency figure with a bound on its ratio; errors on either side fail it.
void PrintLatencyRow(const char* figure, const Latencies& l, const Errors& errors, double bound) {
  bench::PrintRow({figure,
                   bench::Format(l.MedianOurs(), "us"),
                   bench::Format(l.MedianBaseline(), "us"),
                   l.Ratio(),
                   {bench::Goal::Kind::kAtMost, bound},
                   errors.ours == 0 && errors.baseline == 0,
                   l.Note(errors)});
}

// caFile: for https, the CA both sides trust (the client through its connector's kPropertyCaFile,
// libcurl through CURLOPT_CAINFO); nullptr for http.
void ReadFigure(const char* figure, const std::string& url, const bench::CapturedRequest& stringRead, int rounds,
                const char* caFile = nullptr) {
  constexpr int kPerRound = 300;
  Errors errors;
  client::CSyncClient client;
  if (caFile) client.m_pConnector->SetProperty(kPropertyCaFile, _variant_t(caFile));
  client.Connect(url.c_str());
  CurlPoster poster(url, stringRead);
  CURL* handle = curl_easy_init();
  if (caFile) curl_easy_setopt(handle, CURLOPT_CAINFO, caFile);

  auto ours = [&](std::vector<double>& samples) {
    for (int i = 0; i < kPerRound; ++i) {
      std::uint8_t buffer[81];
      ULONG length = 81;
      const auto start = bench::Clock::now();
      const HRESULT hr = client.Read(kQuendalNetId, bench::kPort, bench::kIndexGroup, 3, &length, buffer);
      samples.push_back(bench::MicrosSince(start));
      if (hr != S_OK || length != 81) ++errors.ours;
    }
  };
  auto baseline = [&](std::vector<double>& samples) {
    for (int i = 0; i < kPerRound; ++i) {
      const auto start = bench::Clock::now();
      const bool ok = poster.Post(handle);
      samples.push_back(bench::MicrosSince(start));
      if (!ok) ++errors.baseline;
    }
  };
  const Latencies l = Measure(rounds, ours, baseline);
  curl_easy_cleanup(handle);
  PrintLatencyRow(figure, l, errors, 1.10);
}

// The dialog's Read command: a new client (trusting caFile when there is one), Connect, the
// three reads, the client destroyed. False when any step failed.
bool ReadCommand(const std::string& url, const char* caFile = nullptr) {
  client::CSyncClient client;
  try {
    if (caFile) client.m_pConnector->SetProperty(kPropertyCaFile, _variant_t(caFile));
    client.Connect(url.c_str());
  } catch (const _com_error&) {
    return false;
  }
  bool value = false;
  LONG number = 0;
  CString text;
  return client.m_bConnected &&
         client.ReadBool(kQuendalNetId, bench::kPort, bench::kIndexGroup, kDialogReads[0].offset,
                         kDialogReads[0].length, &value) == S_OK &&
         client.ReadInt(kQuendalNetId, bench::kPort, bench::kIndexGroup, kDialogReads[1].offset, kDialogReads[1].length,
                        &number) == S_OK &&
         client.ReadString(kQuendalNetId, bench::kPort, bench::kIndexGroup, kDialogReads[2].offset,
                           kDialogReads[2].length, &text) == S_OK;
}

void CommandFigure(const std::string& url, const std::vector<bench::CapturedRequest>& reads, int rounds) {
  constexpr int kPerRound = 40;
  Errors errors;
  std::vector<std::unique_ptr<CurlPoster>> posters;
  for (const auto& r : reads) posters.push_back(std::make_unique<CurlPoster>(url, r));

  auto ours = [&](std::vector<double>& samples) {
    for (int i = 0; i < kPerRound; ++i) {
      const auto start = bench::Clock::now();
      const bool ok = ReadCommand(url);
      samples.push_back(bench::MicrosSince(start));
      if (!ok) ++errors.ours;
    }
  };
  auto baseline = [&](std::vector<double>& samples) {
    for (int i = 0; i < kPerRound; ++i) {
      const auto start = bench::Clock::now();
      CURL* handle = curl_easy_init();  // the first POST connects, the other two reuse it
      for (auto& poster : posters)
        if (!poster->Post(handle)) ++errors.baseline;
      curl_easy_cleanup(handle);
      samples.push_back(bench::MicrosSince(start));
    }
  };
  PrintLatencyRow("Read command (client, Connect, 3 reads)", Measure(rounds, ours, baseline), errors, 1.30);
}

void DeadEndpointFigure(int rounds) {
  constexpr int kPerRound = 40;
  Errors errors;
  const int port = testsupport::UnusedLoopbackPort();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";

  // Every Connect must fail: one that reaches something counts as an error.
  auto ours = [&](std::vector<double>& samples) {
    for (int i = 0; i < kPerRound; ++i) {
      const auto start = bench::Clock::now();
      bool failed = false;
      {
        client::CSyncClient client;
        try {
          client.Connect(url.c_str());
        } catch (const _com_error&) {
          failed = true;
        }
      }
      samples.push_back(bench::MicrosSince(start));
      if (!failed) ++errors.ours;
    }
  };
  auto baseline = [&](std::vector<double>& samples) {
    for (int i = 0; i < kPerRound; ++i) {
      const auto start = bench::Clock::now();
      CURL* handle = curl_easy_init();
      curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
      curl_easy_setopt(handle, CURLOPT_CONNECT_ONLY, 1L);
      curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
      const CURLcode code = curl_easy_perform(handle);
      curl_easy_cleanup(handle);
      samples.push_back(bench::MicrosSince(start));
      if (code != CURLE_COULDNT_CONNECT) ++errors.baseline;
    }
  };
  const Latencies l = Measure(rounds, ours, baseline);
  bench::PrintRowWithoutGoal("dead-endpoint Connect (client, Connect, destroy)", bench::Format(l.MedianOurs(), "us"),
                             bench::Format(l.MedianBaseline(), "us"), l.Ratio(), l.Note(errors));
}

// Both sides are our client's whole Read command, CAFile set on both: "ours" over https to
// the TLS device, "baseline" over plain http to the plain one. What https adds is the TLS
// part of the command: the handshake of Connect's probe, that of the first POST (the probe's
// connection is not reused) and the encryption of the three exchanges.
void TlsShareFigure(const std::string& httpsUrl, const std::string& httpUrl, const char* caFile, int rounds) {
  constexpr int kPerRound = 40;
  Errors errors;
  auto https = [&](std::vector<double>& samples) {
    for (int i = 0; i < kPerRound; ++i) {
      const auto start = bench::Clock::now();
      const bool ok = ReadCommand(httpsUrl, caFile);
      samples.push_back(bench::MicrosSince(start));
      if (!ok) ++errors.ours;
    }
  };
  auto http = [&](std::vector<double>& samples) {
    for (int i = 0; i < kPerRound; ++i) {
      const auto start = bench::Clock::now();
      const bool ok = ReadCommand(httpUrl, caFile);
      samples.push_back(bench::MicrosSince(start));
      if (!ok) ++errors.baseline;
    }
  };
  const Latencies l = Measure(rounds, https, http);
  const double share = (l.MedianOurs() - l.MedianBaseline()) / l.MedianOurs();
  char note[96];
  std::snprintf(note, sizeof note, "share (https - http) / https = %.1f %%; ", 100 * share);
  bench::PrintRowWithoutGoal("TLS handshake share of a Read command", bench::Format(l.MedianOurs(), "us"),
                             bench::Format(l.MedianBaseline(), "us"), l.Ratio(), note + l.Note(errors));
}

// One whole `quendal-cli read` of the Integer over https, a process each, against the curl
// command POSTing the same read's bytes to the same device and trusting the same CA
// (`curl --cacert`): what a script pays for a command, the process start and the TLS
// handshakes included. With caFile empty both go over http, which shows the command's own cost
// apart from what TLS adds; the request body is written into folder for curl.
Latencies CommandProcesses(const std::string& url, const bench::CapturedRequest& intRead, const std::string& caFile,
                           const std::string& folder, int rounds, Errors& errors) {
  constexpr int kPerRound = 5;
  const std::string body = (std::filesystem::path(folder) / "int-read.body").string();
  {
    std::FILE* out = std::fopen(body.c_str(), "wb");
    if (!out || std::fwrite(intRead.body.data(), 1, intRead.body.size(), out) != intRead.body.size())
      throw std::runtime_error("cannot write " + body);
    std::fclose(out);
  }
  std::vector<std::string> curlArgs = {"-s", "--fail", "-o", "/dev/null", "--data-binary", "@" + body};
  std::vector<std::string> cliArgs = {"read", "--endpoint", url, "--type", "int", "--offset", "1"};
  if (!caFile.empty()) {
    curlArgs.insert(curlArgs.end(), {"--cacert", caFile});
    cliArgs.insert(cliArgs.end(), {"--ca-file", caFile});
  }
  for (const std::string& line : bench::BaselineHeaders(intRead)) curlArgs.insert(curlArgs.end(), {"-H", line});
  curlArgs.push_back(url);
  auto run = [&](const std::string& program, const std::vector<std::string>& args, long& failures,
                 std::vector<double>& samples) {
    for (int i = 0; i < kPerRound; ++i) {
      const auto start = bench::Clock::now();
      const testsupport::ProcessResult r = testsupport::RunProcess(program, args, std::chrono::seconds(10));
      samples.push_back(bench::MicrosSince(start));
      if (r.exitCode != 0) ++failures;
    }
  };
  return Measure(
      rounds, [&](std::vector<double>& samples) { run(QUENDAL_CLI_PATH, cliArgs, errors.ours, samples); },
      [&](std::vector<double>& samples) { run("/usr/bin/curl", curlArgs, errors.baseline, samples); });
}

void TlsCommandFigure(const std::string& url, const bench::CapturedRequest& intRead, const std::string& caFile,
                      int rounds) {
  Errors errors;
  const Latencies l =
      CommandProcesses(url, intRead, caFile, std::filesystem::path(caFile).parent_path().string(), rounds, errors);
  PrintLatencyRow("quendal-cli read over https (one command)", l, errors, 1.05);
}

void PlainCommandFigure(const std::string& url, const bench::CapturedRequest& intRead, const std::string& folder,
                        int rounds) {
  Errors errors;
  const Latencies l = CommandProcesses(url, intRead, "", folder, rounds, errors);
  bench::PrintRowWithoutGoal("quendal-cli read over http (one command)", bench::Format(l.MedianOurs(), "us"),
                             bench::Format(l.MedianBaseline(), "us"), l.Ratio(), l.Note(errors));
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options =
      bench::ParseOptions(argc, argv,
                          "CSyncClient::Read and a whole Read command against quendal-device, each against the same\n"
                          "request bytes POSTed with plain libcurl (median latency); the same Read over https against\n"
                          "libcurl over https, and the TLS share of a whole Read command (https against http).",
                          31, 0,
                          ("  --device=PATH quendal-device to start (default the one built with this)\n"
                           "  --figure=NAME one figure alone (default all eight), e.g. to profile:\n"
                           "                read          Read 81 B, kept alive, http\n"
                           "                command       Read command (client, Connect, 3 reads), http\n"
                           "                dead-connect  Connect to a closed port\n"
                           "                tls-read      Read 81 B over https, kept alive\n"
                           "                tls-share     TLS share of a Read command (https against http)\n"
                           "                tls-cli       one quendal-cli read over https against curl --cacert\n"
                           "                cli           the same over http against curl, no goal: the\n"
                           "                              command's own cost apart from what TLS adds\n"
                           "                transfer      Read and Write of 4 KiB, 64 KiB and 1 MiB against a fixed\n"
                           "                              answer, each side in its own process, min(rounds, 5)\n"
                           "                              processes of each side, interleaved\n" +
                           std::string(bench::kTransferSideHelp))
                              .c_str());
  int rc = 0;
  if (bench::RunTransferSide(options.rest, &rc)) return rc;
  std::string devicePath = QUENDAL_DEVICE_PATH;
  std::string figure = "all";
  if (!bench::ParseDeviceAndFigure(
          options.rest, "read",
          {"read", "command", "dead-connect", "tls-read", "tls-share", "tls-cli", "cli", "transfer"}, devicePath,
          figure)) {
    return 2;
  }
  const auto wanted = [&](const char* name) { return figure == "all" || figure == name; };
  try {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::vector<bench::CapturedRequest> reads;
    if (figure != "dead-connect" && figure != "transfer") reads = bench::CaptureDialogReads();
    std::optional<testsupport::ServerProcess> device;
    if (wanted("read") || wanted("command") || wanted("tls-share") || wanted("cli"))
      device.emplace(devicePath, std::vector<std::string>{"--listen", "127.0.0.1:0", "--quiet"});
    if (wanted("read")) ReadFigure("CSyncClient::Read 81 B, kept alive", device->Url(), reads[2], options.rounds);
    if (wanted("command")) CommandFigure(device->Url(), reads, options.rounds);
    if (wanted("dead-connect")) DeadEndpointFigure(options.rounds);
    if (wanted("tls-read") || wanted("tls-share") || wanted("tls-cli") || wanted("cli")) {
      const testsupport::TestCertificates certificates;
      const char* ca = certificates.CaFile().c_str();
      testsupport::ServerProcess tlsDevice(
          devicePath, {"--listen", "127.0.0.1:0", "--quiet", "--tls-cert", certificates.Server().cert, "--tls-key",
                       certificates.Server().key});
      if (wanted("tls-read"))
        ReadFigure("CSyncClient::Read 81 B over TLS, kept alive", tlsDevice.Url(), reads[2], options.rounds, ca);
      if (wanted("tls-share")) TlsShareFigure(tlsDevice.Url(), device->Url(), ca, options.rounds);
      if (wanted("tls-cli")) TlsCommandFigure(tlsDevice.Url(), reads[1], certificates.CaFile(), options.rounds);
      if (wanted("cli"))
        PlainCommandFigure(device->Url(), reads[1], std::filesystem::path(certificates.CaFile()).parent_path().string(),
                           options.rounds);
    }
    if (wanted("transfer"))
      bench::TransferFigures(std::filesystem::read_symlink("/proc/self/exe").string(), std::min(options.rounds, 5));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "read bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
