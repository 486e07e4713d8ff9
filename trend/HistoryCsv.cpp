#include "HistoryCsv.h"

#include <chrono>

#include "CsvField.h"
#include "LocalTime.h"
#include "Milliseconds.h"

namespace trend {

void WriteHistoryCsv(const SampleRing& history, const std::vector<TrendColumn>& columns, std::ostream& out) {
  out << "time";
  for (const TrendColumn& column : columns) out << ',' << cli::CsvField(column.variable->name);
  out << ",latency_ms,status,reason\n";
  for (std::size_t row = 0; row < history.Size(); ++row) {
    out << cli::LocalTime(std::chrono::system_clock::time_point(std::chrono::milliseconds(history.TimeMs(row))));
    for (const TrendColumn& column : columns) {
      out << ',';
      if (column.plotted) {
        out << cli::CsvField(Printed(history.Number(row, column.column), column.variable->type->kind,
                                     SinglePrecision(*column.variable)));
      } else if (const std::string* text = history.Text(row, column.column)) {
        out << cli::CsvField(*text);
      }
    }
    out << ',' << cli::Milliseconds(std::chrono::microseconds(history.LatencyUs(row))) << ','
        << cli::CsvField(history.Status(row)) << ',' << cli::CsvField(history.Reason(row)) << '\n';
  }
}

}  // namespace trend
