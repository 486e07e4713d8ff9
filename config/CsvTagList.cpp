/*
 * Turns a CSV tag list into entries in two steps. libcsv first cuts the text into records through
 * two callbacks that fill a shared Collector, and each record is stamped with the line it starts
 * on. The first record is then taken as the header, which maps column names to positions, and the
 * later ones become entries looked up through that map. Malformed input ends the reading with a
 * SettingsError that begins with path and line, so a caller gets the whole list or nothing.
 */
#include "CsvTagList.h"

#include <csv.h>

#include <algorithm>
#include <charconv>
#include <map>

#include "RunSettings.h"
#include "SettingsFileText.h"
#include "SettingsValues.h"

namespace config {

namespace {

constexpr const char* kColumns[] = {"name", "type", "offset", "port", "group", "length", "device"};

struct Record {
  std::vector<std::string> fields;
  // 0 until the record's first character other than a line break; ReadRecords stamps the line only
  // while it is 0.
  unsigned long line = 0;
};

// What libcsv hands over: fields as they end, records as they end.
struct Collector {
  std::vector<Record> records;
  Record current;
};

void OnField(void* data, std::size_t size, void* context) {
  static_cast<Collector*>(context)->current.fields.emplace_back(static_cast<const char*>(data), size);
}

void OnRecord(int, void* context) {
  auto* collector = static_cast<Collector*>(context);
  collector->records.push_back(std::move(collector->current));
  // The move leaves line as it was; without this reset the next record would keep the old number.
  collector->current = {};
}

// Owns libcsv's parser and its buffer, so that they are freed when an error is thrown midway. A
// copy would free the same buffer twice.
class Parser {
 public:
  Parser() {
    // CSV_STRICT refuses a stray quote within a field, CSV_STRICT_FINI a quote still open when
    // csv_fini is called.
    if (csv_init(&m_parser, CSV_STRICT | CSV_STRICT_FINI) != 0) throw std::bad_alloc();
  }
  ~Parser() { csv_free(&m_parser); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  csv_parser* Get() { return &m_parser; }

 private:
  csv_parser m_parser{};
};

std::vector<Record> ReadRecords(const std::string& path) {
  const std::string text = ReadSettingsText(path);
  Parser parser;
  Collector collector;
  unsigned long line = 1;
  // One byte at a time, so that each record knows the line it starts on: libcsv itself
  // counts no lines, and a quoted field may hold line breaks.
  for (const char c : text) {
    if (collector.current.line == 0 && c != '\r' && c != '\n') collector.current.line = line;
    if (csv_parse(parser.Get(), &c, 1, OnField, OnRecord, &collector) != 1)
      throw SettingsError(path + ":" + std::to_string(line) + ": " + csv_strerror(csv_error(parser.Get())));
    if (c == '\n') ++line;
  }
  // This also hands over a last record that no line break ends, so it has to come before the
  // records are returned.
  if (csv_fini(parser.Get(), OnField, OnRecord, &collector) != 0)
    throw SettingsError(path + ":" + std::to_string(collector.current.line) +
                        ": a quoted field is not closed before the end of the file");
  return collector.records;
}

// Decimal or 0x hex, with a sign for a decimal so that a negative one is refused by its range.
std::int64_t Number(const std::string& text, const std::string& column, const std::string& where) {
  std::string_view digits = text;
  int base = 10;
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    digits.remove_prefix(2);
    base = 16;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // from_chars stops at the first character it cannot use, so "12a" is caught by the end check.
  // "0x" leaves no digits, and "0x-5" would otherwise be read as -5.
  if (digits.empty() || end != digits.data() + digits.size() || (base == 16 && digits.starts_with("-")) ||
      (error != std::errc() && error != std::errc::result_out_of_range))
    throw SettingsError(where + column + ": not a number: " + Quoted(text));
  // Catches only what does not fit 64 bits; -5 or 4294967296 is returned as it is.
  if (error == std::errc::result_out_of_range)
    throw SettingsError(where + column + ": " + text + " is out of range (0 to 4294967295)");
  return value;
}

}  // namespace

std::vector<TagListEntry> ReadCsvTagList(const std::string& path) {
  const std::vector<Record> records = ReadRecords(path);
  if (records.empty()) throw SettingsError(path + ":1: no header line (name,type,offset[,port][,group]...)");
  const Record& header = records.front();
  const std::string headerWhere = path + ":" + std::to_string(header.line) + ": ";
  std::map<std::string, std::size_t> columns;
  for (std::size_t index = 0; index < header.fields.size(); ++index) {
    const std::string& column = header.fields[index];
    if (std::find(std::begin(kColumns), std::end(kColumns), column) == std::end(kColumns))
      throw SettingsError(headerWhere + "unknown column " + Quoted(column) +
                          " (name, type, offset, port, group, length or device)");
    if (!columns.emplace(column, index).second)
      throw SettingsError(headerWhere + "column " + Quoted(column) + " twice");
  }
  for (const char* required : {"name", "type", "offset"})
    if (!columns.contains(required)) throw SettingsError(headerWhere + "no column " + Quoted(required));

  std::vector<TagListEntry> entries;
  for (std::size_t at = 1; at < records.size(); ++at) {
    const Record& record = records[at];
    const std::string where = path + ":" + std::to_string(record.line) + ": ";
    if (record.fields.size() != header.fields.size())
      throw SettingsError(where + std::to_string(record.fields.size()) + " fields where the header has " +
                          std::to_string(header.fields.size()));
    // A column the header lacks and an empty field both give nullopt. The index is within the
    // record because the field counts were compared above.
    const auto field = [&](const char* column) -> std::optional<std::string> {
      const auto found = columns.find(column);
      if (found == columns.end() || record.fields[found->second].empty()) return std::nullopt;
      return record.fields[found->second];
    };
    TagListEntry entry;
    entry.line = record.line;
    entry.fields.name = field("name").value_or("");
    entry.fields.type = field("type");
    entry.fields.device = field("device");
    const std::string numberWhere = where + "variable " + Quoted(entry.fields.name) + ": ";
    for (const auto& [column, member] :
         {std::pair{"offset", &VariableFields::offset}, std::pair{"port", &VariableFields::port},
          std::pair{"group", &VariableFields::group}, std::pair{"length", &VariableFields::length}})
      if (const std::optional<std::string> text = field(column))
        entry.fields.*member = Number(*text, column, numberWhere);
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace config
