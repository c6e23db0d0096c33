// The built-in English string table: a text for every string id the engine
// looks up, so a project needs no strings of its own. A language of the
// project starts from these texts and replaces the ids it names.
#pragma once

#include <span>
#include <string_view>

namespace tbuild {

// Index = string id; UTF-8. Texts with printf-style arguments keep exactly the
// arguments the engine passes (%s text, %d number, %c drive letter).
std::span<const std::string_view> EnglishStrings();

}  // namespace tbuild
