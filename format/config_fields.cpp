/*
 * Lists a configuration as (number, name, text) entries by walking DescribeConfig with a visitor
 * that records values instead of reading them. Field only remembers a number and a name; the value
 * call after it appends the entry through Add, so a value is listed under the latest Field. List
 * elements get their index from a prefix that Field puts before the name.
 */
#include "format/config_fields.h"

#include <cstdio>

#include "format/config_description.h"
#include "format/stream_reader.h"

namespace tformat {
namespace {

class FieldLister {
 public:
  std::vector<ConfigFieldValue> values;

  void Field(int number, const char* name) {
    number_ = number;
    name_ = prefix_ + name;
  }

  void U8(uint8_t v) { Add(std::to_string(v)); }
  void U16(uint16_t v, Limit) { Add(std::to_string(v)); }
  void U32(uint32_t v) { Add(std::to_string(v)); }
  void U32(uint32_t v, Limit) { Add(std::to_string(v)); }
  void I32(int32_t v) { Add(std::to_string(v)); }
  void U64(uint64_t v) { Add(std::to_string(v)); }
  void F64(double v) {
    char text[40];
    // 17 significant digits keep any two different doubles apart in a comparison: 0.1 prints as
    // 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.17g", v);
    Add(text);
  }
  void Date(const StoredDate& d) {
    char text[100];
    std::snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d", d.Year, d.Month, d.Day, d.Hour,
                  d.Minute, d.Second);
    Add(text);
  }
  void Reserved(size_t n) { Add(std::to_string(n) + " zero bytes"); }

  void CS(const std::string& v) { Add(QuoteBytes(v)); }
  void P1(const std::string& v) { Add(QuoteBytes(v)); }
  void P2(const std::string& v) { Add(QuoteBytes(v)); }
  void P4(const std::string& v) { Add(QuoteBytes(v)); }
  void CS(const std::u16string& v) { Add(QuoteUtf16(v)); }
  void P2(const std::u16string& v) { Add(QuoteUtf16(v)); }
  void P4(const std::u16string& v) { Add(QuoteUtf16(v)); }
  void Z8(const std::string& v) { Add(QuoteBytes(v)); }
  void Z16(const std::u16string& v) { Add(QuoteUtf16(v)); }
  void Bitmap(const std::string& v) { Add(QuoteBytes(v)); }

  bool When(bool condition) { return condition; }
  void Hook(ConfigHook) {}

  template <class T, class Describe>
  void CountedList(const std::vector<T>& list, Limit, Describe describe) {
    Add(std::to_string(list.size()));
    DescribeElements(list, name_, prefix_, describe);
  }

  template <class T, class Describe>
  void TerminatedList(const std::vector<T>& list, const std::string T::*first, const char*,
                      uint32_t, int, Describe describe) {
    Add(std::to_string(list.size()));
    // Copied because the Field call in the loop overwrites name_. Entry 0 of FileDeletions gives
    // "FileDeletions[0]" for its first text, then "FileDeletions[0].Condition" and so on.
    const std::string listName = name_;
    const int number = number_;
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string element = listName + "[" + std::to_string(i) + "]";
      Field(number, element.c_str());
      Z8(list[i].*first);
      prefix_ = element + ".";
      describe(list[i]);
      // Must be empty before the next Field call, which would otherwise name entry 1
      // "FileDeletions[0].FileDeletions[1]".
      prefix_.clear();
    }
  }

  void StringTables(const std::vector<std::u16string>& names,
                    const TextTable& table) {
    Add(std::to_string(names.size()));
    Field(80, "StringCount"), Add(std::to_string(table.Rows()));
    for (size_t i = 0; i < names.size(); ++i) {
      Field(81, ("LanguageNames[" + std::to_string(i) + "]").c_str()), Z16(names[i]);
    }
    // All languages of one string come before the next string, as in the stream.
    for (size_t id = 0; id < table.Rows(); ++id) {
      for (size_t lang = 0; lang < table.RowSize(id); ++lang) {
        Field(82, ("StringTable[" + std::to_string(id) + "][" + std::to_string(lang) + "]").c_str());
        Z16(table.Text(id, lang));
      }
    }
  }

  void EndMarker() { Add(std::to_string(kConfigEndMarker)); }

 private:
  void Add(std::string text) { values.push_back({number_, name_, std::move(text)}); }

  int number_ = 0;
  std::string name_;
  std::string prefix_;
};

}  // namespace

std::vector<ConfigFieldValue> ListConfigFields(const InstallerConfig& config) {
  FieldLister lister;
  DescribeConfig(lister, config);
  // A member of a local is not moved implicitly on return, so without std::move the whole list
  // would be copied.
  return std::move(lister.values);
}

std::string QuoteBytes(const std::string& bytes) {
  std::string out = "\"";
  // Unsigned, so that byte 0xE9 prints as \xE9; a negative char would be widened to an int and
  // print eight digits.
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += char(c);
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", c);
      out += esc;
    }
  }
  return out + "\"";
}

std::string QuoteUtf16(const std::u16string& text) {
  std::string out = "u\"";
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\') {
      out += char(c);
    } else {
      char esc[10];
      std::snprintf(esc, sizeof esc, "\\u%04X", unsigned(c));
      out += esc;
    }
  }
  return out + "\"";
}

}  // namespace tformat
