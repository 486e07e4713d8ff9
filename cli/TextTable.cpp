/*
 * Collects rows, the header being the first, and lays them out only in Print, because a column's
 * width depends on every row.
 */
#include "TextTable.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace cli {
namespace {

// Counts the bytes that do not continue a UTF-8 character (10xxxxxx): the two bytes C3 A9 count as
// one.
std::size_t Characters(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

TextTable::TextTable(std::vector<std::string> header) { m_rows.push_back(std::move(header)); }

void TextTable::AddRow(std::vector<std::string> cells) { m_rows.push_back(std::move(cells)); }

void TextTable::Print(std::ostream& out) const {
  std::vector<std::size_t> widths;
  for (const auto& row : m_rows) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], Characters(row[i]));
  }
  for (const auto& row : m_rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      out << row[i];
      // Never below zero, since widths[i] is the maximum over these same rows.
      if (i + 1 < row.size()) out << std::string(widths[i] - Characters(row[i]) + 2, ' ');
    }
    out << "\n";
  }
}

}  // namespace cli
