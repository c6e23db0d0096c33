/*
 * Keeps the running log, a temporary file of UTF-8 text, and the functions that append to it.
 * Narrow text goes through LogText, wide text through LogWide, and both end in WriteRunningLog.
 * While no log is open they write nothing, so callers need not check first. The error log is
 * separate: a string in memory that works without the file.
 */
#include "run/running_log.h"

#include "corelib/code_page.h"
#include "corelib/disk_file.h"
#include "corelib/file_error.h"

#include <cstdarg>
#include <memory>

namespace tess {
namespace {

std::unique_ptr<qx::DiskFile>& RunningLog() {
  static std::unique_ptr<qx::DiskFile> file;
  return file;
}

void WriteRunningLog(std::string_view utf8) {
  auto& file = RunningLog();
  if (!file || utf8.empty()) return;
  file->Write(utf8.data(), int32_t(utf8.size()));
}

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string Utf8From1252(std::string_view text) {
  // ASCII bytes are the same in code page 1252 and UTF-8, so such text needs no conversion.
  if (IsAscii(text)) return std::string(text);
  std::wstring wide;
  qx::CodePageToWide(text, qx::kCodePageWestern, wide);
  return LogUtf8(wide);
}

bool OpenRunningLog() {
  auto& file = RunningLog();
  if (file) return true;
  auto opened = std::make_unique<qx::DiskFile>();
  // Deleted by the system when the process ends, however it ends: a killed or
  // crashed run leaves no scratch file behind.
  if (opened->Open(std::wstring_view(), qx::kOpenNewTemp, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE) !=
      qx::kFileOk)
    return false;
  // Stored only once it is open, so a non-null pointer means a log that can be written.
  file = std::move(opened);
  return true;
}

void CloseRunningLog() {
  auto& file = RunningLog();
  if (!file) return;
  // The name is taken first because the file object is gone after the reset. The system normally
  // deletes the file on closing, so the deletion below may find nothing, and its result is
  // ignored.
  const std::wstring name = file->WideName();
  file.reset();
  if (!name.empty()) DeleteFileW(name.c_str());
}

bool RunningLogIsOpen() { return RunningLog() != nullptr; }

std::wstring RunningLogPath() { return RunningLog() ? RunningLog()->WideName() : std::wstring(); }

// An empty result can mean no log, an empty log or a failed read; the caller cannot tell them
// apart.
std::string RunningLogContent() {
  auto& file = RunningLog();
  if (!file) return {};
  const int32_t size = file->Size();
  if (size <= 0) return {};
  std::string content(size_t(size), '\0');
  if (!file->ReadAt(content.data(), size, 0)) return {};
  return content;
}

// A surrogate without its partner has no valid UTF-8 form, so it becomes "?". The units D83D DE00
// stay as a pair, while D83D followed by "a" gives "?a".
std::string LogUtf8(std::wstring_view text) {
  std::wstring clean(text);
  for (size_t i = 0; i < clean.size(); ++i) {
    const bool high = clean[i] >= 0xD800 && clean[i] <= 0xDBFF;
    const bool low = clean[i] >= 0xDC00 && clean[i] <= 0xDFFF;
    if (high && i + 1 < clean.size() && clean[i + 1] >= 0xDC00 && clean[i + 1] <= 0xDFFF) {
      // Steps over the low half, which would otherwise be taken for a lone one and replaced.
      ++i;
    } else if (high || low) {
      clean[i] = L'?';
    }
  }
  return qx::WideToUtf8(clean);
}

void LogText(std::string_view text) {
  if (!RunningLog() || text.empty()) return;
  // A leading "|" marks text to be written as it stands, without the mark: "|abc" writes "abc",
  // and "|" alone writes nothing.
  if (text.front() == '|') {
    WriteRunningLog(text.substr(1));
  } else {
    WriteRunningLog(Utf8From1252(text));
  }
}

void LogString(const qx::String& text) { LogText(text.View()); }

void LogWide(std::wstring_view text) {
  if (RunningLog()) WriteRunningLog(LogUtf8(text));
}

void LogWide(const qx::String& text) { LogWide(text.WView()); }

void LogFormat(const char* format, ...) {
  // Checked before formatting, so a run without a log does not spend time on it.
  if (!RunningLog()) return;
  qx::String text;
  va_list args;
  va_start(args, format);
  text.FormatV(format, args);
  va_end(args);
  LogText(text.View());
}

void LogFormatWide(const wchar_t* format, ...) {
  if (!RunningLog()) return;
  qx::String text;
  va_list args;
  va_start(args, format);
  text.FormatWV(format, args);
  va_end(args);
  LogWide(text.WView());
}

void LogConcat(const char* first, ...) {
  std::string text;
  va_list args;
  va_start(args, first);
  // The arguments must end with a null pointer, or the loop reads past them. The parts are joined
  // before LogText sees them, so a "|" counts only at the start of the whole text.
  for (const char* part = first; part; part = va_arg(args, const char*)) text += part;
  va_end(args);
  LogText(text);
}

void LogConcatWide(const wchar_t* first, ...) {
  std::wstring text;
  va_list args;
  va_start(args, first);
  for (const wchar_t* part = first; part; part = va_arg(args, const wchar_t*)) text += part;
  va_end(args);
  LogWide(text);
}

// The list knows its length, so this form needs no closing null.
void LogConcat(std::initializer_list<std::string_view> texts) {
  std::string text;
  for (const std::string_view part : texts) text += part;
  LogText(text);
}

void LogConcatWide(std::initializer_list<std::wstring_view> texts) {
  std::wstring text;
  for (const std::wstring_view part : texts) text += part;
  LogWide(text);
}

std::string& ErrorLog() {
  static std::string log;
  return log;
}

}  // namespace tess
