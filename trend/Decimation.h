// A series denser than the screen, cut down to what the screen can show: in each pixel column
// its lowest and its highest point, in time order, so that no peak and no dip is lost and a
// redraw costs the width of the chart rather than the length of the history.
#pragma once

#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "PlotPoint.h"

namespace trend {

// Takes the points of a series one by one, in ascending x, and keeps what the screen shows of
// them over [xFrom, xTo] on `columns` pixel columns. A series of at most two points a column
// (count says how many will come) is kept as it is. Otherwise every run of values between
// breaks gives, per column it crosses, its minimum and its maximum (one point when they are the
// same point), and every break one NaN point. Points outside [xFrom, xTo] fall into the first
// or the last column.
class Decimator {
 public:
  Decimator(std::size_t count, double xFrom, double xTo, int columns, std::vector<PlotPoint>& out);

  void Add(double x, double y) {
    if (m_keepAll) {
      m_out.push_back({x, y});
      return;
    }
    if (std::isnan(y)) {
      Break(x, y);
      return;
    }
    if (!m_open || x >= m_nextEdge) {
      Open(x, y);
      return;
    }
    if (y < m_low.y) {
      m_low = {x, y};
    } else if (y > m_high.y) {
      m_high = {x, y};
    }
  }

  // Ends the series; out then holds what is drawn.
  void Finish() { Close(); }

 private:
  void Close();
  void Open(double x, double y);
  void Break(double x, double y);
  long ColumnOf(double x) const;
  double EdgeAfter(long column) const;

  std::vector<PlotPoint>& m_out;
  bool m_keepAll;
  double m_from;
  double m_perColumn;
  long m_lastColumn;
  bool m_open = false;  // a column is being gathered, up to m_nextEdge
  double m_nextEdge = 0;
  PlotPoint m_low, m_high;
};

// The same for a whole series at once.
std::vector<PlotPoint> Decimate(std::span<const PlotPoint> points, double xFrom, double xTo, int columns);

}  // namespace trend
