// The trend window with 20 variables sampled every 100 ms for an hour: 72,000 samples fed
// without sleeping (the view paused, as a window that is not looked at), then
//  - the memory the window holds over a bare one (the same window with a history of one
//    sample), against the raw sample data: a time and 20 doubles a sample;
//  - one redraw at the 1 h window (decimated to the chart's width, then painted), against the
//    frame budget of 16 ms, and against the same chart drawn with every sample (no goal).
#include <malloc.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLineSeries>
#include <QPixmap>
#include <QPushButton>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Harness.h"
#include "TrendWindow.h"

namespace {

constexpr int kVariables = 20;
constexpr int kSamples = 72'000;  // an hour at 100 ms
constexpr double kFrameBudgetUs = 16'000;

const variables::TypeInfo kDouble{"f64", variables::ValueKind::kFloat, 8, 0, ""};

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;  // small blocks and the large ones malloc maps on its own
}

struct Plant {
  std::vector<config::VariableDefinition> variables;
  std::vector<const config::VariableDefinition*> list;
  Plant() {
    for (int i = 0; i < kVariables; ++i) {
      config::VariableDefinition variable;
      variable.name = "Press" + std::to_string(i + 1) + ".Force";
      variable.offset = static_cast<std::uint32_t>(8 * i);
      variable.length = 8;
      variable.type = &kDouble;
      variables.push_back(variable);
    }
    for (const auto& variable : variables) list.push_back(&variable);
  }
};

std::unique_ptr<trend::TrendWindow> Open(const Plant& plant, std::size_t history) {
  trend::TrendSetup setup;
  setup.variables = plant.list;
  setup.interval = std::chrono::milliseconds(100);
  setup.historySamples = history;
  setup.devices = "http://127.0.0.1:8801/bench";
  auto window = std::make_unique<trend::TrendWindow>(setup);
  window->resize(1280, 720);
  window->show();
  QApplication::processEvents();
  return window;
}

// Random walks, as the values of a plant move; every variable its own.
void Feed(trend::TrendWindow& window, const Plant& plant, std::vector<std::vector<QPointF>>& all) {
  std::mt19937 random(11);
  std::normal_distribution<double> step(0, 1);
  std::vector<double> values(kVariables, 0);
  const auto start = std::chrono::system_clock::now() - std::chrono::hours(1);
  trend::SampleRound round;
  round.outcomes.resize(kVariables);
  for (int i = 0; i < kVariables; ++i) {
    round.outcomes[i].variable = plant.list[i];
    round.outcomes[i].latency = std::chrono::microseconds(400);
    round.outcomes[i].value.kind = variables::ValueKind::kFloat;
  }
  char text[32];
  for (int s = 0; s < kSamples; ++s) {
    round.began = start + std::chrono::milliseconds(100 * s);
    const double x = static_cast<double>(
        std::chrono::duration_cast<std::chrono::milliseconds>(round.began.time_since_epoch()).count());
    for (int i = 0; i < kVariables; ++i) {
      values[i] += step(random);
      std::snprintf(text, sizeof text, "%.17g", values[i]);
      round.outcomes[i].value.text = text;
      all[i].push_back(QPointF(x, std::strtod(text, nullptr)));
    }
    window.AddRound(round);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ParseOptions(
      argc, argv,
      "The trend window, 20 variables at 100 ms for an hour (72,000 samples fed without sleeping): the memory\n"
      "it holds over a bare window against the raw sample data, and one redraw at the 1 h window against\n"
      "16 ms and against the same chart drawn with every sample.",
      30, 0);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  const Plant plant;

  // The bare window first, so that what Qt sets up once (fonts, styles) is not counted as history.
  std::size_t bareBytes = 0;
  {
    const std::size_t before = HeapInUse();
    auto bare = Open(plant, 1);
    bare->ZoomBy(1.0);
    bareBytes = HeapInUse() - before;
  }
  // The copy of the points the baseline draws from is the bench's, not the window's: taken first.
  std::vector<std::vector<QPointF>> all(kVariables);
  for (auto& points : all) points.reserve(kSamples);
  const std::size_t before = HeapInUse();
  auto window = Open(plant, kSamples);
  auto* pause = window->findChild<QPushButton*>("pause");
  pause->setChecked(true);
  window->findChild<QComboBox*>("window")->setCurrentIndex(2);
  Feed(*window, plant, all);
  pause->setChecked(false);  // one redraw of the whole hour
  QApplication::processEvents();
  const std::size_t held = HeapInUse() - before;
  const double rawBytes = static_cast<double>(kSamples) * (8.0 + 8.0 * kVariables);
  const double overBare = static_cast<double>(held) - static_cast<double>(bareBytes);
  char note[200];
  std::snprintf(note, sizeof note, "%d samples of %d doubles; the window holds %.1f MiB, a bare one %.1f MiB", kSamples,
                kVariables, static_cast<double>(held) / 1048576.0, static_cast<double>(bareBytes) / 1048576.0);
  bench::PrintRow({"trend window memory over a bare one, 1 h of 20 variables at 100 ms",
                   bench::Format(overBare / 1048576.0, "MiB"),
                   bench::Format(rawBytes / 1048576.0, "MiB"),
                   overBare / rawBytes,
                   {bench::Goal::Kind::kAtMost, 2.0},
                   true,
                   note});

  // The baseline: the same chart with every sample in its series.
  QChartView plain;
  plain.resize(window->Chart()->size());
  plain.chart()->legend()->hide();
  std::vector<QLineSeries*> series;
  for (int i = 0; i < kVariables; ++i) {
    series.push_back(new QLineSeries);
    plain.chart()->addSeries(series.back());
  }
  plain.chart()->createDefaultAxes();
  plain.show();

  std::vector<double> ours, everySample;
  bench::Interleave(
      options.rounds,
      [&](std::vector<double>& samples) {
        const auto start = bench::Clock::now();
        window->ZoomBy(1.0);  // the same view, drawn again from the history
        const QPixmap frame = window->Chart()->grab();
        samples.push_back(bench::MicrosSince(start));
      },
      [&](std::vector<double>& samples) {
        const auto start = bench::Clock::now();
        for (int i = 0; i < kVariables; ++i) series[i]->replace(QList<QPointF>(all[i].begin(), all[i].end()));
        const QPixmap frame = plain.grab();
        samples.push_back(bench::MicrosSince(start));
      },
      ours, everySample);
  const double redraw = bench::Median(ours);
  const double plainRedraw = bench::Median(everySample);
  std::snprintf(note, sizeof note, "median of %d; p99 %.2f ms; %lld points a line on a %d px wide plot", options.rounds,
                bench::Quantile(ours, 0.99) / 1000.0, static_cast<long long>(window->Chart()->Segments(0).at(0).size()),
                static_cast<int>(window->Chart()->chart()->plotArea().width()));
  bench::PrintRow({"trend redraw at the 1 h window, 20 x 72000 samples",
                   bench::Format(redraw / 1000.0, "ms", 2),
                   bench::Format(kFrameBudgetUs / 1000.0, "ms", 2),
                   redraw / kFrameBudgetUs,
                   {bench::Goal::Kind::kAtMost, 1.0},
                   true,
                   note});
  std::snprintf(note, sizeof note, "median of %d each; the baseline draws every sample", options.rounds);
  bench::PrintRowWithoutGoal("trend redraw, decimated against every sample", bench::Format(redraw / 1000.0, "ms", 2),
                             bench::Format(plainRedraw / 1000.0, "ms", 2), redraw / plainRedraw, note);
  return 0;
}
