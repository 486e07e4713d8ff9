// The lines of a trend, painted as polylines over the chart's plot area. The chart's own line
// series keep a stroked outline of every line for hit-testing, which costs more than the
// drawing itself; a trend is looked at, not clicked, so its lines are drawn here and the
// series only carry the legend.
#pragma once

#include <QChart>
#include <QGraphicsItem>
#include <QList>
#include <QPen>
#include <QPointF>
#include <vector>

namespace trend {

struct TrendStroke {
  QPen pen;
  std::vector<QList<QPointF>> stretches;  // in the axes' values (x: ms since the epoch)
};

class TrendPlotItem : public QGraphicsItem {
 public:
  explicit TrendPlotItem(QChart* chart);

  // The lines and the values at the edges of the plot area.
  void Set(std::vector<TrendStroke> strokes, double xFrom, double xTo, double yFrom, double yTo);
  const std::vector<TrendStroke>& Strokes() const { return m_strokes; }
  // The plot area moved or changed its size.
  void PlotAreaChanged();

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

 private:
  QChart* m_chart;
  QRectF m_area;
  std::vector<TrendStroke> m_strokes;
  double m_xFrom = 0, m_xTo = 1, m_yFrom = 0, m_yTo = 1;
};

}  // namespace trend
