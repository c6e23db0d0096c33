/*
 * Converts between field lists and comma-separated text. Writing quotes a field just when its
 * content calls for it; reading cuts at commas outside a leading quoted part, then trims and
 * unquotes each piece, so a field written here reads back unchanged.
 */
#include "uninstall/csv_line.h"

namespace tess {
namespace {

constexpr std::string_view kBlanks = " \r\n\t";

bool NeedsQuotes(std::string_view field) {
  // Empty fields are written as nothing; leaving here also keeps front() and back() below from
  // running on empty text.
  if (field.empty()) return false;
  if (field.find_first_of(",\"\t\r\n;|") != std::string_view::npos) return true;
  const char first = field.front();
  return first == ' ' || first == '\'' || first == '#' || field.back() == ' ';
}

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string Unquoted(std::string_view raw) {
  std::string_view text = Trimmed(raw);
  // Blanks are trimmed before the quotes come off, so blanks inside the quotes survive. A lone
  // quote is no pair and stays as text.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // Of two adjacent quotes the second is skipped: ""a"" between the outer quotes becomes "a".
    if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') ++i;
  }
  return out;
}

// From `pos` (at a quote) past its closing quote; a missing one ends the line.
size_t PastQuoted(std::string_view line, size_t pos) {
  for (++pos; pos < line.size(); ++pos) {
    if (line[pos] != '"') continue;
    if (pos + 1 < line.size() && line[pos + 1] == '"') {
      ++pos;
      continue;
    }
    return pos + 1;
  }
  return line.size();
}

}  // namespace

std::string CsvField(std::string_view field) {
  if (!NeedsQuotes(field)) return std::string(field);
  std::string out = "\"";
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string CsvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += CsvField(fields[i]);
  }
  line += "\r\n";
  return line;
}

std::vector<std::string> SplitCsvLine(std::string_view line) {
  std::vector<std::string> fields;
  size_t pos = 0;
  for (;;) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    const size_t start = pos;
    // The search for the comma starts after the quoted part, so "a,b",c splits into a,b and c.
    if (pos < line.size() && line[pos] == '"') pos = PastQuoted(line, pos);
    const size_t comma = line.find(',', pos);
    const size_t end = comma == std::string_view::npos ? line.size() : comma;
    fields.push_back(Unquoted(line.substr(start, end - start)));
    // The field is stored before this test, so an empty line gives one empty field.
    if (comma == std::string_view::npos) return fields;
    pos = comma + 1;
  }
}

}  // namespace tess
