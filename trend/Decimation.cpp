#include "Decimation.h"

#include <algorithm>
#include <limits>

namespace trend {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

}  // namespace

Decimator::Decimator(std::size_t count, double xFrom, double xTo, int columns, std::vector<PlotPoint>& out)
    : m_out(out),
      m_keepAll(columns < 1 || count <= 2 * static_cast<std::size_t>(std::max(columns, 0)) || !(xTo > xFrom)),
      m_from(xFrom),
      m_perColumn(m_keepAll ? 0 : columns / (xTo - xFrom)),
      m_lastColumn(static_cast<long>(columns) - 1) {
  out.clear();
  out.reserve(m_keepAll ? count : 2 * static_cast<std::size_t>(columns) + 16);
}

long Decimator::ColumnOf(double x) const {
  return std::clamp(static_cast<long>(std::floor((x - m_from) * m_perColumn)), 0L, m_lastColumn);
}

// The least x of a column after `column`: every x below it falls into `column` or before, so
// that the column is worked out once per column rather than once per point.
double Decimator::EdgeAfter(long column) const {
  if (column >= m_lastColumn) return kInfinity;
  double edge = m_from + static_cast<double>(column + 1) / m_perColumn;
  while (ColumnOf(edge) <= column) edge = std::nextafter(edge, kInfinity);
  while (ColumnOf(std::nextafter(edge, -kInfinity)) > column) edge = std::nextafter(edge, -kInfinity);
  return edge;
}

void Decimator::Close() {
  if (!m_open) return;
  // The lowest and the highest point, in time order; x ties keep the lowest first.
  const bool lowFirst = m_low.x <= m_high.x;
  m_out.push_back(lowFirst ? m_low : m_high);
  if (m_low.x != m_high.x || m_low.y != m_high.y) m_out.push_back(lowFirst ? m_high : m_low);
  m_open = false;
}

void Decimator::Open(double x, double y) {
  Close();
  m_open = true;
  m_nextEdge = EdgeAfter(ColumnOf(x));
  m_low = m_high = {x, y};
}

void Decimator::Break(double x, double y) {
  Close();
  if (!m_out.empty() && !std::isnan(m_out.back().y)) m_out.push_back({x, y});
}

std::vector<PlotPoint> Decimate(std::span<const PlotPoint> points, double xFrom, double xTo, int columns) {
  std::vector<PlotPoint> out;
  Decimator decimator(points.size(), xFrom, xTo, columns, out);
  for (const PlotPoint& point : points) decimator.Add(point.x, point.y);
  decimator.Finish();
  return out;
}

}  // namespace trend
