// The trend window on real widgets, fed rounds by hand or by its sampler with a reader of
// the test's own: the lines and their gaps, the steps of a boolean, the table of texts, the
// time window, pause, the wheel, the export and the status bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsTextItem>
#include <QLegendMarker>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <new>
#include <random>
#include <sstream>

#include "CsvRows.h"
#include "TrendTypes.h"
#include "TrendWindow.h"

namespace {

using namespace std::chrono_literals;
using trendtest::Variable;
using variables::ValueKind;

// A fixed start for the rounds made by hand, so the tests can work out each expected time: round 5
// lies at kStartMs + 500.
constexpr std::int64_t kStartMs = 1'790'000'000'000;

class TrendWindowTest : public testing::Test {
 protected:
  TrendWindowTest()
      : m_pressure(Variable("Pressure", trendtest::kDoubleType)),
        m_running(Variable("Running", trendtest::kBoolType, 8)),
        m_recipe(Variable("Recipe", trendtest::kTextType, 16)) {}

  std::unique_ptr<trend::TrendWindow> Open(std::size_t history = 50, std::chrono::milliseconds interval = 100ms) {
    trend::TrendSetup setup;
    setup.variables = {&m_pressure, &m_running, &m_recipe};
    setup.interval = interval;
    setup.historySamples = history;
    setup.devices = "http://127.0.0.1:1/test";
    auto window = std::make_unique<trend::TrendWindow>(setup);
    window->show();
    // Waits until the window is really on the screen, since the chart's layout and width, which
    // some tests measure, depend on it.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
  }

  // Round i, 100 ms after round i - 1; an empty text is a failed read of that variable.
  trend::SampleRound Round(int i, const std::string& pressure, const std::string& running, const std::string& recipe) {
    trend::SampleRound round;
    round.began = std::chrono::system_clock::time_point(std::chrono::milliseconds(kStartMs + 100 * i));
    const auto reading = [](const config::VariableDefinition& variable, ValueKind kind, const std::string& text) {
      trend::VariableReading r;
      r.variable = &variable;
      // 300 microseconds, which the status bar is expected to show as 0.300 ms.
      r.latency = 300us;
      if (text.empty()) {
        r.hr = E_REQUEST_FAILED;
        r.status = "E_REQUEST_FAILED (0x80006000)";
        r.reason = "Couldn't connect to server";
      } else {
        // The result code keeps its default here, and the window takes that as a success.
        r.value = {kind, text};
      }
      return r;
    };
    round.outcomes = {reading(m_pressure, ValueKind::kFloat, pressure),
                      reading(m_running, ValueKind::kBoolean, running), reading(m_recipe, ValueKind::kText, recipe)};
    return round;
  }

  // The widgets are found by their object names, here and in the tests for "texts", "pause",
  // "window" and "export". Renaming one in the window makes findChild return null, which is then
  // dereferenced.
  static QString Status(const trend::TrendWindow& window) { return window.findChild<QLabel*>("status")->text(); }

