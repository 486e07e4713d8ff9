/*
 * Scales strokes from axis values to the chart's plot area and paints them. Set stores the strokes
 * and edge values, then goes through PlotAreaChanged, which reads the area afresh and asks for a
 * repaint; paint works from that stored state alone.
 */
#include "TrendPlotItem.h"

#include <QPainter>
#include <QPolygonF>

namespace trend {

TrendPlotItem::TrendPlotItem(QChart* chart) : m_chart(chart), m_area(chart->plotArea()) {
  setParentItem(chart);
  setZValue(10);  // above the grid and the empty series, below nothing that matters
}

void TrendPlotItem::Set(std::vector<TrendStroke> strokes, double xFrom, double xTo, double yFrom, double yTo) {
  m_strokes = std::move(strokes);
  m_xFrom = xFrom;
  m_xTo = xTo;
  m_yFrom = yFrom;
  m_yTo = yTo;
  PlotAreaChanged();
}

void TrendPlotItem::PlotAreaChanged() {
  // Has to come before m_area changes, because the scene still knows the item by the old
  // boundingRect.
  prepareGeometryChange();
  m_area = m_chart->plotArea();
  update();
}

QRectF TrendPlotItem::boundingRect() const { return m_area; }

void TrendPlotItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  // The negated comparisons also turn away a NaN edge.
  if (m_area.isEmpty() || !(m_xTo > m_xFrom) || !(m_yTo > m_yFrom)) return;
  const double sx = m_area.width() / (m_xTo - m_xFrom);
  const double sy = m_area.height() / (m_yTo - m_yFrom);
  painter->save();
  painter->setClipRect(m_area);
  painter->setRenderHint(QPainter::Antialiasing);
  QPolygonF polyline;
  for (const TrendStroke& stroke : m_strokes) {
    painter->setPen(stroke.pen);
    for (const QList<QPointF>& stretch : stroke.stretches) {
      polyline.resize(stretch.size());
      // Screen y grows downwards, so values are measured up from the bottom: with yFrom 0, yTo 10
      // and a height of 200, 2.5 lands 50 above it.
      for (qsizetype i = 0; i < stretch.size(); ++i)
        polyline[i] =
            QPointF(m_area.left() + (stretch[i].x() - m_xFrom) * sx, m_area.bottom() - (stretch[i].y() - m_yFrom) * sy);
      if (polyline.size() == 1) {
        painter->drawPoint(polyline[0]);  // a value between two gaps is still seen
      } else {
        painter->drawPolyline(polyline);
      }
    }
  }
  painter->restore();
}

}  // namespace trend
