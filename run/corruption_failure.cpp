/*
 * Ends the run with a message that the installer is damaged, using the translated text or a
 * built-in one.
 */
#include "run/corruption_failure.h"

#include "payload/string_table.h"
#include "payload/text_format.h"
#include "run/exit_procedures.h"

namespace tess {
namespace {

constexpr wchar_t kBuiltInText[] =
    L"This installation program is corrupt.  This is usually caused by a faulty download, but it "
    L"can also be caused by a virus on your computer.  The installation cannot proceed.\r\n\r\n"
    L"Delete the corrupted installer (to prevent caching), then re-download it.  If the problem "
    L"persists, check your system for viruses.\r\n\r\nError code: %d";

}  // namespace

void CorruptionFailure(int code) {
  std::wstring text = GetString(tformat::kStrCorruptInstaller);
  // The built-in text keeps the message readable when the string table gives nothing; its %d
  // receives the code, as in "Error code: 7".
  if (text.empty()) text = kBuiltInText;
  FatalMessage(FormatProductText(text, {code}));
}

}  // namespace tess
