// The device's SOAP handler without the transport: SoapHandler on the String read the load
// benchmark sends and on a Write of the same 81 bytes, both as our client sends them (captured
// on the wire first), median ns a call. The full reading (HandleWithoutShortcut) against the XML
// parse of the same body alone, with the handler's options: the part of a full reading no check
// can win back; and Handle, which takes the shortcut for these bodies, against the full reading.
#include <cstdint>
#include <cstdio>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "DeviceMemory.h"
#include "DialogReads.h"
#include "Harness.h"
#include "QuendalSettings.h"
#include "SoapHandler.h"
#include "SyncClient.h"
#include "XmlDocumentCheck.h"

namespace {

constexpr int kCallsPerRound = 20000;

// Keeps the compiler from dropping a result it can see is unused.
template <class T>
void Keep(const T& value) {
  asm volatile("" : : "g"(&value) : "memory");
}

bench::CapturedRequest CaptureWrite(std::size_t size) {
  bench::RequestCapture capture;
  {
    client::CSyncClient client;
    const std::string url = "http://127.0.0.1:" + std::to_string(capture.Port()) + "/capture";
    client.Connect(url.c_str());
    std::vector<std::uint8_t> buffer(size);
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>('A' + i % 26);
    // answered a fault
    client.Write(kQuendalNetId, bench::kPort, bench::kIndexGroup, 3, static_cast<ULONG>(buffer.size()), buffer.data());
  }
  for (bench::CapturedRequest& r : capture.Requests())
    if (r.requestLine.rfind("POST ", 0) == 0) return std::move(r);
  throw std::runtime_error("the client sent no POST for a Write");
}

std::string SoapAction(const bench::CapturedRequest& request) {
  for (const auto& [name, value] : request.headers)
    if (name == "SOAPAction") return value;
  return {};
}

// One round: calls calls of f; its sample is the mean ns a call.
template <class F>
void Round(std::vector<double>& samples, F&& f, int calls) {
  const auto start = bench::Clock::now();
  for (int i = 0; i < calls; ++i) f();
  samples.push_back(bench::MicrosSince(start) * 1000.0 / calls);
}

// The answer to request, which must be a success: a benchmark of a fault measures nothing.
void RequireSuccess(const char* name, const device::SoapReply& reply) {
  if (reply.status != 200)
    throw std::runtime_error(std::string(name) + ": the handler answered " + std::to_string(reply.status) + ": " +
                             reply.body);
}

// The medians of ns a call of ours and of baseline, calls calls a round, in alternated rounds.
template <class Ours, class Baseline>
std::pair<double, double> MedianCalls(int rounds, int calls, Ours&& ours, Baseline&& baseline) {
  std::vector<double> oursSamples, baselineSamples;
  bench::Interleave(
      rounds, [&](std::vector<double>& s) { Round(s, ours, calls); },
      [&](std::vector<double>& s) { Round(s, baseline, calls); }, oursSamples, baselineSamples);
  return {bench::Median(oursSamples), bench::Median(baselineSamples)};
}

void FullReadingFigure(const char* name, int rounds, const device::SoapHandler& handler,
                       const bench::CapturedRequest& request) {
  const std::string& body = request.body;
  const std::string action = SoapAction(request);
  RequireSuccess(name, handler.HandleWithoutShortcut(body, action));
  const auto [o, p] = MedianCalls(
      rounds, kCallsPerRound, [&] { Keep(handler.HandleWithoutShortcut(body, action)); },
      [&] {
        pugi::xml_document document;
        Keep(document.load_buffer(body.data(), body.size(), device::kRequestParseOptions, pugi::encoding_utf8));
      });
  char note[96];
  std::snprintf(note, sizeof note, "%d rounds of %d calls; checks, dispatch and answer %.0f ns", rounds, kCallsPerRound,
                o - p);
  bench::PrintRowWithoutGoal(name, bench::Format(o, "ns", 0), bench::Format(p, "ns", 0), o / p, note);
}

void ShortcutFigure(const char* name, int rounds, const device::SoapHandler& handler,
                    const bench::CapturedRequest& request, int calls = kCallsPerRound) {
  const std::string& body = request.body;
  const std::string action = SoapAction(request);
  const device::SoapReply viaShortcut = handler.Handle(body, action);
  RequireSuccess(name, viaShortcut);
  // The figure is only worth citing when both give the one answer.
  if (viaShortcut.body != handler.HandleWithoutShortcut(body, action).body)
    throw std::runtime_error(std::string(name) + ": the shortcut and the full reading answer differently");
  const auto [o, f] = MedianCalls(
      rounds, calls, [&] { Keep(handler.Handle(body, action)); },
      [&] { Keep(handler.HandleWithoutShortcut(body, action)); });
  char note[96];
  std::snprintf(note, sizeof note, "%d rounds of %d calls; baseline the full reading, %.0f ns saved", rounds, calls,
                f - o);
  bench::PrintRowWithoutGoal(name, bench::Format(o, "ns", 0), bench::Format(f, "ns", 0), o / f, note);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ParseOptions(
      argc, argv,
      "SoapHandler on the String read the load benchmark sends and on a Write of 81 bytes, both as the\n"
      "client sends them (median ns a call): the full reading against the XML parse of the same body\n"
      "alone, and Handle, which takes the shortcut for these bodies, against the full reading; the\n"
      "same for a Write of 1 MiB.",
      31, 0);
  try {
    const std::vector<bench::CapturedRequest> reads = bench::CaptureDialogReads();
    const bench::CapturedRequest write = CaptureWrite(81);
    const bench::CapturedRequest largeWrite = CaptureWrite(std::size_t{1} << 20);
    // Room for the large Write at its offset.
    device::MemoryLayout layout;
    layout.blockSize = 2u << 20;
    device::DeviceMemory memory(layout);
    const device::SoapHandler handler(memory, kQuendalNamespaceBase);
    FullReadingFigure("SoapHandler full reading, Read of 81 bytes", options.rounds, handler, reads[2]);
    FullReadingFigure("SoapHandler full reading, Write of 81 bytes", options.rounds, handler, write);
    ShortcutFigure("SoapHandler::Handle shortcut, Read of 81 bytes", options.rounds, handler, reads[2]);
    ShortcutFigure("SoapHandler::Handle shortcut, Write of 81 bytes", options.rounds, handler, write);
    // The base64 text of 1.4 MB: the shortcut must not cost more than the reading it saves.
    ShortcutFigure("SoapHandler::Handle shortcut, Write of 1 MiB", options.rounds, handler, largeWrite, 20);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quendal-bench-handler: %s\n", e.what());
    return 1;
  }
  return 0;
}
