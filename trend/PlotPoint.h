// A point of a trend's line.
#pragma once

namespace trend {

struct PlotPoint {
  double x = 0;  // time, milliseconds since the epoch
  double y = 0;  // NaN: no value here, the line breaks
};

}  // namespace trend
