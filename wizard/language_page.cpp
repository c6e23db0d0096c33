/*
 * Shows the list of languages and makes the user's choice the current one. ShowLanguagePage first
 * sets CurrentLanguage() from the Windows user locale, so the page opens with that row selected.
 * Every change of selection writes CurrentLanguage() again and reapplies the texts, so the page
 * follows the list while it is open. The list is owner-drawn: the page measures and paints the
 * rows itself. Leaving by Next or a double-click stores the row in chosen, which the caller reads
 * after Run returns.
 */
#include "corelib/path.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "run/background_window.h"
#include "wizard/page_controls.h"
#include "wizard/page_styles.h"
#include "wizard/pages.h"

#include <algorithm>

namespace tess {
namespace {

// An empty prefix matches nothing. Otherwise a failed locale lookup, which yields an empty name,
// would match the first language and "English" would not be tried.
bool BeginsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
  return !prefix.empty() && text.size() >= prefix.size() &&
         qx::EqualsIgnoringCase(std::wstring_view(text).substr(0, prefix.size()), prefix);
}

// The native name of the user's language, cut before "(" and trimmed.
std::wstring UserLanguageName() {
  wchar_t name[128] = {};
  if (!GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SNATIVELANGNAME, name, 128)) return {};
  std::wstring text(name);
  if (const size_t bracket = text.find(L'('); bracket != std::wstring::npos) text.resize(bracket);
  return std::wstring(qx::TrimBlanks(text));
}

// Mixes each channel in whole numbers: 255 and 0 at 20 percent give 255 * 20 / 100 = 51.
COLORREF Blend(COLORREF a, COLORREF b, int percent_of_a) {
  auto mix = [&](int x, int y) { return (x * percent_of_a + y * (100 - percent_of_a)) / 100; };
  return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

class LanguagePage final : public Page {
 public:
  LanguagePage() : Page(L"LanguageDlg", LayoutOf(tformat::PageStyleIndex::Language)) {}
  size_t chosen = 0;

 protected:
  std::wstring Title() const override { return String(tformat::kStrLanguageTitle); }
  std::wstring Text() const override { return String(tformat::kStrLanguageText); }
  std::wstring NextCaption() const override { return String(tformat::kStrNextButton); }

  bool OnInit() override {
    HWND list = Item(kCtlLanguages);
    // Row numbers serve as language indexes, so the list must keep the order of insertion and not
    // sort. It must also keep its own copy of the strings, as each one passed here is a temporary.
    for (const std::u16string& name : Config().LanguageNames)
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(name).c_str()));
    SendMessageW(list, LB_SETCURSEL, WPARAM(CurrentLanguage()), 0);
    SetFocus(list);
    return false;
  }

  bool OnNext() override {
    chosen = Selected();
    return true;
  }

  void OnCommand(int id, int code) override {
    if (id != kCtlLanguages) return;
    if (code == LBN_SELCHANGE) {
      // The index changes before ApplyTexts, which fetches the strings again.
      CurrentLanguage() = Selected();
      ApplyTexts();
      RedrawBackgroundWindow();
    } else if (code == LBN_DBLCLK) {
      // This path ends the page without going through OnNext, so the choice has to be stored here
      // as well.
      chosen = Selected();
      End(kCtlNext);
    }
  }

  bool OnMessage(UINT message, WPARAM, LPARAM lparam, INT_PTR& result) override {
    if (message == WM_MEASUREITEM) {
      auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
      if (item->CtlID != kCtlLanguages) return false;
      // One and a half text heights: a font 13 pixels high gives rows of 19.
      item->itemHeight = UINT(TextHeight() * 3 / 2);
      result = TRUE;
      return true;
    }
    if (message == WM_DRAWITEM) {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (item->CtlID != kCtlLanguages) return false;
      DrawLanguage(*item);
      result = TRUE;
      return true;
    }
    return false;
  }

 private:
  size_t Selected() const {
    const LRESULT index = SendMessageW(Item(kCtlLanguages), LB_GETCURSEL, 0, 0);
    const size_t count = Config().LanguageNames.size();
    // LB_GETCURSEL is negative when no row is selected. The current language then stands in, held
    // to the last valid index, or 0 when there are no names.
    if (index < 0 || count == 0) return std::min(CurrentLanguage(), count ? count - 1 : 0);
    return std::min(size_t(index), count - 1);
  }

  int TextHeight() const {
    HWND dialog = window();
    HDC dc = GetDC(dialog);
    // A fresh device context has the system font, so the dialog's font must be selected before
    // measuring, and the old one put back before the release.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    return metrics.tmHeight > 0 ? metrics.tmHeight : 13;
  }

  void DrawLanguage(const DRAWITEMSTRUCT& item) const {
    // Windows sends item -1 to draw the focus of an empty list; there is no text to fetch.
    if (item.itemID == UINT(-1)) return;
    const bool selected = item.itemState & ODS_SELECTED;
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const int length = int(SendMessageW(item.hwndItem, LB_GETTEXTLEN, item.itemID, 0));
    // One extra unit holds the terminator LB_GETTEXT writes; the resize below drops it. An error
    // length of -1 becomes an empty name.
    std::wstring name(size_t(std::max(length, 0)) + 1, L'\0');
    SendMessageW(item.hwndItem, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(name.data()));
    name.resize(size_t(std::max(length, 0)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const int height = r.bottom - r.top;
    RECT text = r;
    text.left += height / 3;  // half the text height, the text being two thirds of the item
    DrawTextW(dc, name.c_str(), int(name.size()), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (item.itemState & ODS_FOCUS) {
      HPEN pen = CreatePen(PS_SOLID, std::max(1, height / 16),
                           Blend(GetSysColor(COLOR_HIGHLIGHTTEXT), GetSysColor(COLOR_HIGHLIGHT), 20));
      HGDIOBJ old_pen = SelectObject(dc, pen);
      // The null brush keeps Rectangle from painting over the text just drawn.
      HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
      Rectangle(dc, r.left, r.top, r.right, r.bottom);
      SelectObject(dc, old_brush);
      SelectObject(dc, old_pen);
      DeleteObject(pen);
    }
  }
};

}  // namespace

size_t PreselectedLanguage(const std::wstring& native_name) {
  const auto& names = Config().LanguageNames;
  // The prefixes form the outer loop, so a match for the user's own language anywhere in the list
  // wins over an earlier "English" entry.
  for (const std::wstring& prefix : {native_name, std::wstring(L"English")}) {
    for (size_t i = 0; i < names.size(); ++i)
      if (BeginsWithNoCase(Wide(names[i]), prefix)) return i;
  }
  return 0;
}

std::optional<size_t> ShowLanguagePage() {
  if (Config().LanguageNames.empty()) return CurrentLanguage();
  CurrentLanguage() = PreselectedLanguage(UserLanguageName());
  LanguagePage page;
  if (page.Run() != kCtlNext) return std::nullopt;
  CurrentLanguage() = page.chosen;
  return page.chosen;
}

}  // namespace tess
