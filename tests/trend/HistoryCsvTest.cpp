// The export is the watch's csv: read back by a csv library, it gives each sample's values as
// a read prints them, the failures' status and reason, and the header of the names.
#include <gtest/gtest.h>

#include <sstream>

#include "CsvRows.h"
#include "HistoryCsv.h"
#include "LocalTime.h"
#include "SampleRound.h"
#include "TrendTypes.h"

namespace {

using trendtest::Variable;

// Three rounds go into a ring of two, so the export holds the header and the last two rounds. The
// text is compared after parsing, so commas, quotes and line breaks in names and values pass only
// if their quoting reads back.
TEST(HistoryCsvTest, WritesEverySampleAsTheWatchPrintsIt) {
  const config::VariableDefinition flag = Variable("Line.Run", trendtest::kBoolType);
  const config::VariableDefinition count = Variable("Count", trendtest::kUnsignedType);
  const config::VariableDefinition level = Variable("Tank, \"A\"", trendtest::kFloatType);
  const config::VariableDefinition label = Variable("Label", trendtest::kTextType);
  const std::vector<trend::TrendColumn> columns = trend::MakeColumns({&flag, &count, &level, &label});
  trend::SampleRing ring(2, trend::KindsOf(columns));

  const auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'790'000'000'123));
  trend::SampleRound first;
  first.began = at;
  // Outcomes stand in the order of the columns. The count is the largest unsigned 64-bit value,
  // which neither a signed integer nor a double could hold exactly.
  first.outcomes = {{&flag, S_OK, "", "", {variables::ValueKind::kBoolean, "true"}, std::chrono::microseconds(250)},
                    {&count, S_OK, "", "", {variables::ValueKind::kInteger, "18446744073709551615"}, {}},
                    {&level, S_OK, "", "", {variables::ValueKind::kFloat, "0.1"}, std::chrono::microseconds(1234)},
                    {&label, S_OK, "", "", {variables::ValueKind::kText, "line 1, \"hot\"\nend"}, {}}};
  // A copy of the first round: the flag and the level keep their values and latencies, and only
  // the two outcomes replaced below fail.
  trend::SampleRound second = first;
  second.began = at + std::chrono::milliseconds(1000);
  second.outcomes[1] = {&count, E_REQUEST_FAILED, "E_REQUEST_FAILED (0x80006000)", "Couldn't connect", {}, {}};
  // The result code is S_OK here, yet the outcome counts as failed through its status text, so the
  // code alone does not tell a failure.
  second.outcomes[3] = {&label, S_OK, "bad value", "delivered 2 of 81 bytes", {}, {}};
  trend::SampleRound third = second;  // pushes the first out
  third.began = at + std::chrono::milliseconds(2000);
  third.outcomes[1] = first.outcomes[1];
  third.outcomes[3] = first.outcomes[3];
  for (const auto* round : {&first, &second, &third}) ring.Push(trend::ToSample(*round, columns));

  std::ostringstream out;
  trend::WriteHistoryCsv(ring, columns, out);
  const auto rows = trendtest::ParseCsv(out.str());
  using Row = std::vector<std::string>;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (Row{"time", "Line.Run", "Count", "Tank, \"A\"", "Label", "latency_ms", "status", "reason"}));
  // The latency is that of the slowest read, 1234 us as 1.234 ms, not the sum of 1484 us. Failed
  // variables leave their cells empty, and their statuses and reasons are joined with "; ", each
  // behind its variable's name.
  EXPECT_EQ(rows[1], (Row{cli::LocalTime(second.began), "true", "", "0.1", "", "1.234",
                          "Count: E_REQUEST_FAILED (0x80006000); Label: bad value",
                          "Count: Couldn't connect; Label: delivered 2 of 81 bytes"}));
  EXPECT_EQ(rows[2], (Row{cli::LocalTime(third.began), "true", "18446744073709551615", "0.1", "line 1, \"hot\"\nend",
                          "1.234", "", ""}));
}

TEST(HistoryCsvTest, AnEmptyHistoryIsTheHeaderAlone) {
  const config::VariableDefinition value = Variable("Value", trendtest::kIntType);
  const std::vector<trend::TrendColumn> columns = trend::MakeColumns({&value});
  trend::SampleRing ring(3, trend::KindsOf(columns));
  std::ostringstream out;
  trend::WriteHistoryCsv(ring, columns, out);
  // Compared as raw text, which also pins the bare line feed at the end of the row and that plain
  // names go unquoted.
  EXPECT_EQ(out.str(), "time,Value,latency_ms,status,reason\n");
}

}  // namespace
