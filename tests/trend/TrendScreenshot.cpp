// Makes the README's picture of the trend window from the real widgets: starts quendal-device,
// writes moving values into four variables from a thread of its own, as another client would,
// lets the window sample them for a while and saves what it shows.
//
//   scripts/trend-screenshot.sh          (runs this under xvfb-run into docs/trend.png)
#include <QApplication>
#include <QPixmap>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "DeviceProcess.h"
#include "PlantRoundReader.h"
#include "QuendalSettings.h"
#include "SyncClient.h"
#include "TrendWindow.h"
#include "VariableType.h"

namespace {

using namespace std::chrono_literals;

// A length of 0 stands for the type's own fixed length; Recipe, a string, is given 24 instead. The
// type's name must be one that FindType knows, since Put dereferences the pointer.
config::VariableDefinition Variable(const char* name, const char* type, std::uint32_t offset,
                                    std::uint32_t length = 0) {
  config::VariableDefinition variable;
  variable.name = name;
  variable.offset = offset;
  variable.type = variables::FindType(type);
  variable.length = length ? length : variable.type->fixedLength;
  variable.source = "screenshot";
  return variable;
}

// The text is encoded by the variable's type and length and written to its address. Port and group
// are the definition's defaults, as Variable() sets neither.
void Put(client::CSyncClient& writer, const config::VariableDefinition& variable, const std::string& text) {
  const std::vector<std::uint8_t> bytes = variables::EncodeValue(*variable.type, variable.length, text);
  writer.Write(kQuendalNetId, variable.port, variable.group, variable.offset, static_cast<ULONG>(bytes.size()),
               bytes.data());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 2;
  }
  QApplication application(argc, argv);
  testsupport::DeviceProcess device({"--quiet"});

  config::Settings settings;
  config::RunSettings bench;
  bench.endpoint = device.EndpointUrl();
  bench.netId = kQuendalNetId;
  bench.namespaceBase = kQuendalNamespaceBase;
  settings.devices = {bench};
  settings.variables = {Variable("Press.Force", "f32", 100), Variable("Oven.Temp", "f64", 200),
                        Variable("Line.Run", "bool8", 300), Variable("Recipe", "string", 400, 24)};
  std::vector<const config::VariableDefinition*> list;
  // The list points into settings.variables, so that vector must not grow or move from here on,
  // and settings must outlive the window's sampling.
  for (const auto& variable : settings.variables) list.push_back(&variable);

  constexpr auto kRun = 24s;
  // Atomic because the main thread clears it while the writer's loop reads it.
  std::atomic<bool> writing = true;
  std::thread writer([&] {
    client::CSyncClient client;
    client.Connect(device.EndpointUrl().c_str());
    const auto start = std::chrono::steady_clock::now();
    const char* recipes[] = {"PET-0.5L", "PET-1.5L", "HDPE-2L"};
    for (int tick = 0; writing; ++tick) {
      const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      char text[32];
      // The force swings around 42 by at most 28 + 4, so it stays between 10 and 74.
      std::snprintf(text, sizeof text, "%.2f", 42 + 28 * std::sin(t * 0.9) + 4 * std::sin(t * 5.3));
      Put(client, settings.variables[0], text);
      std::snprintf(text, sizeof text, "%.3f", 61 + 0.9 * t + 1.5 * std::sin(t * 2.1));
      Put(client, settings.variables[1], text);
      Put(client, settings.variables[2], std::fmod(t, 7.0) < 4.5 ? "true" : "false");
      // The recipe moves on every 9 s, so a run of 24 s shows all three: changes come at 9 s and
      // 18 s.
      Put(client, settings.variables[3], recipes[static_cast<int>(t / 9) % 3]);
      // Shorter than the 100 ms between samples, so consecutive samples normally find new values.
      std::this_thread::sleep_for(40ms);
    }
  });

  trend::TrendSetup setup;
  setup.variables = list;
  setup.interval = 100ms;
  setup.historySamples = 36'000;
  setup.devices = device.EndpointUrl();
  trend::TrendWindow window(setup);
  window.resize(1000, 520);
  window.show();
  // The factory and the reader run on the sampler's thread and use settings and list by reference;
  // StopSampling comes before either goes out of scope.
  window.StartSampling([&]() -> std::unique_ptr<trend::RoundReader> {
    return std::make_unique<trend::PlantRoundReader>(settings, list, plant::LinkOptions{});
  });
  // The first minute would be mostly empty: the view narrows to the time sampled.
  window.ZoomBy(std::chrono::duration<double>(kRun).count() * 1000.0 / static_cast<double>(window.SpanMs()));
  // qWait keeps the event loop running, so rounds reach the window and it repaints; a plain sleep
  // on this thread would leave the picture empty.
  QTest::qWait(static_cast<int>(std::chrono::milliseconds(kRun).count()));
  const bool saved = window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
  window.StopSampling();
  // The flag has to be cleared before the join, or the writer's loop would never end. A failed
  // save is reported only after it, because destroying a std::thread that is still joinable
  // terminates the program.
  writing = false;
  writer.join();
  if (!saved) std::fprintf(stderr, "cannot write %s\n", argv[1]);
  return saved ? 0 : 1;
}
