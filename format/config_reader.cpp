/*
 * Fills an InstallerConfig from the inflated stream by walking DescribeConfig with a visitor whose
 * value calls read from a StreamReader. The first corruption code sticks in code_; after that
 * Live() is false and the rest of the walk reads nothing more. At the hook points, empty fields
 * take fallbacks from earlier ones and the caller's ConfigHooks may step in while later fields are
 * still unread. Table texts can stay as offsets into the stream, which is why it is held by a
 * shared pointer.
 */
#include "format/config_reader.h"
#include "format/utf16_scan.h"

#include "format/checksum.h"
#include "format/config_description.h"
#include "format/stream_reader.h"

namespace tformat {
namespace {

// Most texts hold only CR LF pairs and stay as read; LF CR pairs keep their
// length and are swapped where they are; only lone breaks rebuild the text.
void FixLineBreaks(std::u16string& text, LineBreakFix fix) {
  if (fix == LineBreakFix::Rebuild) {
    text = NormalizeLineBreaks(text);
  } else if (fix == LineBreakFix::SwapPairs) {
    // Relies on every break being a two-character pair: the character after a LF is overwritten,
    // and the second ++i steps over the pair. "a LF CR b" becomes "a CR LF b".
    for (size_t i = 0; i + 1 < text.size(); ++i) {
      if (text[i] != u'\r' && text[i] != u'\n') continue;
      if (text[i] == u'\n') text[i] = u'\r', text[i + 1] = u'\n';
      ++i;
    }
  }
}

class ReaderVisitor {
 public:
  ReaderVisitor(TextTable::Stream stream, InstallerConfig& config,
                const ConfigReadOptions& options, ConfigHooks* hooks)
      : stream_(std::move(stream)), in_(*stream_), c_(config), options_(options), hooks_(hooks) {}

  int Code() const { return code_; }

  void Field(int, const char*) {}

  void U8(uint8_t& v) { if (Live()) in_.U8(v); }
  void U16(uint16_t& v, Limit limit) {
    if (Live()) in_.U16(v), Check(v, limit);
  }
  void U32(uint32_t& v) { if (Live()) in_.U32(v); }
  void U32(uint32_t& v, Limit limit) {
    if (Live()) in_.U32(v), Check(v, limit);
  }
  void I32(int32_t& v) { if (Live()) in_.I32(v); }
  void U64(uint64_t& v) { if (Live()) in_.U64(v); }
  void F64(double& v) { if (Live()) in_.F64(v); }
  void Date(StoredDate& d) {
    I32(d.Year), I32(d.Month), I32(d.Day), I32(d.Hour), I32(d.Minute), I32(d.Second);
  }
  void Reserved(size_t n) { if (Live()) in_.Skip(n); }

  void CS(std::string& v) { if (Live()) in_.CS(v); }
  void P1(std::string& v) { if (Live()) in_.P1(v); }
  void P2(std::string& v) { if (Live()) in_.P2(v); }
  void P4(std::string& v) { if (Live()) in_.P4(v); }
  void CS(std::u16string& v) { Wide(v, &StreamReader::CS); }
  void P2(std::u16string& v) { Wide(v, &StreamReader::P2); }
  void P4(std::u16string& v) { Wide(v, &StreamReader::P4); }
  void Z8(std::string& v) { if (Live()) in_.Z8(v); }
  void Z16(std::u16string& v) { if (Live()) in_.Z16(v); }

  void Bitmap(std::string& v) {
    int32_t length = 0;
    if (!Live()) return;
    in_.I32(length);
    // A negative length counts as 0 with no bytes following, so the cast below sees only positive
    // values.
    if (length > 0) {
      in_.Text(v, size_t(length));
    } else {
      v.clear();
    }
  }

  bool When(bool condition) { return Live() && condition; }

  template <class T, class Describe>
  void CountedList(std::vector<T>& list, Limit limit, Describe describe) {
    uint32_t count = 0;
    // The limit is checked before the list is sized, so a corrupt count cannot cause a huge
    // allocation.
    U32(count, limit);
    if (!Live()) return;
    list.assign(count, T{});
    for (auto& e : list) describe(e);
  }

