// The status line of the component steps: string 77 with "<file>" standing
// for the file (or the description) being registered.
#pragma once

#include <string>
#include <string_view>

namespace tess {

std::wstring ComponentStatusText(std::wstring_view template_text, std::wstring_view subject);
void ShowComponentStatus(std::wstring_view subject);

// The last component of a path, for the error log's texts.
std::wstring_view ComponentFileName(std::wstring_view path);

}  // namespace tess
