// Rows of text printed in columns as wide as their widest cell, two blanks apart, for a person
// reading a terminal. Widths count UTF-8 characters, not bytes.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace cli {

class TextTable {
 public:
  explicit TextTable(std::vector<std::string> header);
  void AddRow(std::vector<std::string> cells);
  // The header, then the rows; the last column is not padded.
  void Print(std::ostream& out) const;

 private:
  std::vector<std::vector<std::string>> m_rows;
};

}  // namespace cli
