// One CSyncClient::Read of the 81-byte String variable, and one whole Read command of the
// dialog, against quendal-device on loopback. The baselines send the very bytes our client
// sends (captured on the wire first) with plain libcurl to the same server.
#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "QuendalSettings.h"
#include "bench/ChildProcess.h"
#include "bench/DialogReads.h"
#include "bench/Harness.h"
#include "client/SyncClient.h"

namespace {

using bench::kDialogReads;

size_t Append(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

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
    curl_easy_setopt(handle, CURLOPT_URL, m_url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, m_headers);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, m_body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_body.size()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &m_response);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 30000L);
    long status = 0;
    return curl_easy_perform(handle) == CURLE_OK &&
           curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
  }
  const std::string& Response() const { return m_response; }

 private:
  std::string m_url, m_body, m_response;
  curl_slist* m_headers = nullptr;
};

struct Errors {
  long ours = 0, baseline = 0;
};

void ReadFigure(const std::string& url, const bench::CapturedRequest& stringRead, int rounds) {
  constexpr int kPerRound = 300;
  Errors errors;
  CSyncClient client;
  client.Connect(url.c_str());
  CurlPoster poster(url, stringRead);
  CURL* handle = curl_easy_init();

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
  std::vector<double> o, b;
  ours(o);  // warm both paths: the first exchanges pay for the connection
  baseline(b);
  o.clear();
  b.clear();
  bench::Interleave(rounds, ours, baseline, o, b);
  curl_easy_cleanup(handle);

  const double mo = bench::Median(o), mb = bench::Median(b);
  char note[160];
  std::snprintf(note, sizeof note, "median of %zu each; p99 %.1f vs %.1f us; errors %ld/%ld", o.size(),
                bench::Quantile(o, 0.99), bench::Quantile(b, 0.99), errors.ours, errors.baseline);
  bench::PrintRow({"CSyncClient::Read 81 B, kept alive",
                   bench::Format(mo, "us"),
                   bench::Format(mb, "us"),
                   mo / mb,
                   {bench::Goal::Kind::kAtMost, 1.10},
                   errors.ours == 0 && errors.baseline == 0,
                   note});
}

void CommandFigure(const std::string& url, const std::vector<bench::CapturedRequest>& reads, int rounds) {
  constexpr int kPerRound = 40;
  Errors errors;
  std::vector<std::unique_ptr<CurlPoster>> posters;
  for (const auto& r : reads) posters.push_back(std::make_unique<CurlPoster>(url, r));

  auto ours = [&](std::vector<double>& samples) {
    for (int i = 0; i < kPerRound; ++i) {
      const auto start = bench::Clock::now();
      {
        CSyncClient client;
        client.Connect(url.c_str());
        bool value = false;
        LONG number = 0;
        CString text;
        if (!client.m_bConnected ||
            client.ReadBool(kQuendalNetId, bench::kPort, bench::kIndexGroup, kDialogReads[0].offset,
                            kDialogReads[0].length, &value) != S_OK ||
            client.ReadInt(kQuendalNetId, bench::kPort, bench::kIndexGroup, kDialogReads[1].offset,
                           kDialogReads[1].length, &number) != S_OK ||
            client.ReadString(kQuendalNetId, bench::kPort, bench::kIndexGroup, kDialogReads[2].offset,
                              kDialogReads[2].length, &text) != S_OK)
          ++errors.ours;
      }
      samples.push_back(bench::MicrosSince(start));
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
  std::vector<double> o, b;
  ours(o);
  baseline(b);
  o.clear();
  b.clear();
  bench::Interleave(rounds, ours, baseline, o, b);

  const double mo = bench::Median(o), mb = bench::Median(b);
  char note[160];
  std::snprintf(note, sizeof note, "median of %zu each; p99 %.1f vs %.1f us; errors %ld/%ld", o.size(),
                bench::Quantile(o, 0.99), bench::Quantile(b, 0.99), errors.ours, errors.baseline);
  bench::PrintRow({"Read command (client, Connect, 3 reads)",
                   bench::Format(mo, "us"),
                   bench::Format(mb, "us"),
                   mo / mb,
                   {bench::Goal::Kind::kAtMost, 1.30},
                   errors.ours == 0 && errors.baseline == 0,
                   note});
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options =
      bench::ParseOptions(argc, argv,
                          "CSyncClient::Read and a whole Read command against quendal-device, each against the same\n"
                          "request bytes POSTed with plain libcurl (median latency).",
                          31, 0, "  --device=PATH quendal-device to start (default the one built with this)\n");
  std::string devicePath = QUENDAL_DEVICE_PATH;
  for (const std::string& o : options.rest)
    if (o.rfind("--device=", 0) == 0) devicePath = o.substr(9);
  try {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::vector<bench::CapturedRequest> reads = bench::CaptureDialogReads();
    bench::ChildServer device(devicePath, {"--listen", "127.0.0.1:0", "--quiet"});
    ReadFigure(device.Url(), reads[2], options.rounds);
    CommandFigure(device.Url(), reads, options.rounds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "read bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
