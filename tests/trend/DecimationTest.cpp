// Decimation keeps what a pixel column shows: its lowest and highest value, the gaps, the order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>

#include "Decimation.h"

namespace {

using trend::PlotPoint;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

struct Extremes {
  double low = INFINITY;
  double high = -INFINITY;
  bool operator==(const Extremes&) const = default;
};

// The lowest and highest value in each pixel column, as the plain series has them.
std::map<long, Extremes> PerColumn(const std::vector<PlotPoint>& points, double from, double to, int columns) {
  std::map<long, Extremes> out;
  for (const PlotPoint& p : points) {
    if (std::isnan(p.y)) continue;
    const long column = std::clamp(static_cast<long>(std::floor((p.x - from) * columns / (to - from))), 0L,
                                   static_cast<long>(columns) - 1);
    out[column].low = std::min(out[column].low, p.y);
    out[column].high = std::max(out[column].high, p.y);
  }
  return out;
}

std::size_t Breaks(const std::vector<PlotPoint>& points) {
  std::size_t breaks = 0;
  bool inGap = true;  // a gap before the first value breaks nothing
  for (const PlotPoint& p : points) {
    if (std::isnan(p.y)) {
      if (!inGap) ++breaks;
      inGap = true;
    } else {
      inGap = false;
    }
  }
  return breaks - (inGap && breaks > 0 ? 1 : 0);  // nor does one after the last
}

// A random walk of one sample every 100 ms over an hour, with a few gaps.
std::vector<PlotPoint> Walk(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> step(0, 1);
  std::vector<PlotPoint> points;
  double y = 0;
  for (std::size_t i = 0; i < count; ++i) {
    y += step(random);
    const bool gap = (i / 500) % 17 == 3;
    points.push_back({100.0 * static_cast<double>(i), gap ? kNan : y});
  }
  return points;
}

TEST(DecimationTest, ASeriesTheScreenCanShowStaysAsItIs) {
  const std::vector<PlotPoint> points = {{0, 1}, {1, kNan}, {2, 3}, {3, 2}, {4, 5}, {5, 4}};
  for (int columns : {3, 4, 100}) {
    const std::vector<PlotPoint> out = trend::Decimate(points, 0, 5, columns);
    ASSERT_EQ(out.size(), points.size()) << columns;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].x, points[i].x);
      EXPECT_TRUE(out[i].y == points[i].y || (std::isnan(out[i].y) && std::isnan(points[i].y)));
    }
  }
}

// Each pixel column of the decimated series reaches exactly as low and as high as the plain
// series does there, breaks where it breaks, keeps time order and holds only points of the
// series: drawn, the two look the same.
TEST(DecimationTest, HoldsEveryColumnsExtremesAndGaps) {
  const std::vector<PlotPoint> plain = Walk(36'000, 7);
  for (int columns : {1, 2, 799, 1000, 1920}) {
    SCOPED_TRACE(columns);
    const double from = 0;
    const double to = plain.back().x;
    const std::vector<PlotPoint> out = trend::Decimate(plain, from, to, columns);
    EXPECT_EQ(PerColumn(out, from, to, columns), PerColumn(plain, from, to, columns));
    EXPECT_EQ(Breaks(out), Breaks(plain));
    // A break costs its NaN and the points of a column on both sides of it.
    EXPECT_LE(out.size(), 2 * static_cast<std::size_t>(columns) + 3 * (Breaks(plain) + 1));
    for (std::size_t i = 1; i < out.size(); ++i) ASSERT_LE(out[i - 1].x, out[i].x);
    for (const PlotPoint& p : out) {
      const auto at = static_cast<std::size_t>(p.x / 100.0);
      ASSERT_EQ(plain[at].x, p.x);
      ASSERT_TRUE(p.y == plain[at].y || std::isnan(p.y));
    }
  }
}

// A single sample's spike in a dense series is one a trend is watched for.
TEST(DecimationTest, KeepsAOneSampleSpike) {
  std::vector<PlotPoint> plain;
  for (int i = 0; i < 10'000; ++i) plain.push_back({static_cast<double>(i), i == 6'543 ? 1000.0 : 1.0});
  const std::vector<PlotPoint> out = trend::Decimate(plain, 0, 9'999, 100);
  EXPECT_LE(out.size(), 200u);
  EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const PlotPoint& p) { return p.y == 1000.0 && p.x == 6'543; }), 1);
}

// Samples outside the view (one each side, so a line runs to the edge) fall into the edge columns.
TEST(DecimationTest, PointsOutsideTheViewGoToItsEdges) {
  std::vector<PlotPoint> plain;
  for (int i = -50; i < 150; ++i) plain.push_back({static_cast<double>(i), static_cast<double>(i % 7)});
  const std::vector<PlotPoint> out = trend::Decimate(plain, 0, 100, 10);
  EXPECT_EQ(PerColumn(out, 0, 100, 10), PerColumn(plain, 0, 100, 10));
  EXPECT_LE(out.size(), 20u);
}

}  // namespace