  // Readings and windows hold pointers to these, so they live in the fixture, which outlasts the
  // locals of a test's body.
  config::VariableDefinition m_pressure, m_running, m_recipe;
};

// Drops the times and keeps the values, for comparing a stretch of line with a plain list.
std::vector<double> Ys(const QList<QPointF>& points) {
  std::vector<double> ys;
  for (const QPointF& p : points) ys.push_back(p.y());
  return ys;
}

TEST_F(TrendWindowTest, LinesWithGapsStepsAndTheTableOfTexts) {
  auto window = Open();
  const char* pressures[] = {"1.5", "2", "2", "", "", "-3.25", "4"};
  const char* runnings[] = {"false", "true", "true", "", "", "false", "false"};
  const char* recipes[] = {"A", "A", "B", "", "", "B", "C"};
  // Rounds 3 and 4 fail for all three variables, which leaves samples 0 to 2 and 5 to 6 as two
  // stretches.
  for (int i = 0; i < 7; ++i) window->AddRound(Round(i, pressures[i], runnings[i], recipes[i]));

  trend::TrendChart* chart = window->Chart();
  ASSERT_EQ(chart->Lines(), 2u);
  const auto pressure = chart->Segments(0);
  ASSERT_EQ(pressure.size(), 2u);  // the failed samples are a gap
  EXPECT_EQ(Ys(pressure[0]), (std::vector<double>{1.5, 2, 2}));
  EXPECT_EQ(Ys(pressure[1]), (std::vector<double>{-3.25, 4}));
  // The second stretch begins at the time of round 5, the first good read after the gap, and not
  // at the failed samples.
  EXPECT_EQ(pressure[1][0].x(), static_cast<double>(kStartMs + 500));

  // A boolean holds its value up to the next sample, then steps.
  const auto running = chart->Segments(1);
  ASSERT_EQ(running.size(), 2u);
  // Each sample after the first adds two points: the old value at the new time, then the new
  // value. Three samples thus give five points, and the last two coincide because true followed
  // true.
  const QList<QPointF> steps = {{double(kStartMs), 0},
                                {double(kStartMs + 100), 0},
                                {double(kStartMs + 100), 1},
                                {double(kStartMs + 200), 1},
                                {double(kStartMs + 200), 1}};
  EXPECT_EQ(running[0], steps);

  // The legend names each line once, however many stretches it has.
  const auto legend = [&] {
    QStringList names;
    // Only the visible markers count, as a line drawn in several stretches can have more markers
    // than names to show.
    for (QLegendMarker* marker : chart->chart()->legend()->markers())
      if (marker->isVisible()) names << marker->label();
    return names;
  };
  // The legend's items show once the chart has laid them out.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !legend().isEmpty(); }, 2000));
  EXPECT_EQ(legend(), (QStringList{"Pressure", "Running"}));

  const auto* texts = window->findChild<QTableWidget*>("texts");
  ASSERT_EQ(texts->rowCount(), 1);
  EXPECT_EQ(texts->item(0, 0)->text(), "Recipe");
  EXPECT_EQ(texts->item(0, 1)->text(), "C");
  // C first came in round 6, hence the 600 ms.
  EXPECT_EQ(texts->item(0, 2)->text(), QDateTime::fromMSecsSinceEpoch(kStartMs + 600).toString("HH:mm:ss.zzz"));

  const QString status = Status(*window);
  EXPECT_TRUE(status.contains("Device http://127.0.0.1:1/test")) << status.toStdString();
  // A round counts as one sample however many variables it reads: two rounds failed here, though
  // they held six failed readings.
  EXPECT_TRUE(status.contains("2 failed of 7 samples")) << status.toStdString();
  EXPECT_TRUE(status.contains("last latency 0.300 ms")) << status.toStdString();
  EXPECT_EQ(window->FailedSamples(), 2u);
}

TEST_F(TrendWindowTest, TheTableSaysWhenATextChangedNotWhenItWasLastRead) {
  auto window = Open();
  window->AddRound(Round(0, "1", "true", "Mix"));
  window->AddRound(Round(1, "1", "true", "Mix"));
  window->AddRound(Round(2, "1", "true", ""));
  const auto* texts = window->findChild<QTableWidget*>("texts");
  EXPECT_EQ(texts->item(0, 1)->text(), "Mix");
  // Round 1 repeats the text and round 2 fails; neither may move the time away from round 0, nor
  // may the failure clear the text.
  EXPECT_EQ(texts->item(0, 2)->text(), QDateTime::fromMSecsSinceEpoch(kStartMs).toString("HH:mm:ss.zzz"));
}

TEST_F(TrendWindowTest, PauseStopsTheViewWhileTheSamplesGoOn) {
  auto window = Open();
  for (int i = 0; i < 3; ++i) window->AddRound(Round(i, std::to_string(i), "true", "A"));
  auto* pause = window->findChild<QPushButton*>("pause");
  QTest::mouseClick(pause, Qt::LeftButton);
  EXPECT_TRUE(window->Paused());
  EXPECT_EQ(pause->text(), "Resume");
  // Copies of what is on show at the moment of the pause, to be compared after more rounds have
  // come in.
  const auto shown = window->Chart()->Segments(0);
  const QDateTime shownTo = window->Chart()->TimeAxis()->max();

  // The recipe turns to B in round 3 and its read fails in round 5, so the paused table must still
  // say A and the resumed one B.
  for (int i = 3; i < 6; ++i) window->AddRound(Round(i, std::to_string(i), "true", i == 5 ? "" : "B"));
  EXPECT_EQ(window->Chart()->Segments(0), shown);
  EXPECT_EQ(window->Chart()->TimeAxis()->max(), shownTo);
  EXPECT_EQ(window->findChild<QTableWidget*>("texts")->item(0, 1)->text(), "A");
  EXPECT_EQ(window->History().Size(), 6u);
  // The counts go on during the pause. One failed variable is enough to make its whole sample a
  // failed one.
  EXPECT_TRUE(Status(*window).contains("1 failed of 6 samples · 0 missed slots · paused"))
      << Status(*window).toStdString();

  QTest::mouseClick(pause, Qt::LeftButton);
  EXPECT_FALSE(window->Paused());
  EXPECT_EQ(pause->text(), "Pause");
  ASSERT_EQ(window->Chart()->Segments(0).size(), 1u);
  // Resuming draws what was sampled during the pause too: the line runs through all six values
  // without a gap.
  EXPECT_EQ(Ys(window->Chart()->Segments(0)[0]), (std::vector<double>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(window->findChild<QTableWidget*>("texts")->item(0, 1)->text(), "B");
  EXPECT_FALSE(Status(*window).contains("paused"));
}

// The time axis is drawn with its labels: the chart leaves it out when the axis's format is set
// at the wrong moment, and the lines then float without a time.
TEST_F(TrendWindowTest, TheTimeAxisShowsItsLabels) {
  auto window = Open();
  window->AddRound(Round(0, "1", "true", "A"));
  // Anchored at both ends, so that only a bare time such as 12:34:56 counts as a label of the
  // axis.
  const QRegularExpression time("^\\d\\d:\\d\\d:\\d\\d$");
  const auto labels = [&] {
    int count = 0;
    for (QGraphicsItem* item : window->Chart()->scene()->items()) {
      const auto* text = dynamic_cast<QGraphicsTextItem*>(item);
      if (text && text->isVisible() && time.match(text->toPlainText()).hasMatch()) ++count;
    }
    return count;
  };
  // The labels appear with a later layout of the chart, so they are polled for while the event
  // loop runs.
  EXPECT_TRUE(QTest::qWaitFor([&] { return labels() >= 3; }, 2000)) << labels();
}

TEST_F(TrendWindowTest, TheComboChoosesTheWindowAndTheWheelZooms) {
  // 100,000 samples of 100 ms reach back 10,000,000 ms. That is more than the 1 h window needs, so
  // the choices below are not cut short by the history.
  auto window = Open(100'000);
  window->AddRound(Round(0, "1", "true", "A"));
  trend::TrendChart* chart = window->Chart();
  const auto shownMs = [&] { return chart->TimeAxis()->min().msecsTo(chart->TimeAxis()->max()); };
  EXPECT_EQ(shownMs(), 60'000);
  // The view ends at the newest sample, not at the time of the clock.
  EXPECT_EQ(chart->TimeAxis()->max().toMSecsSinceEpoch(), kStartMs);

  auto* combo = window->findChild<QComboBox*>("window");
  ASSERT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->itemText(0), "1 min");
  EXPECT_EQ(combo->itemText(1), "10 min");
  EXPECT_EQ(combo->itemText(2), "1 h");
  combo->setCurrentIndex(1);
  EXPECT_EQ(shownMs(), 600'000);
  combo->setCurrentIndex(2);
  EXPECT_EQ(shownMs(), 3'600'000);

  // Sends a wheel event to the middle of the viewport, which is where a graphics view receives its
  // mouse input. A delta of 120 is one notch of a common wheel; positive zooms in.
  const auto wheel = [&](int delta) {
    const QPointF at(chart->viewport()->width() / 2.0, chart->viewport()->height() / 2.0);
    QWheelEvent event(at, chart->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart->viewport(), &event);
  };
  wheel(120);
  // One notch in shows 0.8 of the span: 3,600,000 * 0.8 is 2,880,000. One notch out divides by 0.8
  // and so restores it exactly.
  EXPECT_EQ(shownMs(), 2'880'000);
  wheel(-120);
  EXPECT_EQ(shownMs(), 3'600'000);
  // Out no further than the history reaches (100,000 samples of 100 ms), in no closer than a second.
  for (int i = 0; i < 40; ++i) wheel(-240);
  EXPECT_EQ(shownMs(), 10'000'000);
  // Far more turns than needed: from 10,000,000 ms at 0.8 a notch, 42 notches would already pass
  // the one second.
  for (int i = 0; i < 80; ++i) wheel(240);
  EXPECT_EQ(shownMs(), 1'000);
  // Zooming moves the left end alone; the right one stays at the newest sample.
  EXPECT_EQ(chart->TimeAxis()->max().toMSecsSinceEpoch(), kStartMs);
}

TEST_F(TrendWindowTest, ExportWritesTheRowsTheSeriesHolds) {
  auto window = Open();
  for (int i = 0; i < 8; ++i)
    window->AddRound(
        Round(i, i == 4 ? "" : std::to_string(i * 1.25), i % 2 ? "true" : "false", "R" + std::to_string(i)));
  QTemporaryDir dir;
  const QString path = dir.filePath("history.csv");
  // Takes the place of asking the user for a path, so it has to be set before the click.
  window->SetPathChooser([&] { return path; });
  QTest::mouseClick(window->findChild<QPushButton*>("export"), Qt::LeftButton);

  std::ifstream in(path.toStdString());
  std::stringstream text;
  text << in.rdbuf();
  const auto rows = trendtest::ParseCsv(text.str());
  ASSERT_EQ(rows.size(), 1 + window->History().Size());
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{"time", "Pressure", "Running", "Recipe", "latency_ms", "status", "reason"}));
  std::vector<double> exported;
  // The failed read of round 4 leaves an empty field, which std::stod would throw on.
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (!rows[i][1].empty()) exported.push_back(std::stod(rows[i][1]));
  std::vector<double> drawn;
  // The gap splits the line into two stretches; put together they hold the same seven values as
  // the file.
  for (const auto& segment : window->Chart()->Segments(0))
    for (double y : Ys(segment)) drawn.push_back(y);
  EXPECT_EQ(exported, drawn);
  // Row 0 is the header, so round 4 is in row 5. The status and the reason name the variable, as a
  // row covers all three.
  EXPECT_EQ(rows[5][5], "Pressure: E_REQUEST_FAILED (0x80006000)");
  EXPECT_EQ(rows[5][6], "Pressure: Couldn't connect to server");
  EXPECT_EQ(rows[8][3], "R7");
}

TEST_F(TrendWindowTest, AFileThatCannotBeWrittenIsAnErrorNotASilentExport) {
  auto window = Open();
  window->AddRound(Round(0, "1", "true", "A"));
  QString error;
  // The folder does not exist, so the file cannot be opened; the export must return false and name
  // the path in its error.
  EXPECT_FALSE(window->ExportCsv("/nonexistent-folder/history.csv", error));
  EXPECT_TRUE(error.contains("/nonexistent-folder/history.csv")) << error.toStdString();
}

TEST_F(TrendWindowTest, TheHistoryHoldsItsSizeAfterThreeTimesItsCapacity) {
  auto window = Open(40);
  for (int i = 0; i < 120; ++i) window->AddRound(Round(i, std::to_string(i), "true", "A"));
  EXPECT_EQ(window->History().Size(), 40u);
  // Index 0 is the oldest sample held: of 120 rounds the last 40 stay, which begin with round 80.
  EXPECT_EQ(window->History().TimeMs(0), kStartMs + 100 * 80);
  ASSERT_EQ(window->Chart()->Segments(0).size(), 1u);
  EXPECT_EQ(window->Chart()->Segments(0)[0].size(), 40);
}

// An hour of samples at 100 ms in the 1 h window is cut down to the chart's width, and the
// line still reaches the lowest and the highest value of the hour.
TEST_F(TrendWindowTest, ADenseHourIsDrawnAtThePixelWidth) {
  auto window = Open(36'000);
  // Paused while the hour is added, so the chart is not redrawn for each of the 36,000 rounds; the
  // second click draws them once.
  QTest::mouseClick(window->findChild<QPushButton*>("pause"), Qt::LeftButton);
  window->findChild<QComboBox*>("window")->setCurrentIndex(2);
  // A fixed seed makes the walk repeat from run to run with the same standard library. The
  // extremes are tracked alongside it, so no expected value depends on the sequence.
  std::mt19937 random(3);
  std::normal_distribution<double> step(0, 1);
  double y = 0;
  double low = 0;
  double high = 0;
  for (int i = 0; i < 36'000; ++i) {
    y += step(random);
    low = std::min(low, y);
    high = std::max(high, y);
    window->AddRound(Round(i, std::to_string(y), "true", "A"));
  }
  QTest::mouseClick(window->findChild<QPushButton*>("pause"), Qt::LeftButton);
  const auto segments = window->Chart()->Segments(0);
  ASSERT_EQ(segments.size(), 1u);
  // The line may have two points for each pixel, enough for a lowest and a highest value, plus
  // some room: a plot 800 wide allows 2 * 808 = 1616 points out of 36,000.
  const auto width = static_cast<qsizetype>(window->Chart()->chart()->plotArea().width());
  EXPECT_GT(width, 100);
  // The axis labels of the new range may narrow the plot area after the points were cut.
  EXPECT_LE(segments[0].size(), 2 * (width + 8));
  const std::vector<double> ys = Ys(segments[0]);
  // The samples were printed with six decimals.
  EXPECT_NEAR(*std::min_element(ys.begin(), ys.end()), low, 1e-6);
  EXPECT_NEAR(*std::max_element(ys.begin(), ys.end()), high, 1e-6);
}

// Gives the number of the round as the value of each variable that is not a boolean, so a test can
// tell from the line which rounds arrived. The hook, if there is one, runs on the sampler's thread
// before the readings are made.
class CountingReader : public trend::RoundReader {
 public:
  explicit CountingReader(std::vector<const config::VariableDefinition*> variables,
                          std::function<void(int)> read = nullptr)
      : m_variables(std::move(variables)), m_read(std::move(read)) {}
  std::vector<trend::VariableReading> ReadRound() override {
    ++m_round;
    // The hook is optional, and calling an empty std::function would throw.
    if (m_read) m_read(m_round);
    std::vector<trend::VariableReading> readings;
    for (const config::VariableDefinition* variable : m_variables) {
      trend::VariableReading r;
      r.variable = variable;
      r.value = {variable->type->kind, variable->type->kind == ValueKind::kBoolean ? "true" : std::to_string(m_round)};
      readings.push_back(r);
    }
    return readings;
  }

 private:
  std::vector<const config::VariableDefinition*> m_variables;
  std::function<void(int)> m_read;
  int m_round = 0;
};

TEST_F(TrendWindowTest, TheSamplerFeedsTheWindowFromItsThread) {
  auto window = Open();
  window->StartSampling([this] {
    return std::make_unique<CountingReader>(
        std::vector<const config::VariableDefinition*>{&m_pressure, &m_running, &m_recipe});
  });
  // The rounds reach the window through its event loop, which qWaitFor keeps running; a blocking
  // wait here would never see the history grow.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->History().Size() >= 4; }, 5000));
  window->StopSampling();
  QTest::qWait(20);  // rounds already posted arrive; then no more
  const std::size_t held = window->History().Size();
  // More than two intervals of 100 ms, so a sampler still running would show.
  QTest::qWait(250);
  EXPECT_EQ(window->History().Size(), held);
  const auto segments = window->Chart()->Segments(0);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].size(), static_cast<qsizetype>(held));
  // The reader counts from 1, so the line starting at 1 shows that the first round was not lost.
  EXPECT_EQ(segments[0][0].y(), 1);
}

// A reader that cannot be made leaves failed samples, each a gap, and the sampler going on.
TEST_F(TrendWindowTest, AReaderThatThrowsShowsFailedSamples) {
  auto window = Open();
  window->StartSampling([]() -> std::unique_ptr<trend::RoundReader> { throw std::bad_alloc(); });
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->History().Size() >= 2; }, 5000));
  window->StopSampling();
  const QRegularExpressionMatch counts = QRegularExpression("(\\d+) failed of (\\d+) samples").match(Status(*window));
  ASSERT_TRUE(counts.hasMatch()) << Status(*window).toStdString();
  EXPECT_GE(counts.captured(2).toInt(), 2);
  // Both counts are equal when each sample failed. The number itself is left open, as it depends
  // on how many rounds came in before the stop.
  EXPECT_EQ(counts.captured(1), counts.captured(2));
}

}  // namespace

