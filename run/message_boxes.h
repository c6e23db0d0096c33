// The run's message boxes: one way to show them (relabelled buttons, the
// program's icon and pictures, centred), and the error box and question with
// the automatic- and silent-mode rules.
#pragma once

#include "corelib/win.h"

#include <string>

namespace tess {

// MessageBoxW owned by DialogOwner(), put in the foreground; its Yes, No,
// Cancel and Retry buttons get strings 79, 80, 49 and 100. Shows nothing in
// silent mode and answers IDOK (IDYES for a Yes/No box). An empty caption is
// the program's name.
int ShowMessage(const std::wstring& text, const std::wstring& caption, UINT style);

// Stop icon, caption string 21 ("Error" when empty); shown only outside
// automatic mode, or in it when the product asks for error boxes.
void ShowErrorBox(const std::wstring& text);

// Why the run cannot go on, before anything was installed: to the standard
// error handle and to the error box; the caller ends the run with kExitRefused.
void ReportRefusal(const std::wstring& text);

// Yes/No; Yes without showing anything in silent mode.
bool AskQuestion(const std::wstring& text, const std::wstring& caption);

}  // namespace tess
