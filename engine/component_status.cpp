/*
 * Fills the status line's template with a subject and cuts file names from paths.
 */
#include "engine/component_status.h"

#include "payload/string_table.h"
#include "run/progress.h"

namespace tess {

std::wstring ComponentStatusText(std::wstring_view template_text, std::wstring_view subject) {
  constexpr std::wstring_view kPlace = L"<file>";
  std::wstring text;
  for (size_t at = 0;;) {
    const size_t found = template_text.find(kPlace, at);
    if (found == std::wstring_view::npos) return text.append(template_text.substr(at));
    text.append(template_text.substr(at, found - at)).append(subject);
    at = found + kPlace.size();
  }
}

void ShowComponentStatus(std::wstring_view subject) {
  ShowStatus(ComponentStatusText(GetString(tformat::kStrStatusRegistering), subject));
}

std::wstring_view ComponentFileName(std::wstring_view path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

}  // namespace tess