namespace {

// A GUI thread that falls behind the sampler takes what came meanwhile in one go; held back
// longer than the history reaches, it keeps the newest rounds, as the history would.
TEST_F(TrendWindowTest, AWindowThatFellBehindTakesTheNewestRounds) {
  // Five samples at 10 ms reach back 50 ms, so the window falls behind its history soon after the
  // GUI thread stops taking rounds.
  auto window = Open(5, 10ms);
  std::mutex mutex;
  std::condition_variable read;
  int rounds = 0;
  window->StartSampling([&] {
    return std::make_unique<CountingReader>(
        std::vector<const config::VariableDefinition*>{&m_pressure, &m_running, &m_recipe}, [&](int round) {
          std::lock_guard lock(mutex);
          rounds = round;
          read.notify_all();
        });
  });
  {
    // The GUI thread takes nothing in while it waits here.
    std::unique_lock lock(mutex);
    // Waiting on the condition variable does not run the event loop, so the rounds pile up. Sixty
    // of them are twelve times what the history holds.
    ASSERT_TRUE(read.wait_for(lock, 10s, [&] { return rounds >= 60; }));
  }
  window->StopSampling();
  // Read without the lock, which relies on StopSampling having ended the reader's thread.
  const int last = rounds;
  // The size is tested first, so that at(0) is not called on a chart without a line. If the last
  // round was 60, the history ends up with 56 to 60.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return window->History().Size() == 5 && Ys(window->Chart()->Segments(0).at(0)).back() == last; }, 5000));
  EXPECT_EQ(
      Ys(window->Chart()->Segments(0).at(0)),
      (std::vector<double>{double(last - 4), double(last - 3), double(last - 2), double(last - 1), double(last)}));
  // Every round read is in the status bar: taken in as a sample, or dropped and counted as a
  // missed slot.
  const QRegularExpressionMatch counts =
      QRegularExpression("(\\d+) failed of (\\d+) samples · (\\d+) missed slots").match(Status(*window));
  ASSERT_TRUE(counts.hasMatch()) << Status(*window).toStdString();
  EXPECT_EQ(counts.captured(1).toInt(), 0);
  // At least, not exactly: the sampler may have missed slots of its own, and those are in the same
  // count without having been read.
  EXPECT_GE(counts.captured(2).toInt() + counts.captured(3).toInt(), last);
}

}  // namespace
