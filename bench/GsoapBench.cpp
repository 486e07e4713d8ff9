// Our client against a client that gSOAP generates from the device's own WSDL (GsoapPeer.h):
// one Read of the 81-byte String variable on a kept-alive connection to quendal-device, over
// http and over https (a second device with a certificate made for this run by a test CA, both
// clients trusting that CA); and Writes of 64 KiB and 1 MiB against the quick server, each
// side in a process of its own (GsoapWrites.h). Goal everywhere: ours no slower than gSOAP's.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DialogReads.h"
#include "GsoapPeer.h"
#include "GsoapWrites.h"
#include "Harness.h"
#include "QuendalSettings.h"
#include "SyncClient.h"
#include "TestCertificates.h"

namespace {

constexpr ULONG kStringOffset = bench::kDialogReads[2].offset;
constexpr ULONG kStringLength = bench::kDialogReads[2].length;

// Each side must read the very bytes the other reads: a client that got something else is
// not doing the same work, and counts an error.
void ReadFigure(const char* figure, const std::string& url, int rounds, const std::string& caFile = "") {
  constexpr int kPerRound = 300;
  long oursErrors = 0, gsoapErrors = 0;
  client::CSyncClient client;
  if (!caFile.empty()) client.m_pConnector->SetProperty(kPropertyCaFile, _variant_t(caFile.c_str()));
  client.Connect(url.c_str());
  bench::GsoapPeer peer(url, caFile);

  std::uint8_t expected[kStringLength];
  ULONG expectedLength = kStringLength;
  if (client.Read(kQuendalNetId, bench::kPort, bench::kIndexGroup, kStringOffset, &expectedLength, expected) != S_OK ||
      expectedLength != kStringLength)
    throw std::runtime_error("our client cannot read the String variable");

  auto ours = [&](std::vector<double>& samples) {
    for (int i = 0; i < kPerRound; ++i) {
      std::uint8_t buffer[kStringLength];
      ULONG length = kStringLength;
      const auto start = bench::Clock::now();
      const HRESULT hr = client.Read(kQuendalNetId, bench::kPort, bench::kIndexGroup, kStringOffset, &length, buffer);
      samples.push_back(bench::MicrosSince(start));
      if (hr != S_OK || length != kStringLength || std::memcmp(buffer, expected, kStringLength) != 0) ++oursErrors;
    }
  };
  auto gsoap = [&](std::vector<double>& samples) {
    for (int i = 0; i < kPerRound; ++i) {
      std::uint8_t buffer[kStringLength];
      const auto start = bench::Clock::now();
      const bool ok = peer.Read(kQuendalNetId, bench::kPort, bench::kIndexGroup, kStringOffset, kStringLength, buffer);
      samples.push_back(bench::MicrosSince(start));
      if (!ok || std::memcmp(buffer, expected, kStringLength) != 0) ++gsoapErrors;
    }
  };
  std::vector<double> oursSamples, gsoapSamples;
  // One unmeasured pass of each: the first exchanges pay for the connection.
  ours(oursSamples);
  gsoap(gsoapSamples);
  if (gsoapErrors != 0) std::fprintf(stderr, "gsoap bench: the gSOAP peer failed: %s\n", peer.LastError().c_str());
  oursSamples.clear();
  gsoapSamples.clear();
  oursErrors = gsoapErrors = 0;
  bench::Interleave(rounds, ours, gsoap, oursSamples, gsoapSamples);

  const double oursUs = bench::Median(oursSamples), gsoapUs = bench::Median(gsoapSamples);
  char note[160];
  std::snprintf(note, sizeof note, "median of %zu each; p99 %.1f vs %.1f us; errors %ld/%ld", oursSamples.size(),
                bench::Quantile(oursSamples, 0.99), bench::Quantile(gsoapSamples, 0.99), oursErrors, gsoapErrors);
  bench::PrintRow({figure,
                   bench::Format(oursUs, "us"),
                   bench::Format(gsoapUs, "us"),
                   oursUs / gsoapUs,
                   {bench::Goal::Kind::kAtMost, 1.0},
                   oursErrors == 0 && gsoapErrors == 0,
                   note});
}

// The Write figures run against a server that throws the body away: first make sure, on a
// device of its own, that the gSOAP peer's Write is one the device takes and stores.
void CheckPeerWrite(const std::string& devicePath) {
  const testsupport::ServerProcess device(devicePath, {"--listen", "127.0.0.1:0", "--quiet"});
  std::vector<std::uint8_t> bytes(kStringLength);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>('a' + i % 26);
  bench::GsoapPeer peer(device.Url());
  if (!peer.Write(kQuendalNetId, bench::kPort, bench::kIndexGroup, kStringOffset, bytes))
    throw std::runtime_error("the device refused the gSOAP peer's Write: " + peer.LastError());
  client::CSyncClient client;
  client.Connect(device.Url().c_str());
  std::uint8_t stored[kStringLength];
  ULONG length = kStringLength;
  if (client.Read(kQuendalNetId, bench::kPort, bench::kIndexGroup, kStringOffset, &length, stored) != S_OK ||
      length != kStringLength || std::memcmp(stored, bytes.data(), kStringLength) != 0)
    throw std::runtime_error("the device did not store the gSOAP peer's Write");
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ParseOptions(
      argc, argv,
      "CSyncClient against a client generated by gSOAP from the device's own WSDL: a kept-alive Read\n"
      "of 81 bytes from quendal-device over http and https, and kept-alive Writes of 64 KiB and 1 MiB\n"
      "against a server that answers at once, each side in a process of its own (median latency).",
      31, 0,
      ("  --device=PATH quendal-device to start (default the one built with this)\n"
       "  --figure=NAME one figure alone (default all three), e.g. to profile:\n"
       "                read          Read 81 B, kept alive, http\n"
       "                tls-read      Read 81 B, kept alive, https\n"
       "                write         Write 64 KiB and 1 MiB, kept alive, min(rounds, 5)\n"
       "                              processes of each side, interleaved\n" +
       std::string(bench::kGsoapWriteSideHelp))
          .c_str());
  int rc = 0;
  if (bench::RunGsoapWriteSide(options.rest, &rc)) return rc;
  std::string devicePath = QUENDAL_DEVICE_PATH;
  std::string figure = "all";
  if (!bench::ParseDeviceAndFigure(options.rest, "gsoap", {"read", "tls-read", "write"}, devicePath, figure)) return 2;
  const auto wanted = [&](const char* name) { return figure == "all" || figure == name; };
  try {
    if (wanted("read")) {
      const testsupport::ServerProcess device(devicePath, {"--listen", "127.0.0.1:0", "--quiet"});
      ReadFigure("CSyncClient::Read 81 B vs gSOAP, kept alive", device.Url(), options.rounds);
    }
    if (wanted("tls-read")) {
      const testsupport::TestCertificates certificates;
      const testsupport::ServerProcess device(
          devicePath, {"--listen", "127.0.0.1:0", "--quiet", "--tls-cert", certificates.Server().cert, "--tls-key",
                       certificates.Server().key});
      ReadFigure("CSyncClient::Read 81 B vs gSOAP over TLS, kept alive", device.Url(), options.rounds,
                 certificates.CaFile());
    }
    if (wanted("write")) {
      CheckPeerWrite(devicePath);
      bench::GsoapWriteFigures(std::filesystem::read_symlink("/proc/self/exe").string(), std::min(options.rounds, 5));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gsoap bench: %s\n", e.what());
    return 1;
  } catch (const _com_error& e) {
    std::fprintf(stderr, "gsoap bench: %s\n", e.ErrorMessage().c_str());
    return 1;
  }
  return 0;
}