  template <class T, class Describe>
  void TerminatedList(std::vector<T>& list, std::string T::*first, const char* terminator,
                      uint32_t max, int code, Describe describe) {
    list.clear();
    while (Live()) {
      T e{};
      in_.Z8(e.*first);
      if (e.*first == terminator) return;
      // Tested after the terminator and before the entry is added: with max 1000, the terminator
      // may follow entry 1000, but another entry there gives the code.
      if (list.size() == max) return Corrupt(code);
      describe(e);
      list.push_back(std::move(e));
    }
  }

  void StringTables(std::vector<std::u16string>& names, TextTable& table) {
    uint8_t languages = 0;
    uint32_t strings = 0;
    if (!Live()) return;
    in_.U8(languages);
    if (!Check(languages, kLanguageCountLimit)) return;
    in_.U32(strings);
    if (!Check(strings, kStringCountLimit)) return;
    names.assign(languages, {});
    for (auto& name : names) in_.Z16(name);
    // Comes before the rows, because the offsets that TableText hands to Refer count from the
    // start of this stream.
    table.ReferTo(stream_, strings, languages);
    for (size_t id = 0; id < strings; ++id) {
      // At the end of the data the end marker cannot follow any more; stop
      // rather than fill a table of empty texts.
      if (in_.AtEnd()) return Corrupt(kEndMarker);
      table.OpenRow(id);
      for (size_t language = 0; language < languages; ++language) TableText(table, id, language);
    }
  }

  void EndMarker() {
    uint32_t marker = 0;
    // A failed read and a wrong value give the same code.
    if (Live() && (!in_.U32(marker) || marker != kConfigEndMarker)) Corrupt(kEndMarker);
  }

  void Hook(ConfigHook point);

 private:
  bool Live() const { return code_ == 0; }
  void Corrupt(int code) {
    // Keeps the first code, since later ones could be mere consequences of it.
    if (code_ == 0) code_ = code;
  }
  // Returns Live() rather than the result of this test alone, so it is also false when an earlier
  // value was corrupt.
  bool Check(uint32_t value, Limit limit) {
    if (value < limit.Min || value > limit.Max) Corrupt(limit.Code);
    return Live();
  }
  void Wide(std::u16string& v, bool (StreamReader::*read)(std::string&)) {
    if (!Live()) return;
    std::string bytes = BytesFromUtf16(v);  // an invalid length keeps the old value
    (in_.*read)(bytes);
    v = Utf16FromBytes(bytes);
  }
  // Texts that stay as stored are referred to where the stream holds them.
  void TableText(TextTable& table, size_t id, size_t language) {
    const size_t start = in_.Position();
    size_t units = 0;
    LineBreakFix fix = LineBreakFix::None;
    // When no extent is given, the text is read through Z16 and the table gets its own copy.
    if (!in_.Z16Extent(units, fix)) {
      std::u16string text;
      in_.Z16(text, fix);
      if (options_.applyAdjustments) FixLineBreaks(text, fix);
      return table.Set(id, language, std::move(text));
    }
    // Breaks that would need fixing force a copy only when adjustments are on, as the shared
    // stream cannot be changed.
    const bool fixed = options_.applyAdjustments && fix != LineBreakFix::None;
    // Refer takes a 32-bit offset. Testing the position after the text covers its start as well;
    // texts ending beyond that range are copied.
    if (!fixed && in_.Position() <= 0xFFFFFFFFu) {
      return table.Refer(id, language, uint32_t(start), uint32_t(units));
    }
    std::u16string text = Utf16FromLe(stream_->data() + start, units);
    if (options_.applyAdjustments) FixLineBreaks(text, fix);
    table.Set(id, language, std::move(text));
  }
  void Default(std::u16string& field, const std::u16string& fallback) {
    if (options_.applyAdjustments && field.empty()) field = fallback;
  }
  void Adjust(ConfigHook point);
  // Uses the sum taken while inflating when the caller has one, and otherwise sums the whole
  // stream here.
  uint32_t StreamChecksum() const {
    if (options_.streamChecksum) return *options_.streamChecksum;
    return ConfigChecksum(stream_->data(), stream_->size());
  }

