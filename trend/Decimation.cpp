#include "Decimation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace trend {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Which pixel column an x falls into, the ones outside the view into the edge columns.
class Columns {
 public:
  Columns(double xFrom, double xTo, int columns)
      : m_from(xFrom), m_perColumn(columns / (xTo - xFrom)), m_last(static_cast<long>(columns) - 1) {}

  long Of(double x) const { return std::clamp(static_cast<long>(std::floor((x - m_from) * m_perColumn)), 0L, m_last); }

  // The least x of a column after `at`: every x below it falls into `at` or before, so that
  // the column is worked out once per column rather than once per point.
  double EdgeAfter(long at) const {
    if (at >= m_last) return kInfinity;
    double edge = m_from + static_cast<double>(at + 1) / m_perColumn;
    while (Of(edge) <= at) edge = std::nextafter(edge, kInfinity);
    while (Of(std::nextafter(edge, -kInfinity)) > at) edge = std::nextafter(edge, -kInfinity);
    return edge;
  }

 private:
  double m_from;
  double m_perColumn;
  long m_last;
};

// The lowest and the highest point of a column, in time order.
void Emit(std::vector<PlotPoint>& out, std::span<const PlotPoint> points, std::size_t low, std::size_t high) {
  out.push_back(points[std::min(low, high)]);
  if (low != high) out.push_back(points[std::max(low, high)]);
}

}  // namespace

std::vector<PlotPoint> Decimate(std::span<const PlotPoint> points, double xFrom, double xTo, int columns) {
  if (columns < 1 || points.size() <= 2 * static_cast<std::size_t>(columns) || !(xTo > xFrom))
    return {points.begin(), points.end()};

  std::vector<PlotPoint> out;
  out.reserve(2 * static_cast<std::size_t>(columns) + 16);
  const Columns columnOf(xFrom, xTo, columns);

  // The column being gathered ends before nextEdge; none is while `open` is false.
  bool open = false;
  double nextEdge = -kInfinity;
  std::size_t low = 0, high = 0;
  double lowY = 0, highY = 0;

  const std::size_t count = points.size();
  for (std::size_t i = 0; i < count; ++i) {
    const double x = points[i].x;
    const double y = points[i].y;
    if (std::isnan(y)) {
      if (open) Emit(out, points, low, high);
      open = false;
      if (!out.empty() && !std::isnan(out.back().y)) out.push_back(points[i]);
      continue;
    }
    if (!open || x >= nextEdge) {
      if (open) Emit(out, points, low, high);
      open = true;
      nextEdge = columnOf.EdgeAfter(columnOf.Of(x));
      low = high = i;
      lowY = highY = y;
      continue;
    }
    if (y < lowY) {
      lowY = y;
      low = i;
    } else if (y > highY) {
      highY = y;
      high = i;
    }
  }
  if (open) Emit(out, points, low, high);
  return out;
}

}  // namespace trend
