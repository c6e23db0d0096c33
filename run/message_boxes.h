// The wizard's error box and question, with the automatic-mode rules.
#pragma once

#include <string>

namespace tess {

// Stop icon, caption string 21 ("Error" when empty); shown only outside
// automatic mode, or in it when the product asks for error boxes.
void ShowErrorBox(const std::wstring& text);

// Yes/No; Yes without showing anything in silent mode.
bool AskQuestion(const std::wstring& text, const std::wstring& caption);

// printf-style formatting of a string-table text with one argument.
std::wstring FormatText(const std::wstring& format, const std::wstring& argument);
std::wstring FormatNumber(const std::wstring& format, int number);

}  // namespace tess
