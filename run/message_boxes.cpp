#include "run/message_boxes.h"

#include <cwchar>
#include <vector>

#include "run/run_settings.h"
#include "corelib/win.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"

namespace tess {
namespace {

constexpr int kStringErrorCaption = 21;

// Texts come from the product's string table: only the first "%s" or "%d" is
// filled, and any other percent sign is shown as it is.
std::wstring FillFirst(const std::wstring& format, wchar_t conversion, const std::wstring& value) {
  const std::wstring marker = std::wstring(L"%") + conversion;
  const size_t at = format.find(marker);
  if (at == std::wstring::npos) return format;
  std::wstring out = format;
  out.replace(at, 2, value);
  return out;
}

}  // namespace

void ShowErrorBox(const std::wstring& text) {
  if (Settings().automatic_mode && !(Config().ProductFlagsHigh & tformat::kHighErrorBoxesInAutomaticMode)) return;
  std::wstring caption = GetString(kStringErrorCaption);
  if (caption.empty()) caption = L"Error";
  MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONSTOP | MB_SETFOREGROUND);
}

bool AskQuestion(const std::wstring& text, const std::wstring& caption) {
  if (Settings().silent_mode) return true;
  return MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) == IDYES;
}

std::wstring FormatText(const std::wstring& format, const std::wstring& argument) {
  return FillFirst(format, L's', argument);
}

std::wstring FormatNumber(const std::wstring& format, int number) {
  return FillFirst(format, L'd', std::to_wstring(number));
}

}  // namespace tess
