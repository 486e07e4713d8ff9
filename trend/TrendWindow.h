// The trend window: the chart of the drawn variables, a table of the texts beside it with
// their last value and when it changed, a choice of the time shown, pause and resume, the
// export of the whole history, and a status bar with the device, the last latency and the
// failures. Rounds come in on the GUI thread; the sampling itself runs on a thread of its own.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTableWidget>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "RoundReader.h"
#include "SampleRing.h"
#include "SampleRound.h"
#include "TrendChart.h"
#include "TrendColumns.h"
#include "TrendSampler.h"

namespace trend {

struct TrendSetup {
  std::vector<const config::VariableDefinition*> variables;  // they must outlive the window
  std::chrono::milliseconds interval{1000};
  std::size_t historySamples = 3600;  // the capacity of the history
  std::string devices;                // the devices read, as the status bar names them
};

class TrendWindow : public QMainWindow {
 public:
  explicit TrendWindow(const TrendSetup& setup, QWidget* parent = nullptr);
  ~TrendWindow() override;  // stops the sampling first

  // Samples on the setup's interval with a reader made by makeReader on the sampler's thread.
  void StartSampling(RoundReaderFactory makeReader);
  void StopSampling();

  // Takes one round into the history and, unless paused, into the view.
  void AddRound(const SampleRound& round);
  // The same for rounds that came in together: the view is drawn once for all of them.
  void AddRounds(const std::vector<SampleRound>& rounds);

  // Writes the whole history in the watch's csv format; false, and why in error, when the
  // file cannot be written.
  bool ExportCsv(const QString& path, QString& error) const;
  // What "Export CSV…" asks for the file with; a file dialog unless a test puts its own.
  void SetPathChooser(std::function<QString()> choose) { m_choosePath = std::move(choose); }

  // The span of time shown; the combo box sets it, the wheel narrows and widens it.
  void ZoomBy(double factor);
  std::int64_t SpanMs() const { return m_spanMs; }
  bool Paused() const { return m_paused; }

  const SampleRing& History() const { return m_history; }
  TrendChart* Chart() const { return m_chart; }
  unsigned long FailedSamples() const { return m_failedSamples; }

  static constexpr std::int64_t kWindowsMs[] = {60'000, 600'000, 3'600'000};

 private:
  struct TextState {
    std::optional<std::string> value;
    std::int64_t changedMs = 0;
  };

  void Take(const SampleRound& round);
  void Show();
  void Deliver(SampleRound round);  // on the sampler's thread
  void DrainPending();
  void Redraw();
  void RefreshTexts();
  void RefreshStatus();
  void OnPause(bool paused);
  void OnExport();
  std::int64_t RightEdgeMs() const;

  std::vector<TrendColumn> m_columns;
  std::chrono::milliseconds m_interval;
  std::string m_devices;
  SampleRing m_history;
  TrendChart* m_chart;
  QTableWidget* m_texts;
  QComboBox* m_window;
  QPushButton* m_pause;
  QPushButton* m_export;
  QLabel* m_status;
  std::function<QString()> m_choosePath;
  std::vector<TextState> m_textStates;  // per text column
  std::int64_t m_spanMs = kWindowsMs[0];
  bool m_paused = false;
  std::int64_t m_pausedAtMs = 0;
  unsigned long m_samples = 0;
  unsigned long m_failedSamples = 0;
  unsigned long m_missed = 0;
  std::chrono::microseconds m_lastLatency{0};
  // Rounds from the sampler not yet taken in. A GUI thread that falls behind takes them in one
  // go and draws once; held back longer than the history reaches, the oldest are dropped, as
  // the history would drop them, so that a stalled window does not grow.
  std::mutex m_pendingMutex;
  std::deque<SampleRound> m_pending;
  bool m_drainPosted = false;
  std::unique_ptr<TrendSampler> m_sampler;
};

}  // namespace trend
