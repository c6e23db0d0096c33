// The run's error box and question, with the automatic- and silent-mode rules.
#pragma once

#include <string>

namespace tess {

// Stop icon, caption string 21 ("Error" when empty); shown only outside
// automatic mode, or in it when the product asks for error boxes.
void ShowErrorBox(const std::wstring& text);

// Why the run cannot go on, before anything was installed: to the standard
// error handle and to the error box; the caller ends the run with kExitRefused.
void ReportRefusal(const std::wstring& text);

// Yes/No; Yes without showing anything in silent mode.
bool AskQuestion(const std::wstring& text, const std::wstring& caption);

}  // namespace tess
