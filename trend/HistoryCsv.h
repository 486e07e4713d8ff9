// The whole history of a trend as the watch writes it in csv: a header, then one line a sample
// with its time, each variable's value (empty when it was not read), the latency, the status
// and the reason, every field quoted as RFC 4180 says.
#pragma once

#include <ostream>
#include <vector>

#include "SampleRing.h"
#include "TrendColumns.h"

namespace trend {

// Header: time, the variables' names in list order, latency_ms, status, reason.
void WriteHistoryCsv(const SampleRing& history, const std::vector<TrendColumn>& columns, std::ostream& out);

}  // namespace trend
