#include "run/corruption_failure.h"

#include "run/exit_procedures.h"
#include "payload/string_table.h"

namespace tess {
namespace {

constexpr wchar_t kBuiltInText[] =
    L"This installation program is corrupt.  This is usually caused by a faulty download, but it "
    L"can also be caused by a virus on your computer.  The installation cannot proceed.\r\n\r\n"
    L"Delete the corrupted installer (to prevent caching), then re-download it.  If the problem "
    L"persists, check your system for viruses.\r\n\r\nError code: %d";

// The text comes from the payload, so it is never used as a format: only
// "%d" is filled in.
std::wstring WithCode(std::wstring text, int code) {
  const std::wstring number = std::to_wstring(code);
  for (size_t at = text.find(L"%d"); at != std::wstring::npos; at = text.find(L"%d", at + number.size()))
    text.replace(at, 2, number);
  return text;
}

}  // namespace

void CorruptionFailure(int code) {
  std::wstring text = GetString(13);
  if (text.empty()) text = kBuiltInText;
  FatalMessage(WithCode(text, code));
}

}  // namespace tess
