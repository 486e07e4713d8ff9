/*
 * Turns libcsv's callbacks into rows: OnField appends to the row being built and OnRow moves that
 * row to the finished ones, both reaching the same Rows through the user data pointer.
 */
#include "CsvRows.h"

#include <csv.h>

#include <stdexcept>

namespace trendtest {
namespace {

struct Rows {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
};

void OnField(void* field, std::size_t length, void* data) {
  static_cast<Rows*>(data)->row.emplace_back(static_cast<const char*>(field), length);
}

void OnRow(int, void* data) {
  auto* rows = static_cast<Rows*>(data);
  rows->rows.push_back(std::move(rows->row));
  // A moved-from vector has no specified content, so it is emptied before the next field arrives.
  rows->row.clear();
}

}  // namespace

std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  csv_parser parser;
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) throw std::runtime_error("csv_init failed");
  Rows rows;
  // A count short of the text's size means parsing stopped at an error. csv_fini delivers a last
  // row that has no line end, and fails on a quote left open.
  const bool parsed = csv_parse(&parser, text.data(), text.size(), OnField, OnRow, &rows) == text.size() &&
                      csv_fini(&parser, OnField, OnRow, &rows) == 0;
  const std::string error = csv_strerror(csv_error(&parser));
  csv_free(&parser);
  if (!parsed) throw std::runtime_error("not csv: " + error);
  return rows.rows;
}

}  // namespace trendtest
