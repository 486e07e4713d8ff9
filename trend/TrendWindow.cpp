/*
 * Brings sampled rounds from the sampler's thread to the GUI thread and shows them as a chart, a
 * table of texts and a status line. Deliver queues a round under m_pendingMutex and posts
 * DrainPending, which takes the queue over on the GUI thread. Take then puts each round into the
 * history and the counters, and Show draws once for the batch. A pause holds back the drawing but
 * not the taking in, so the history has no hole after resuming.
 */
#include "TrendWindow.h"

#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QMetaObject>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>
#include <fstream>

#include "HistoryCsv.h"
#include "Milliseconds.h"

namespace trend {
namespace {

// The narrowest view the wheel gives: a few samples at the least.
constexpr std::int64_t kNarrowestMs = 1000;

QString TimeText(std::int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString("HH:mm:ss.zzz"); }

// Keeps the columns' order, which is the order TrendSampler fills in when a whole round fails.
std::vector<const config::VariableDefinition*> VariablesOf(const std::vector<TrendColumn>& columns) {
  std::vector<const config::VariableDefinition*> variables;
  for (const TrendColumn& column : columns) variables.push_back(column.variable);
  return variables;
}

}  // namespace

// The initializers build on m_columns, and m_textStates on m_history, so the order of declaration
// in the class matters. Widgets made here without a parent get one when they are added to the tool
// bar, splitter or status bar, and Qt deletes them with it.
TrendWindow::TrendWindow(const TrendSetup& setup, QWidget* parent)
    : QMainWindow(parent),
      m_columns(MakeColumns(setup.variables)),
      m_interval(setup.interval),
      m_devices(setup.devices),
      m_history(setup.historySamples, KindsOf(m_columns)),
      m_chart(new TrendChart(m_columns)),
      m_texts(new QTableWidget(0, 3)),
      m_window(new QComboBox),
      m_pause(new QPushButton("Pause")),
      m_export(new QPushButton("Export CSV…")),
      m_status(new QLabel),
      m_textStates(m_history.TextColumns()) {
  QStringList names;
  for (const TrendColumn& column : m_columns) names << QString::fromStdString(column.variable->name);
  setWindowTitle(QString("%1 — quendal-trend").arg(names.join(", ")));

  auto* tools = addToolBar("Trend");
  tools->setMovable(false);
  tools->addWidget(new QLabel("Window "));
  m_window->setObjectName("window");
  m_window->addItem("1 min", QVariant::fromValue<qlonglong>(kWindowsMs[0]));
  m_window->addItem("10 min", QVariant::fromValue<qlonglong>(kWindowsMs[1]));
  m_window->addItem("1 h", QVariant::fromValue<qlonglong>(kWindowsMs[2]));
  tools->addWidget(m_window);
  m_pause->setObjectName("pause");
  m_pause->setCheckable(true);
  tools->addWidget(m_pause);
  m_export->setObjectName("export");
  tools->addWidget(m_export);

  m_texts->setObjectName("texts");
  m_texts->setHorizontalHeaderLabels({"Variable", "Value", "Changed"});
  m_texts->verticalHeader()->hide();
  m_texts->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_texts->horizontalHeader()->setStretchLastSection(true);
  // Rows follow the order of the columns that are not plotted; RefreshTexts pairs row n with
  // m_textStates[n] and relies on that.
  for (const TrendColumn& column : m_columns) {
    if (column.plotted) continue;
    const int row = m_texts->rowCount();
    m_texts->insertRow(row);
    m_texts->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(column.variable->name)));
    m_texts->setItem(row, 1, new QTableWidgetItem);
    m_texts->setItem(row, 2, new QTableWidgetItem);
  }
  m_texts->resizeColumnsToContents();

  auto* split = new QSplitter;
  split->addWidget(m_chart);
  split->addWidget(m_texts);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 0);
  split->setSizes({680, 280});
  m_chart->setVisible(m_chart->Lines() > 0);
  m_texts->setVisible(m_texts->rowCount() > 0);
  setCentralWidget(split);

  m_status->setObjectName("status");
  statusBar()->addWidget(m_status, 1);

  // Connected after the items are in: adding the first one selects it, which would already call
  // Redraw during the set-up.
  connect(m_window, &QComboBox::currentIndexChanged, this, [this](int index) {
    m_spanMs = m_window->itemData(index).toLongLong();
    Redraw();
  });
  connect(m_pause, &QPushButton::toggled, this, [this](bool paused) { OnPause(paused); });
  connect(m_export, &QPushButton::clicked, this, [this] { OnExport(); });
  m_chart->SetZoomHandler([this](double factor) { ZoomBy(factor); });
  m_choosePath = [this] {
    return QFileDialog::getSaveFileName(this, "Export CSV", "trend.csv", "CSV files (*.csv);;All files (*)");
  };
  resize(960, 540);
  RefreshStatus();
  Redraw();
}

