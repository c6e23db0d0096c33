/*
 * Turns UninstallData into the file's text and back. The writer puts out the removal list, the
 * strings and then the sections that have content. The parser cuts the text into lines and walks
 * them with the current section as its state: a header line switches the section, and other lines
 * go to that section's handler. String values are the exception, since one value may span several
 * lines and is consumed in one go.
 */
#include "uninstall/uninstall_data_format.h"

#include "uninstall/csv_line.h"

#include <climits>
#include <cstdint>

namespace tess {
namespace {

constexpr std::string_view kBlanks = " \r\n\t";

enum class Section { kNone, kStrings, kAutoClose, kAssociations, kFirewall, kInf, kMsi, kRegistry2, kConditionalDelete };

struct Header {
  std::string_view text;
  Section section;
};

constexpr Header kHeaders[] = {
    {"[Strings]", Section::kStrings},     {"[AutoClose]", Section::kAutoClose},
    {"[Associations]", Section::kAssociations}, {"[Firewall]", Section::kFirewall},
    {"[INF]", Section::kInf},             {"[MSI]", Section::kMsi},
    {"[Registry2]", Section::kRegistry2}, {"[ConditionalDelete]", Section::kConditionalDelete},
};

// One line with and without its break.
struct RawLine {
  // Both are views into the text given to SplitRawLines, which must outlive them. The form with
  // the break lets a string value of several lines keep its inner breaks unchanged.
  std::string_view content;
  std::string_view with_break;
};

// Empty lines are kept, but a final break adds no extra line: "a", CR LF, CR LF, "b" gives "a", ""
// and "b", while "a", CR LF gives just "a". An empty text gives no lines.
std::vector<RawLine> SplitRawLines(std::string_view text) {
  std::vector<RawLine> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      lines.push_back({text.substr(pos), text.substr(pos)});
      break;
    }
    size_t next = end + 1;
    // CR LF and LF CR are one break each; CR CR or LF LF are two.
    if (next < text.size() && (text[next] == '\r' || text[next] == '\n') && text[next] != text[end]) ++next;
    lines.push_back({text.substr(pos, end - pos), text.substr(pos, next - pos)});
    pos = next;
  }
  return lines;
}

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string_view TrimmedEnd(std::string_view text) {
  const size_t last = text.find_last_not_of(kBlanks);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The whole trimmed line must equal a header, in the same case; "[msi]" is an ordinary line.
const Header* HeaderOf(std::string_view trimmed) {
  for (const Header& header : kHeaders) {
    if (trimmed == header.text) return &header;
  }
  return nullptr;
}

// A raw line that ends a [Strings] value: "~..." or one of the other headers
// at its start ("[Strings]" itself does not).
bool EndsStringValue(std::string_view raw) {
  // Tested on the untrimmed line, so a "~" or a header with blanks before it remains part of the
  // value.
  if (StartsWith(raw, "~")) return true;
  for (const Header& header : kHeaders) {
    if (header.section != Section::kStrings && StartsWith(raw, header.text)) return true;
  }
  return false;
}

// The number of a "~N" line: the first run of digits, signs or points after
// the "~", read as an integer.
int StringId(std::string_view trimmed) {
  // "~12 x" gives 12 and "~1-2" gives 1, as the run "1-2" stops being an integer at the minus
  // sign. Without a number the result is 0, which StringsLine rejects.
  const std::string_view rest = trimmed.substr(1);
  constexpr std::string_view kNumberChars = "0123456789+-.";
  const size_t start = rest.find_first_of(kNumberChars);
  if (start == std::string_view::npos) return 0;
  const size_t end = rest.find_first_not_of(kNumberChars, start);
  return LeadingInteger(rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

void AppendHeader(std::string& out, std::string_view header) {
  out += "\r\n\r\n";
  out += header;
  out += "\r\n";
}

void AppendSection(std::string& out, std::string_view header, std::string_view text) {
  // An empty section leaves out its header too.
  if (text.empty()) return;
  AppendHeader(out, header);
  out += text;
}

std::string Decimal(int value) { return std::to_string(value); }

// Splits at the first three separators; the fourth field takes the rest, even if it holds another
// separator. Missing fields stay empty: "a~!~b" gives "a", "b", "" and "", which AssociationLine
// then drops for its blank verb.
AssociationRemoval ParseAssociation(std::string_view line) {
  std::string_view fields[4];
  for (int i = 0; i < 3; ++i) {
    const size_t at = line.find(kAssociationSeparator);
    if (at == std::string_view::npos) {
      fields[i] = line;
      line = {};
      break;
    }
    fields[i] = line.substr(0, at);
    line.remove_prefix(at + kAssociationSeparator.size());
    if (i == 2) fields[3] = line;
  }
  return {std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), std::string(fields[3])};
}

bool Blank(std::string_view text) { return Trimmed(text).empty(); }

class Parser {
 public:
  Parser(std::string_view text, UninstallData& data) : lines_(SplitRawLines(text)), data_(data) {}

  void Run() {
    for (size_t i = 0; i < lines_.size(); ++i) {
      const std::string_view line = Trimmed(lines_[i].content);
      // Headers are looked for before the section's own handling, so they switch the section from
      // wherever the parser is.
      if (const Header* header = HeaderOf(line)) {
        section_ = header->section;
        continue;
      }
      if (section_ == Section::kStrings) {
        // StringsLine may consume several lines. It returns the last one used, and the loop's
        // increment moves on to the next.
        i = StringsLine(i, line);
      } else {
        SectionLine(line);
      }
    }
  }

 private:
  // Returns the index of the last line consumed.
  size_t StringsLine(size_t i, std::string_view line) {
    if (!StartsWith(line, "~")) return i;
    const int id = StringId(line);
    // Just the number line is skipped here; the value lines after it do not start with "~" and are
    // then passed over one by one.
    if (id < 1 || id > 1000) return i;
    std::string value;
    size_t next = i + 1;
    for (; next < lines_.size() && !EndsStringValue(lines_[next].content); ++next) value += lines_[next].with_break;
    // Drops the break that ends the value and the blank lines before a following header; leading
    // blanks and inner breaks stay. The lines "~5", "One", "Two", "~6" give entry 5 the text
    // "One", CR LF, "Two".
    value = std::string(TrimmedEnd(value));
    if (id == kBannerCaptionId) {
      data_.banner_caption = std::move(value);
    } else {
      data_.strings.push_back({id, std::move(value)});
    }
    return next - 1;  // the stopping line is read normally
  }

  void SectionLine(std::string_view line) {
    switch (section_) {
      case Section::kNone: AppendLine(data_.removal_list, line); break;
      case Section::kAutoClose: AutoCloseLine(line); break;
      case Section::kAssociations: AssociationLine(line); break;
      case Section::kFirewall: AppendLine(data_.firewall_text, line); break;
      case Section::kInf: AppendLine(data_.inf_text, line); break;
      case Section::kMsi: AppendLine(data_.msi_text, line); break;
      case Section::kRegistry2:
        // The blank lines before a header are the writer's own separators;
        // read as a record they would name a key with an empty path.
        if (!line.empty()) AppendLine(data_.registry2_text, line);
        break;
      case Section::kConditionalDelete: DeletionLine(line); break;
      case Section::kStrings: break;
    }
  }

  static void AppendLine(std::string& text, std::string_view line) {
    text += line;
    text += "\r\n";
  }

  void AutoCloseLine(std::string_view line) {
    std::vector<std::string> fields = SplitCsvLine(line);
    if (fields.size() != 4) return;
    tformat::AutoCloseRule rule;
    rule.ClassPattern = std::move(fields[0]);
    rule.TitlePattern = std::move(fields[1]);
    rule.ProgramName = std::move(fields[2]);
    rule.Action = uint8_t(LeadingInteger(fields[3]));
    // The file does not store the phase mask, so it is derived from the action: 4 for action 2,
    // otherwise 2.
    rule.PhaseMask = rule.Action == 2 ? 4 : 2;
    data_.auto_close_rules.push_back(std::move(rule));
  }

  void AssociationLine(std::string_view line) {
    AssociationRemoval association = ParseAssociation(line);
    // The icon may be blank; the other three fields are required.
    if (Blank(association.extension) || Blank(association.class_name) || Blank(association.verb)) return;
    data_.associations.push_back(std::move(association));
  }

  void DeletionLine(std::string_view line) {
    std::vector<std::string> fields = SplitCsvLine(line);
    if (fields.size() != 4) return;
    tformat::FileDeletion deletion;
    deletion.Path = std::move(fields[0]);
    // A negative number wraps back to the byte it was written from: "-1" becomes 255. The flags
    // below are restored the same way.
    deletion.Condition = uint8_t(LeadingInteger(fields[1]));
    deletion.Value = std::move(fields[2]);
    deletion.Flags = uint8_t(LeadingInteger(fields[3]));
    data_.file_deletions.push_back(std::move(deletion));
  }

  std::vector<RawLine> lines_;
  UninstallData& data_;
  Section section_ = Section::kNone;
};

}  // namespace

int LeadingInteger(std::string_view text) {
  size_t pos = text.find_first_not_of(kBlanks);
  if (pos == std::string_view::npos) return 0;
  bool negative = false;
  // Either sign is stepped over. The loop below checks the length again, so a lone "-" gives 0.
  if (text[pos] == '+' || text[pos] == '-') negative = text[pos++] == '-';
  int64_t value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    value = value * 10 + (text[pos] - '0');
    // Capping at each digit keeps a long number from overflowing 64 bits. The cap is one above
    // INT_MAX so that "-2147483648" still reaches INT_MIN; a positive value is brought down to
    // 2147483647 afterwards.
    if (value > int64_t(INT_MAX) + 1) value = int64_t(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return int(value);
}

std::vector<std::string_view> SplitDataLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (const RawLine& line : SplitRawLines(text)) lines.push_back(line.content);
  return lines;
}

std::string FormatUninstallData(const UninstallData& data) {
  // The removal list has no header and must come first, since the parser takes lines as removal
  // entries until it meets a header.
  std::string out = data.removal_list;
  AppendHeader(out, "[Strings]");
  for (const UninstallString& entry : data.strings) {
    out += "~" + Decimal(entry.id) + "\r\n";
    out += entry.text;
    out += "\r\n";
  }
  // Written even when the caption is empty. The value runs to the next section header or the end
  // of the text.
  out += "~999\r\n";
  out += data.banner_caption;
  out += "\r\n";

  if (!data.auto_close_rules.empty()) {
    AppendHeader(out, "[AutoClose]");
    for (const tformat::AutoCloseRule& rule : data.auto_close_rules)
      out += CsvLine({rule.ClassPattern, rule.TitlePattern, rule.ProgramName, Decimal(rule.Action)});
  }
  AppendSection(out, "[Associations]", data.association_text);
  AppendSection(out, "[Firewall]", data.firewall_text);
  AppendSection(out, "[INF]", data.inf_text);
  AppendSection(out, "[MSI]", data.msi_text);
  AppendSection(out, "[Registry2]", data.registry2_text);

  std::string deletions;
  for (const tformat::FileDeletion& deletion : data.file_deletions) {
    // The remaining records are written with condition and flags as signed bytes: flags 0x88
    // become "-120", which the parser's uint8_t cast turns back into 0x88.
    if (!(deletion.Flags & kDeletionAtUninstall)) continue;
    deletions += CsvLine({deletion.Path, Decimal(int8_t(deletion.Condition)), deletion.Value,
                          Decimal(int8_t(deletion.Flags))});
  }
  // The lines were gathered first so that the header is omitted when no deletion qualifies.
  AppendSection(out, "[ConditionalDelete]", deletions);
  return out;
}

void ParseUninstallData(std::string_view text, UninstallData& data) { Parser(text, data).Run(); }

}  // namespace tess
