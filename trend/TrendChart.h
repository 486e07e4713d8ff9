// The chart of a trend: time on the x axis, one line per drawn variable with its name in the
// legend (booleans as steps), a gap where a sample failed. It draws what lies in its view of
// the history, cut down to its width in pixels, and zooms with the mouse wheel.
#pragma once

#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QValueAxis>
#include <cstdint>
#include <functional>
#include <vector>

#include "SampleRing.h"
#include "TrendColumns.h"
#include "TrendPlotItem.h"

namespace trend {

class TrendChart : public QChartView {
 public:
  // columns: every variable of the trend; those not drawn are left out.
  explicit TrendChart(const std::vector<TrendColumn>& columns, QWidget* parent = nullptr);

  // Draws the history between toMs - spanMs and toMs.
  void Redraw(const SampleRing& history, std::int64_t toMs, std::int64_t spanMs);

  // Called with the factor the span is to be multiplied by: below 1 when the wheel zooms in.
  void SetZoomHandler(std::function<void(double)> zoom) { m_zoom = std::move(zoom); }

  // The lines drawn for the index-th drawn variable, one per stretch between gaps.
  std::vector<QList<QPointF>> Segments(std::size_t index) const;
  std::size_t Lines() const { return m_lines.size(); }
  QDateTimeAxis* TimeAxis() const { return m_timeAxis; }

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  struct Line {
    std::size_t column = 0;  // among the history's number columns
    bool steps = false;
    QPen pen;
  };

  std::vector<Line> m_lines;
  TrendPlotItem* m_plot;
  QDateTimeAxis* m_timeAxis;
  QValueAxis* m_valueAxis;
  std::function<void(double)> m_zoom;
};

}  // namespace trend
