/*
 * Serializes a configuration record by letting DescribeConfig drive a visitor whose methods append
 * values to a private buffer. Field comes before the value it announces, because both the recorded
 * offset and any failure report use the number and name it set last. A value that cannot be stored
 * does not stop the walk: the first failure is kept and later values may still be written. The
 * buffer therefore counts only when the result is ok, and only then is it appended to the caller's
 * vector.
 */
#include "format/config_writer.h"

#include "format/config_description.h"
#include "format/stream_reader.h"
#include "format/stream_writer.h"

namespace tformat {
namespace {

// Saturates instead of truncating: 0x100000001 entries would otherwise wrap to 1 and could pass a
// limit check.
uint32_t ClampCount(size_t n) { return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(n); }

class WriterVisitor {
 public:
  const ConfigWriteResult& Result() const { return result_; }
  std::vector<uint8_t>& Bytes() { return bytes_; }

  void Field(int number, const char* name) {
    number_ = number;
    name_ = prefix_ + name;
    // Offsets count from the private buffer's start, so bytes already in the caller's vector are
    // not included.
    if (offsets_) offsets_->push_back({number, name_, bytes_.size()});
  }
  void RecordOffsets(std::vector<ConfigFieldOffset>* offsets) { offsets_ = offsets; }

  void U8(uint8_t v) { out_.U8(v); }
  void U16(uint16_t v, Limit limit) {
    if (Check(v, limit)) out_.U16(v);
  }
  void U32(uint32_t v) { out_.U32(v); }
  void U32(uint32_t v, Limit limit) {
    if (Check(v, limit)) out_.U32(v);
  }
  void I32(int32_t v) { out_.I32(v); }
  void U64(uint64_t v) { out_.U64(v); }
  void F64(double v) { out_.F64(v); }
  void Date(const StoredDate& d) {
    for (int32_t v : {d.Year, d.Month, d.Day, d.Hour, d.Minute, d.Second}) out_.I32(v);
  }
  void Reserved(size_t n) { out_.Zeros(n); }

  void CS(const std::string& v) { Require(out_.CS(v), "longer than 0x40000000 bytes"); }
  void P1(const std::string& v) { Require(out_.P1(v), "longer than 255 bytes"); }
  void P2(const std::string& v) { Require(out_.P2(v), "longer than 65535 bytes"); }
  void P4(const std::string& v) { Require(out_.P4(v), "longer than 0x7FFFFFFF bytes"); }
  // The length limits apply to the UTF-16 bytes, two per code unit, so the P2 form holds at most
  // 32767 units.
  void CS(const std::u16string& v) { CS(BytesFromUtf16(v)); }
  void P2(const std::u16string& v) { P2(BytesFromUtf16(v)); }
  void P4(const std::u16string& v) { P4(BytesFromUtf16(v)); }
  void Z8(const std::string& v) { Require(out_.Z8(v), "contains a NUL byte"); }
  void Z16(const std::u16string& v) { Require(out_.Z16(v), "contains a NUL character"); }
  void Bitmap(const std::string& v) { P4(v); }

  bool When(bool condition) { return condition; }
  void Hook(ConfigHook) {}

  // Stores the count ahead of the elements; a count outside the limit writes neither.
  template <class T, class Describe>
  void CountedList(const std::vector<T>& list, Limit limit, Describe describe) {
    if (!Check(ClampCount(list.size()), limit)) return;
    out_.U32(uint32_t(list.size()));
    DescribeElements(list, name_, prefix_, describe);
  }

  // Stores no count: the terminator, written in place of a further entry's first text, ends the
  // list. The first text is therefore written here, and describe handles the remaining members.
  template <class T, class Describe>
  void TerminatedList(const std::vector<T>& list, const std::string T::*first,
                      const char* terminator, uint32_t max, int, Describe describe) {
    if (list.size() > max) return Fail("more than " + std::to_string(max) + " entries");
    // Copied because each Field call below replaces name_.
    const std::string listName = name_;
    const int number = number_;
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string element = listName + "[" + std::to_string(i) + "]";
      Field(number, element.c_str());
      // Such an entry could not be told from the end of the list.
      if (list[i].*first == terminator) return Fail("equals the list terminator");
      Z8(list[i].*first);
      // Members passed to Field by describe now get names such as "FileDeletions[3].Value".
      prefix_ = element + ".";
      describe(list[i]);
      prefix_.clear();
    }
    out_.Z8(terminator);
  }

  void StringTables(const std::vector<std::u16string>& names,
                    const TextTable& table) {
    if (!Check(ClampCount(names.size()), kLanguageCountLimit)) return;
    out_.U8(uint8_t(names.size()));
    Field(80, "StringCount");
    if (!Check(ClampCount(table.Rows()), kStringCountLimit)) return;
    out_.U32(uint32_t(table.Rows()));
    for (size_t i = 0; i < names.size(); ++i) {
      Field(81, ("LanguageNames[" + std::to_string(i) + "]").c_str());
      Z16(names[i]);
    }
    for (size_t id = 0; id < table.Rows(); ++id) {
      Field(82, ("StringTable[" + std::to_string(id) + "]").c_str());
      // Rows carry no length of their own, so each must match the language count.
      if (table.RowSize(id) != names.size()) return Fail("row does not hold one text per language");
      for (size_t language = 0; language < names.size(); ++language) Z16(table.Text(id, language));
    }
  }

  void EndMarker() { out_.U32(kConfigEndMarker); }

 private:
  bool Check(uint32_t value, Limit limit) {
    if (value >= limit.Min && value <= limit.Max) return true;
    Fail(std::to_string(value) + " is outside " + std::to_string(limit.Min) + ".." +
         std::to_string(limit.Max));
    return false;
  }
  void Require(bool ok, const char* reason) {
    if (!ok) Fail(reason);
  }
  void Fail(const std::string& reason) {
    // Later failures are dropped, so the report names the earliest one in stream order.
    if (result_.ok) result_ = {false, number_, name_, reason};
  }

  // Declared before out_, which is constructed from it.
  std::vector<uint8_t> bytes_;
  StreamWriter out_{bytes_};
  ConfigWriteResult result_;
  int number_ = 0;
  std::string name_;
  std::string prefix_;
  std::vector<ConfigFieldOffset>* offsets_ = nullptr;
};

}  // namespace

ConfigWriteResult WriteConfiguration(const InstallerConfig& config, std::vector<uint8_t>& out,
                                     std::vector<ConfigFieldOffset>* offsets) {
  WriterVisitor writer;
  writer.RecordOffsets(offsets);
  DescribeConfig(writer, config);
  if (writer.Result()) out.insert(out.end(), writer.Bytes().begin(), writer.Bytes().end());
  return writer.Result();
}

}  // namespace tformat
