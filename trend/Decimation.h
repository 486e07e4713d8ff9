// A series denser than the screen, cut down to what the screen can show: in each pixel column
// its lowest and its highest point, in time order, so that no peak and no dip is lost and a
// redraw costs the width of the chart rather than the length of the history.
#pragma once

#include <span>
#include <vector>

#include "PlotPoint.h"

namespace trend {

// points in ascending x, shown over [xFrom, xTo] on `columns` pixel columns. A series of at
// most two points a column comes back as it is. Otherwise every run of values between breaks
// gives, per column it crosses, its minimum and its maximum (one point when they are the
// same point), and every break one NaN point. Points outside [xFrom, xTo] fall into the
// first or the last column.
std::vector<PlotPoint> Decimate(std::span<const PlotPoint> points, double xFrom, double xTo, int columns);

}  // namespace trend
