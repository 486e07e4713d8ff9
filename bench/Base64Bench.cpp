// Base64Encode and Base64Decode against modp_b64, on a 64 KiB block and on the 81 bytes of
// the dialog's String variable. Both sides are used as the client uses ours: it hands over
// a byte string it no longer needs and gets a new one back, so each side ends with the input
// released (ours inside the call, which owns it; modp_b64's caller after it). The inputs are
// copied before the clock starts, so no side pays for a copy.
#include <modp_b64.h>

#include <cstdio>
#include <random>
#include <string>

#include "Base64.h"
#include "Harness.h"

namespace {

// Keeps the compiler from dropping a result it can see is unused.
template <class T>
void Keep(const T& value) {
  asm volatile("" : : "g"(&value) : "memory");
}

std::string RandomBytes(std::size_t n) {
  std::mt19937 random(20240605);
  std::string bytes(n, '\0');
  for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
  return bytes;
}

// One round: f on `iterations` fresh copies of input; its sample is the throughput in MB/s
// of payload bytes.
template <class F>
void Round(std::vector<double>& samples, int iterations, const std::string& input, std::size_t payload, F&& f) {
  std::vector<std::string> inputs(static_cast<std::size_t>(iterations), input);
  const auto start = bench::Clock::now();
  for (std::string& one : inputs) Keep(f(one));
  const double micros = bench::MicrosSince(start);
  samples.push_back(static_cast<double>(payload) * iterations / micros);  // bytes/µs == MB/s
}

template <class Ours, class Theirs>
void Figure(const char* name, int rounds, int iterations, const std::string& input, std::size_t payload, Ours&& ours,
            Theirs&& theirs) {
  std::vector<double> ourSamples, theirSamples;
  bench::Interleave(
      rounds, [&](std::vector<double>& s) { Round(s, iterations, input, payload, ours); },
      [&](std::vector<double>& s) { Round(s, iterations, input, payload, theirs); }, ourSamples, theirSamples);
  const double o = bench::Median(ourSamples), t = bench::Median(theirSamples);
  bench::PrintRow(
      {name, bench::Format(o, "MB/s"), bench::Format(t, "MB/s"), o / t, {bench::Goal::Kind::kAtLeast, 1.0}, true, ""});
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ParseOptions(
      argc, argv, "Base64Encode/Base64Decode against modp_b64 on 64 KiB and 81 bytes (throughput).", 21, 0);

  const std::string big = RandomBytes(64 * 1024), small = RandomBytes(81);
  const std::string bigText = client::Base64Encode(big), smallText = client::Base64Encode(small);
  if (client::Base64Decode(bigText) != big || modp::b64_decode(bigText.data(), bigText.size()) != big ||
      modp::b64_encode(big) != bigText) {
    std::fprintf(stderr, "Base64 bench: the two codecs disagree; nothing measured\n");
    return 1;
  }

  // Payload bytes are the binary side in both directions, so encode and decode compare alike.
  const int bigIterations = 100, smallIterations = 20000;
  using S = std::string;
  auto release = [](S& s, S result) {
    S().swap(s);
    return result;
  };
  Figure(
      "Base64Encode 64 KiB", options.rounds, bigIterations, big, big.size(),
      [](S& s) { return client::Base64Encode(std::move(s)); }, [&](S& s) { return release(s, modp::b64_encode(s)); });
  Figure(
      "Base64Decode 64 KiB", options.rounds, bigIterations, bigText, big.size(),
      [](S& s) { return client::Base64Decode(std::move(s)); },
      [&](S& s) { return release(s, modp::b64_decode(s.data(), s.size())); });
  Figure(
      "Base64Encode 81 B", options.rounds, smallIterations, small, small.size(),
      [](S& s) { return client::Base64Encode(std::move(s)); }, [&](S& s) { return release(s, modp::b64_encode(s)); });
  Figure(
      "Base64Decode 81 B", options.rounds, smallIterations, smallText, small.size(),
      [](S& s) { return client::Base64Decode(std::move(s)); },
      [&](S& s) { return release(s, modp::b64_decode(s.data(), s.size())); });
  return 0;
}