// The sampler's callback uses this window, so its thread is joined before any member goes.
TrendWindow::~TrendWindow() { StopSampling(); }

void TrendWindow::StartSampling(RoundReaderFactory makeReader) {
  // Without this the new sampler's thread would start before the assignment destroyed the old one,
  // and both would deliver for a while.
  StopSampling();
  m_sampler = std::make_unique<TrendSampler>(
      std::move(makeReader), m_interval, [this](SampleRound round) { Deliver(std::move(round)); },
      VariablesOf(m_columns));
}

void TrendWindow::Deliver(SampleRound round) {
  bool post = false;
  {
    std::lock_guard lock(m_pendingMutex);
    m_pending.push_back(std::move(round));
    if (m_pending.size() > m_history.Capacity()) {
      // A dropped round's slot went unshown as surely as one passed over: the next round counts
      // it as missed, so that the status bar does not under-report.
      const unsigned long dropped = m_pending.front().missed + 1;
      m_pending.pop_front();
      // If the dropped round had missed 2 and the next one 1, the next now carries 1 + 2 + 1 = 4,
      // so the count survives several drops in a row.
      m_pending.front().missed += dropped;
    }
    // One posted drain is enough: rounds that arrive before it runs join the queue it will take,
    // and no events pile up behind a busy GUI thread.
    post = !m_drainPosted;
    m_drainPosted = true;
  }
  // Once the window is gone, Qt drops the call.
  if (post)
    QMetaObject::invokeMethod(
        this, [this] { DrainPending(); }, Qt::QueuedConnection);
}

void TrendWindow::DrainPending() {
  std::deque<SampleRound> rounds;
  {
    std::lock_guard lock(m_pendingMutex);
    // The swap keeps the lock short, so drawing does not hold up the sampler. The flag is cleared
    // under the same lock, so a round queued afterwards posts a new drain.
    rounds.swap(m_pending);
    m_drainPosted = false;
  }
  for (const SampleRound& round : rounds) Take(round);
  if (!rounds.empty()) Show();
}

// Destroying the sampler waits for the round in progress. Deliver only queues and posts, never
// waiting for the GUI thread, so this join cannot deadlock on it. Rounds already queued are still
// taken in by the posted drain.
void TrendWindow::StopSampling() { m_sampler.reset(); }

void TrendWindow::AddRound(const SampleRound& round) {
  Take(round);
  Show();
}

void TrendWindow::AddRounds(const std::vector<SampleRound>& rounds) {
  for (const SampleRound& round : rounds) Take(round);
  if (!rounds.empty()) Show();
}

