// The wizard's pages as the flow uses them: each shows its page in the layout
// style the product gives it and reports how the user left it.
#pragma once

#include "corelib/win.h"

#include <optional>
#include <string>

namespace tess {

// The chosen language (already made current), or nothing for Cancel.
std::optional<size_t> ShowLanguagePage();

// True for Next (OK in layout 0, where the greeting is a message box).
bool ShowGreetingPage();

// True once the right password was typed; false for Cancel.
bool ShowPasswordPage();

// One licence or read-me text as the configuration stores it (RTF, or UTF-16
// bytes); true for Next.
enum class TextPageKind { kLicence, kReadme };
bool ShowTextPage(TextPageKind kind, const std::string& text);

// True when the user chose to uninstall the earlier version.
bool ShowMustUninstallPage();

// The folder page; `folder` is shown and, on Next, holds what was typed.
bool ShowChooseDirPage(std::wstring& folder);

// The start-menu page; on Next `folder` holds the chosen folder.
bool ShowStartMenuPage(std::wstring& folder);

// The finish page: records the choices in CurrentRun().finish.
void ShowFinishPage();

// The progress window, modeless, until DestroyProgressWindow; it feeds the
// installation's progress and status. Nothing when the product has none.
void CreateProgressWindow();
void DestroyProgressWindow();

// What Next on the start-menu page accepts: no character of / " < > | * ? : ;
// no leading backslash, no two in a row, not empty.
bool IsUsableStartMenuFolder(const std::wstring& folder);

// The language preselected on the language page: the first name beginning
// with `native_name` (ignoring case), else with "English", else the first.
size_t PreselectedLanguage(const std::wstring& native_name);

}  // namespace tess
