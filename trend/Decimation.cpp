#include "Decimation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace trend {

std::vector<PlotPoint> Decimate(std::span<const PlotPoint> points, double xFrom, double xTo, int columns) {
  if (columns < 1 || points.size() <= 2 * static_cast<std::size_t>(columns) || !(xTo > xFrom))
    return {points.begin(), points.end()};

  std::vector<PlotPoint> out;
  out.reserve(2 * static_cast<std::size_t>(columns) + 16);
  const double perColumn = columns / (xTo - xFrom);
  const auto columnOf = [&](double x) {
    return std::clamp(static_cast<long>(std::floor((x - xFrom) * perColumn)), 0L, static_cast<long>(columns) - 1);
  };

  long column = -1;  // the column being gathered; -1 when none is
  std::size_t low = 0;
  std::size_t high = 0;
  const auto flush = [&] {
    if (column < 0) return;
    const std::size_t first = std::min(low, high);
    const std::size_t second = std::max(low, high);
    out.push_back(points[first]);
    if (second != first) out.push_back(points[second]);
    column = -1;
  };

  for (std::size_t i = 0; i < points.size(); ++i) {
    const PlotPoint& point = points[i];
    if (std::isnan(point.y)) {
      flush();
      if (!out.empty() && !std::isnan(out.back().y)) out.push_back(point);
      continue;
    }
    const long at = columnOf(point.x);
    if (at != column) {
      flush();
      column = at;
      low = high = i;
      continue;
    }
    if (point.y < points[low].y) low = i;
    if (point.y > points[high].y) high = i;
  }
  flush();
  return out;
}

}  // namespace trend
