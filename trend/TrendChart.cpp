#include "TrendChart.h"

#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>

#include "Decimation.h"

namespace trend {
namespace {

// Colours that stay apart on a white chart; a line keeps its colour over every stretch.
const QColor kPalette[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                           QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                           QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f), QColor(0xbc, 0xbd, 0x22),
                           QColor(0x17, 0xbe, 0xcf)};

// Below this many samples in view, all lines together, a redraw takes less than starting threads.
constexpr std::size_t kPointsForThreads = 200'000;
constexpr std::size_t kMostThreads = 4;

// A wheel notch (120 eighths of a degree) narrows the view by a fifth.
constexpr double kZoomPerNotch = 0.8;

// Between two samples a boolean keeps its value until the second one.
QList<QPointF> Steps(const QList<QPointF>& points) {
  QList<QPointF> steps;
  steps.reserve(points.size() * 2);
  for (qsizetype i = 0; i < points.size(); ++i) {
    if (i > 0) steps.append(QPointF(points[i].x(), points[i - 1].y()));
    steps.append(points[i]);
  }
  return steps;
}

}  // namespace

TrendChart::TrendChart(const std::vector<TrendColumn>& columns, QWidget* parent)
    : QChartView(parent), m_timeAxis(new QDateTimeAxis), m_valueAxis(new QValueAxis) {
  auto* chart = new QChart;
  chart->setMargins(QMargins(4, 4, 4, 4));
  chart->legend()->setAlignment(Qt::AlignBottom);
  chart->addAxis(m_timeAxis, Qt::AlignBottom);
  chart->addAxis(m_valueAxis, Qt::AlignLeft);
  setChart(chart);
  setRenderHint(QPainter::Antialiasing);
  for (const TrendColumn& column : columns) {
    if (!column.plotted) continue;
    Line line;
    line.column = column.column;
    line.steps = column.variable->type->kind == variables::ValueKind::kBoolean;
    line.pen = QPen(kPalette[m_lines.size() % std::size(kPalette)], 1);
    line.pen.setCosmetic(true);
    // The series names the line in the legend in its colour; the plot item draws it.
    auto* series = new QLineSeries;
    series->setName(QString::fromStdString(column.variable->name));
    series->setPen(line.pen);
    chart->addSeries(series);
    series->attachAxis(m_timeAxis);
    series->attachAxis(m_valueAxis);
    m_lines.push_back(std::move(line));
  }
  // Only once the series are on the axis: set before, the chart draws no time axis at all.
  m_timeAxis->setFormat("HH:mm:ss");
  m_timeAxis->setTickCount(7);
  m_plot = new TrendPlotItem(chart);
  connect(chart, &QChart::plotAreaChanged, this, [this] { m_plot->PlotAreaChanged(); });
}

void TrendChart::Redraw(const SampleRing& history, std::int64_t toMs, std::int64_t spanMs) {
  const std::int64_t fromMs = toMs - spanMs;
  // One sample each side of the view, so that a line runs to its edges.
  std::size_t first = history.FirstAtOrAfter(fromMs);
  if (first > 0) --first;
  std::size_t last = history.FirstAtOrAfter(toMs + 1);
  if (last < history.Size()) ++last;
  const int width = std::max(1, static_cast<int>(chart()->plotArea().width()));

  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  // The lines are cut down apart from each other, on a few threads when there is much to read;
  // the history does not change meanwhile, as only this thread adds to it.
  std::vector<std::vector<PlotPoint>> cut(m_lines.size());
  const auto decimate = [&](std::size_t from, std::size_t step) {
    for (std::size_t i = from; i < m_lines.size(); i += step) {
      Decimator decimator(last - first, static_cast<double>(fromMs), static_cast<double>(toMs), width, cut[i]);
      history.VisitColumn(m_lines[i].column, first, last, [&decimator](double x, double y) { decimator.Add(x, y); });
      decimator.Finish();
    }
  };
  const std::size_t workers =
      (last - first) * m_lines.size() < kPointsForThreads
          ? 1
          : std::min<std::size_t>({m_lines.size(), kMostThreads, std::max(1u, std::thread::hardware_concurrency())});
  std::vector<std::thread> helpers;
  std::size_t started = 1;
  try {
    for (; started < workers; ++started) helpers.emplace_back(decimate, started, workers);
  } catch (const std::system_error&) {
    // No thread to be had: the shares not handed out are cut here.
  }
  decimate(0, workers);
  for (std::size_t w = started; w < workers; ++w) decimate(w, workers);
  for (std::thread& helper : helpers) helper.join();

  std::vector<TrendStroke> strokes;
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    const Line& line = m_lines[i];
    const std::vector<PlotPoint>& shown = cut[i];
    TrendStroke stroke{line.pen, std::vector<QList<QPointF>>(1)};
    for (const PlotPoint& point : shown) {
      if (std::isnan(point.y) || std::isinf(point.y)) {
        if (!stroke.stretches.back().isEmpty()) stroke.stretches.emplace_back();
        continue;
      }
      stroke.stretches.back().append(QPointF(point.x, point.y));
      if (point.x >= static_cast<double>(fromMs) && point.x <= static_cast<double>(toMs)) {
        low = std::min(low, point.y);
        high = std::max(high, point.y);
      }
    }
    if (stroke.stretches.back().isEmpty()) stroke.stretches.pop_back();
    if (line.steps)
      for (QList<QPointF>& stretch : stroke.stretches) stretch = Steps(stretch);
    strokes.push_back(std::move(stroke));
  }

  m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(fromMs), QDateTime::fromMSecsSinceEpoch(toMs));
  if (!(low <= high)) {
    low = 0;
    high = 1;
  }
  const double margin = high > low ? (high - low) * 0.05 : std::max(1.0, std::abs(high) * 0.05);
  m_valueAxis->setRange(low - margin, high + margin);
  m_valueAxis->applyNiceNumbers();  // round ticks, a range a little wider
  m_plot->Set(std::move(strokes), static_cast<double>(fromMs), static_cast<double>(toMs), m_valueAxis->min(),
              m_valueAxis->max());
}

std::vector<QList<QPointF>> TrendChart::Segments(std::size_t index) const {
  return m_plot->Strokes().at(index).stretches;
}

void TrendChart::wheelEvent(QWheelEvent* event) {
  const int notches = event->angleDelta().y();
  if (notches == 0 || !m_zoom) {
    QChartView::wheelEvent(event);
    return;
  }
  m_zoom(std::pow(kZoomPerNotch, notches / 120.0));
  event->accept();
}

}  // namespace trend
