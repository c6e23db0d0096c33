// Closing the product's running programs before their files are replaced or
// removed, by the configuration's close rules (the uninstaller's come from
// Uninstall.DAT).
#pragma once

#include "format/config_record.h"

#include <string>
#include <string_view>

namespace tess {

// A rule's pattern against a window's class name or title: empty is not
// tested, a leading "*" asks for the rest anywhere in the text, anything
// else for the whole text; letter case counts.
bool CloseRulePatternMatches(std::string_view pattern, std::string_view text);

// Whether `rule` applies in `phase` (a tformat::kClosePhase* bit) to a
// window with this class name and title. A rule with both patterns empty
// never matches.
bool CloseRuleMatches(const tformat::AutoCloseRule& rule, int phase, std::string_view class_name,
                      std::string_view title);

// Applies the rules of Config().AutoCloseRules of `phase` to every top-level
// window of other processes. `ask_text` and `caption` make the question of
// the asking action ("%s" receives the program name); Cancel there runs the
// cancel procedure.
void ApplyCloseRules(int phase, const std::wstring& ask_text, const std::wstring& caption);

}  // namespace tess