  // Declared before in_, which is built from *stream_: members are initialized in declaration
  // order.
  TextTable::Stream stream_;
  StreamReader in_;
  InstallerConfig& c_;
  const ConfigReadOptions& options_;
  ConfigHooks* hooks_;
  int code_ = 0;
};

// Applies the reader's own fallbacks, all of them off when applyAdjustments is false. Each case
// uses only fields already read at its point, and Default leaves a field that holds text alone.
void ReaderVisitor::Adjust(ConfigHook point) {
  if (!options_.applyAdjustments) return;
  switch (point) {
    case ConfigHook::AfterProductFlags:
      if (options_.silentMode) ApplySilentModeFlags(c_);
      break;
    case ConfigHook::AfterDisplayName:
      if (options_.productName) c_.DisplayName = *options_.productName;
      break;
    case ConfigHook::AfterDescription:
      Default(c_.Description, c_.DisplayName);
      break;
    case ConfigHook::AfterSharedPath:
      // With both fields empty, Publisher is preferred and DisplayName is the second choice.
      Default(c_.SharedPath, c_.Publisher.empty() ? c_.DisplayName : c_.Publisher);
      break;
    case ConfigHook::AfterProductStartMenu:
      Default(c_.ProductStartMenu, c_.DisplayName);
      break;
    case ConfigHook::AfterUninstallKey:
      Default(c_.UninstallKey, c_.DisplayName);
      break;
    case ConfigHook::AfterPrerequisite:
      Default(c_.PrerequisiteKey, c_.DisplayName);
      Default(c_.PrerequisiteName, c_.DisplayName);
      break;
    case ConfigHook::AfterDesktopFolder:
      if (c_.ProductFlagsHigh & 0x4000000u) Default(c_.DesktopFolder, c_.DisplayName);
      break;
    case ConfigHook::AfterEndMarker:
      // Left to the end although the caption is field 32; by now DisplayName and Description have
      // their final values.
      c_.BannerCaption = ReplaceProductPlaceholders(c_.BannerCaption, c_.DisplayName,
                                                    c_.Description, options_.windowsFolder);
      break;
    default:
      break;
  }
}

// Order matters: the reader's own adjustments come first, so the caller's hook sees the adjusted
// record, and the checksum is compared last. The AfterDialogPosition hook therefore runs even when
// the checksum then fails.
void ReaderVisitor::Hook(ConfigHook point) {
  if (!Live()) return;
  Adjust(point);
  // Remembered before the assignment below, after which the field would no longer be empty; the
  // hook is told whether the directory is only the product name.
  const bool tookDisplayName = point == ConfigHook::AfterDefaultInstallDir &&
                               options_.applyAdjustments && c_.DefaultInstallDir.empty();
  if (tookDisplayName) c_.DefaultInstallDir = c_.DisplayName;
  // Done whether or not adjustments are on.
  if (point == ConfigHook::AfterLanguageNames) c_.DefaultLanguage = DefaultLanguageIndex(c_.LanguageNames);
  if (hooks_) {
    switch (point) {
      case ConfigHook::AfterProductFlags: hooks_->AfterProductFlags(c_); break;
      case ConfigHook::AfterRunMode: hooks_->AfterRunMode(c_); break;
      case ConfigHook::AfterDialogPosition: hooks_->AfterDialogPosition(c_); break;
      case ConfigHook::AfterBitness: hooks_->AfterBitness(c_); break;
      case ConfigHook::AfterDisplayVersion: hooks_->AfterDisplayVersion(c_); break;
      case ConfigHook::AfterDefaultInstallDir: hooks_->ResolveDefaultInstallDir(c_, tookDisplayName); break;
      case ConfigHook::AfterDesktopFolder: hooks_->AfterDesktopFolder(c_); break;
      default: break;
    }
  }
  if (point == ConfigHook::AfterDialogPosition && options_.expectedChecksum &&
      StreamChecksum() != *options_.expectedChecksum) {
    Corrupt(kConfigChecksum);
  }
}

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// lowerWord must already be lower case, as only the text is folded. pos must not exceed the text
// size, or the subtraction would wrap.
bool MatchesAt(const std::u16string& text, size_t pos, std::u16string_view lowerWord) {
  if (text.size() - pos < lowerWord.size()) return false;
  for (size_t i = 0; i < lowerWord.size(); ++i) {
    if (FoldAscii(text[pos + i]) != lowerWord[i]) return false;
  }
  return true;
}

// Inserted text is not scanned again within the same call. lowerWord must not be empty, because an
// empty match would never advance i.
std::u16string ReplaceAll(const std::u16string& text, std::u16string_view lowerWord,
                          const std::u16string& by) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (MatchesAt(text, i, lowerWord)) {
      out += by;
      i += lowerWord.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace

int ReadConfiguration(std::shared_ptr<const std::vector<uint8_t>> stream, InstallerConfig& config,
                      const ConfigReadOptions& options, ConfigHooks* hooks) {
  // The visitor dereferences the stream, so a null pointer is replaced by an empty one.
  if (!stream) stream = std::make_shared<const std::vector<uint8_t>>();
  ReaderVisitor reader(std::move(stream), config, options, hooks);
  DescribeConfig(reader, config);
  return reader.Code();
}

int ReadConfiguration(std::span<const uint8_t> stream, InstallerConfig& config,
                      const ConfigReadOptions& options, ConfigHooks* hooks) {
  // The span is copied because the string table may go on referring to the stream after this call
  // returns.
  return ReadConfiguration(std::make_shared<const std::vector<uint8_t>>(stream.begin(), stream.end()),
                           config, options, hooks);
}

void ApplySilentModeFlags(InstallerConfig& config) {
  // Silent: no pages, no background, no questions, no Cancel, no finish page.
  config.ProductFlagsLow = (config.ProductFlagsLow & 0x7FFFFF7Fu) | 0x30600000u;
  // Clears bits 2, 3, 4, 9, 12 and 19, then sets bit 11: 0x0008121C becomes 0x800. Applying the
  // change twice gives the same flags.
  config.ProductFlagsHigh = (config.ProductFlagsHigh & ~0x0008121Cu) | 0x800u;
}

std::u16string NormalizeLineBreaks(const std::u16string& text) {
  if (!HasLineBreak(text.data(), text.size())) return text;
  std::u16string out;
  out.reserve(text.size() + text.size() / 8 + 16);
  size_t run = 0;  // start of the text since the last break
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    out.append(text, run, i - run);
    out += u"\r\n";
    const char16_t next = i + 1 < text.size() ? text[i + 1] : u'\0';
    // Only two different break characters form a pair: CR LF is one break, LF LF is two, and CR CR
    // LF gives two as well.
    if ((c == u'\r' && next == u'\n') || (c == u'\n' && next == u'\r')) ++i;
    run = i + 1;
  }
  // After a break at the very end, run equals the text size and nothing is appended.
  out.append(text, run, std::u16string::npos);
  return out;
}

size_t DefaultLanguageIndex(const std::vector<std::u16string>& names) {
  // Searches from the end, so the last "English" wins; without one, or with no names, the result
  // is 0. The test comes before the decrement, so an empty list does not wrap.
  for (size_t i = names.size(); i-- > 0;) {
    if (names[i] == u"English") return i;
  }
  return 0;
}

std::u16string ReplaceProductPlaceholders(const std::u16string& text, const std::u16string& product,
                                          const std::u16string& description,
                                          const std::u16string& windowsFolder) {
  // The passes run one after another, so a "<description>" or "<os>" inside the product name is
  // replaced as well.
  std::u16string out = ReplaceAll(text, u"<product>", product);
  out = ReplaceAll(out, u"<description>", description);
  return ReplaceAll(out, u"<os>", windowsFolder);
}

}  // namespace tformat
