/*
 * Finds other programs' windows that match the configured rules and closes them, ends their
 * process or asks the user to close them. ApplyCloseRules first lists the top-level windows, then
 * reads each one's class and title and hands the first matching rule to Apply. The pattern tests
 * are separate functions without side effects.
 */
#include "run/close_rules.h"

#include "corelib/code_page.h"
#include "corelib/handles.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "payload/text_format.h"
#include "run/dialog_owner.h"
#include "run/exit_procedures.h"
#include "run/run_settings.h"

#include <vector>

namespace tess {
namespace {

std::string ClassOf(HWND window) {
  char name[256] = {};
  const int n = GetClassNameA(window, name, int(sizeof name));
  return std::string(name, size_t(n > 0 ? n : 0));
}

std::string TitleOf(HWND window) {
  const int length = GetWindowTextLengthA(window);
  if (length <= 0) return {};
  std::string title(size_t(length) + 1, '\0');
  const int n = GetWindowTextA(window, title.data(), length + 1);
  // The reported length can exceed the text actually copied, so the string is cut to the copied
  // count, which also drops the terminating null.
  title.resize(size_t(n > 0 ? n : 0));
  return title;
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

void Apply(const tformat::AutoCloseRule& rule, HWND window, const std::wstring& ask_text,
           const std::wstring& caption) {
  switch (rule.Action) {
    case tformat::kCloseActionClose:
    case tformat::kCloseActionQuit:
      ShowWindow(window, SW_RESTORE);
      SetForegroundWindow(window);
      // WM_CLOSE lets the program react, for example by offering to save; WM_QUIT ends the
      // thread's message loop without asking the window. Posting does not wait, so the program may
      // still be running afterwards.
      PostMessageW(window, rule.Action == tformat::kCloseActionClose ? WM_CLOSE : WM_QUIT, 0, 0);
      break;
    case tformat::kCloseActionAsk: {
      if (Settings().silent_mode) break;
      const std::wstring text =
          ReplaceProductPlaceholders(FormatProductText(ask_text, {qx::AnsiToWide(rule.ProgramName)}));
      // Retry only tests again whether the window is gone; if it still exists, the question
      // returns.
      while (IsWindow(window)) {
        if (MessageBoxW(DialogOwner(), text.c_str(), caption.c_str(),
                        MB_RETRYCANCEL | MB_ICONWARNING | MB_SETFOREGROUND) == IDCANCEL)
          CancelProcedure();
      }
      break;
    }
    case tformat::kCloseActionTerminate: {
      DWORD process_id = 0;
      GetWindowThreadProcessId(window, &process_id);
      const qx::UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, process_id));
      if (process) TerminateProcess(process.get(), 0);
      break;
    }
    default:
      break;
  }
}

}  // namespace

bool CloseRulePatternMatches(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return true;
  // "*Edit" matches "MyEditor", and "*" alone matches any text, because the empty rest is found
  // everywhere.
  if (pattern.front() == '*') return text.find(pattern.substr(1)) != std::string_view::npos;
  return pattern == text;
}

bool CloseRuleMatches(const tformat::AutoCloseRule& rule, int phase, std::string_view class_name,
                      std::string_view title) {
  if (!(rule.PhaseMask & phase)) return false;
  // Empty patterns match everything, so without this check such a rule would hit every window.
  if (rule.ClassPattern.empty() && rule.TitlePattern.empty()) return false;
  return CloseRulePatternMatches(rule.ClassPattern, class_name) && CloseRulePatternMatches(rule.TitlePattern, title);
}

void ApplyCloseRules(int phase, const std::wstring& ask_text, const std::wstring& caption) {
  const std::vector<tformat::AutoCloseRule>& rules = Config().AutoCloseRules;
  if (rules.empty()) return;
  std::vector<HWND> windows;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
  const DWORD own_process = GetCurrentProcessId();
  for (HWND window : windows) {
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    // Keeps the rules from closing the installer's own windows.
    if (process_id == own_process) continue;
    const std::string class_name = ClassOf(window);
    const std::string title = TitleOf(window);
    for (const tformat::AutoCloseRule& rule : rules) {
      if (!CloseRuleMatches(rule, phase, class_name, title)) continue;
      Apply(rule, window, ask_text, caption);
      // One rule per window: the order in the configuration decides, and later matches are
      // ignored.
      break;
    }
  }
}

}  // namespace tess
