#include "run/message_boxes.h"
#include "run/dialog_owner.h"

#include "corelib/win.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "run/exit_procedures.h"
#include "run/run_settings.h"

#include <cwchar>
#include <vector>

namespace tess {
namespace {


}  // namespace

void ShowErrorBox(const std::wstring& text) {
  if (Settings().automatic_mode && !(Config().ProductFlagsHigh & tformat::kHighErrorBoxesInAutomaticMode)) return;
  std::wstring caption = GetString(tformat::kStrErrorCaption);
  if (caption.empty()) caption = L"Error";
  MessageBoxW(DialogOwner(), text.c_str(), caption.c_str(), MB_OK | MB_ICONSTOP | MB_SETFOREGROUND);
}

void ReportRefusal(const std::wstring& text) {
  WriteToStandardError(text);
  ShowErrorBox(text);
}

bool AskQuestion(const std::wstring& text, const std::wstring& caption) {
  if (Settings().silent_mode) return true;
  return MessageBoxW(DialogOwner(), text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) == IDYES;
}

}  // namespace tess