void TrendWindow::Take(const SampleRound& round) {
  const Sample sample = ToSample(round, m_columns);
  m_history.Push(sample);
  ++m_samples;
  if (!sample.status.empty()) ++m_failedSamples;
  m_missed += round.missed;
  m_lastLatency = std::chrono::microseconds(sample.latencyUs);
  for (std::size_t i = 0; i < m_textStates.size(); ++i) {
    // A text that was not read keeps its last value and time. A repeated value keeps its time too:
    // "A" at 1000, "A" at 2000 and "B" at 3000 give changedMs 1000, 1000 and 3000.
    if (!sample.textRead[i]) continue;
    TextState& state = m_textStates[i];
    if (state.value != sample.texts[i]) {
      state.value = sample.texts[i];
      state.changedMs = sample.timeMs;
    }
  }
}

void TrendWindow::Show() {
  RefreshStatus();
  // The status line above goes on counting during a pause; the table and the chart stand still.
  if (m_paused) return;
  RefreshTexts();
  Redraw();
}

std::int64_t TrendWindow::RightEdgeMs() const {
  if (m_paused) return m_pausedAtMs;
  if (m_history.Size() > 0) return m_history.TimeMs(m_history.Size() - 1);
  return QDateTime::currentMSecsSinceEpoch();
}

void TrendWindow::Redraw() { m_chart->Redraw(m_history, RightEdgeMs(), m_spanMs); }

void TrendWindow::RefreshTexts() {
  int row = 0;
  for (const TextState& state : m_textStates) {
    if (state.value) {
      m_texts->item(row, 1)->setText(QString::fromStdString(*state.value));
      m_texts->item(row, 2)->setText(TimeText(state.changedMs));
    }
    ++row;
  }
  m_texts->resizeColumnsToContents();
}

void TrendWindow::RefreshStatus() {
  QString text = QString("Device %1 · last latency %2 ms · %3 failed of %4 samples · %5 missed slots")
                     .arg(QString::fromStdString(m_devices))
                     .arg(QString::fromStdString(cli::Milliseconds(m_lastLatency)))
                     .arg(m_failedSamples)
                     .arg(m_samples)
                     .arg(m_missed);
  if (m_paused) text += " · paused";
  m_status->setText(text);
}

void TrendWindow::OnPause(bool paused) {
  // Has to come before m_paused changes. When pausing, RightEdgeMs still gives the live edge; when
  // resuming, it gives back m_pausedAtMs itself and nothing changes.
  m_pausedAtMs = RightEdgeMs();
  m_paused = paused;
  m_pause->setText(paused ? "Resume" : "Pause");
  RefreshStatus();
  if (!paused) {
    RefreshTexts();
    Redraw();
  }
}

void TrendWindow::ZoomBy(double factor) {
  // With the default setup this is 3600 samples × 1000 ms = 3,600,000 ms, one hour. A short
  // history, say 10 samples × 50 ms = 500 ms, would put the upper bound below kNarrowestMs, which
  // std::clamp does not allow; the floor of one minute prevents that.
  const auto historyMs = static_cast<std::int64_t>(m_history.Capacity()) * m_interval.count();
  const std::int64_t widest = std::max(kWindowsMs[0], historyMs);
  m_spanMs = std::clamp(static_cast<std::int64_t>(static_cast<double>(m_spanMs) * factor), kNarrowestMs, widest);
  Redraw();
}

bool TrendWindow::ExportCsv(const QString& path, QString& error) const {
  // Opening empties an existing file, so its old content is gone even when the writing fails
  // later.
  std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
  if (out) WriteHistoryCsv(m_history, m_columns, out);
  // Closed before the test because the last buffered bytes are written here: a full disk then
  // shows in the stream's state instead of going unnoticed in the destructor.
  out.close();
  if (out) return true;
  error = QString("cannot write %1").arg(path);
  return false;
}

void TrendWindow::OnExport() {
  const QString path = m_choosePath();
  // A cancelled dialog gives an empty path.
  if (path.isEmpty()) return;
  QString error;
  if (ExportCsv(path, error)) {
    statusBar()->showMessage(QString("Exported %1 samples to %2").arg(m_history.Size()).arg(path), 5000);
  } else {
    QMessageBox::warning(this, "Export CSV", error);
  }
}

}  // namespace trend
