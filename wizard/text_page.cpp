/*
 * Shows a licence or readme text as a wizard page and reports whether the user chose the Next
 * button. Text that starts as RTF goes into a rich-edit control that replaces the dialog's plain
 * box; other text is read as UTF-16 and put into the plain box. The rich-edit path also starts a
 * timer that keeps the caret hidden.
 */
#include "corelib/code_page.h"
#include "corelib/handles.h"
#include "wizard/page_controls.h"
#include "wizard/page_styles.h"
#include "wizard/pages.h"

#include <richedit.h>

#include <string_view>

namespace tess {
namespace {

constexpr UINT_PTR kCaretTimer = 1;
constexpr UINT kFirstCaretHide = 100;   // ms after opening
constexpr UINT kNextCaretHide = 250;    // ms after that
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16Mark = "\xFF\xFE";

std::string_view WithoutUtf8Mark(std::string_view text) {
  if (text.substr(0, kUtf8Mark.size()) == kUtf8Mark) text.remove_prefix(kUtf8Mark.size());
  return text;
}

// A UTF-8 mark before the RTF header is tolerated here, and ShowRtf() strips it again before
// loading the text.
bool IsRtf(std::string_view text) { return WithoutUtf8Mark(text).substr(0, 5) == "{\\rtf"; }

// UTF-16 bytes (little-endian) as text, without a leading byte-order mark.
std::wstring Utf16Text(std::string_view bytes) {
  if (bytes.substr(0, kUtf16Mark.size()) == kUtf16Mark) bytes.remove_prefix(kUtf16Mark.size());
  // Two bytes make one character, so an odd last byte is dropped: 5 bytes give 2 characters.
  std::wstring text(bytes.size() / 2, L'\0');
  // The bytes 41 00 give 0x0041. The casts to uint8_t keep bytes from 0x80 up from being
  // sign-extended into the high half.
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = wchar_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
  return text;
}

// The rich-edit class of the newest library the system has; loaded once.
const wchar_t* RichEditClass() {
  // The static handle keeps the library loaded, as its window class is needed for as long as such
  // a control exists.
  static qx::UniqueLibrary library;
  static const wchar_t* name = nullptr;
  if (!name) {
    // The comma first stores the handle, then tests it. When neither library loads, the name stays
    // null and the next call tries again.
    if (library.reset(LoadLibraryW(L"msftedit.dll")), library) {
      name = MSFTEDIT_CLASS;
    } else if (library.reset(LoadLibraryW(L"riched20.dll")), library) {
      name = RICHEDIT_CLASSW;
    }
  }
  return name;
}

class TextPage final : public Page {
 public:
  TextPage(TextPageKind kind, const std::string& text)
      : Page(kind == TextPageKind::kLicence ? L"LicenseDlg" : L"ReadmeDlg",
             LayoutOf(kind == TextPageKind::kLicence ? tformat::PageStyleIndex::License : tformat::PageStyleIndex::Readme)),
        kind_(kind), text_(text) {}

 protected:
  std::wstring Title() const override {
    return String(kind_ == TextPageKind::kLicence ? tformat::kStrLicenceTitle : tformat::kStrReadmeTitle);
  }
  std::wstring Text() const override {
    return String(kind_ == TextPageKind::kLicence ? tformat::kStrLicenceText : tformat::kStrReadmeText);
  }
  std::wstring NextCaption() const override {
    return String(kind_ == TextPageKind::kLicence ? tformat::kStrLicenceAccept : tformat::kStrNextButton);
  }
  std::wstring CancelCaption() const override {
    return String(kind_ == TextPageKind::kLicence ? tformat::kStrLicenceDecline : tformat::kStrCancelButton);
  }

  bool OnInit() override {
    HWND box = Item(kCtlTextBox);
    // RTF is tested first so that the library is loaded only when needed, and loading it registers
    // the class before the control is created.
    if (IsRtf(text_) && RichEditClass()) {
      HWND rich = ReplaceWithRichEdit(box);
      // A failed creation leaves the plain box in place, and the code below fills it instead.
      if (rich) {
        ShowRtf(rich);
        return true;
      }
    }
    SetMargins(box);
    const std::wstring text = Utf16Text(text_);
    // If the wide call fails, the text is set once more in the Western code page through the ANSI
    // call.
    if (!SetWindowTextW(box, text.c_str())) {
      std::string narrow;
      qx::WideToCodePage(text, qx::kCodePageWestern, narrow);
      SetWindowTextA(box, narrow.c_str());
    }
    return true;
  }

  bool OnMessage(UINT message, WPARAM wparam, LPARAM, INT_PTR& result) override {
    if (message != WM_TIMER || wparam != kCaretTimer) return false;
    // Hiding is repeated because the control brings up a new caret when it gets the focus again.
    HideCaret(Item(kCtlTextBox));
    if (!caret_timer_repeating_) {
      caret_timer_repeating_ = true;
      // Setting a timer with the same id replaces the 100 ms interval by 250 ms; the flag makes
      // this happen once.
      SetTimer(window(), kCaretTimer, kNextCaretHide, nullptr);
    }
    result = 0;
    return true;
  }

  void OnDestroy() override { KillTimer(window(), kCaretTimer); }

 private:
  void SetMargins(HWND box) const {
    const LONG base = GetDialogBaseUnits();
    // The base units are the size of an average system-font character. At 8 by 16 this gives 2
    // pixels at the sides and 4 at the top and bottom.
    const int horizontal = int(LOWORD(base) * 35 / 100);
    const int vertical = int(HIWORD(base) * 30 / 100);
    SendMessageW(box, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(horizontal, horizontal));
    RECT r{};
    // EM_SETMARGINS covers only left and right, so the space above and below is made by shrinking
    // the formatting rectangle.
    SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    r.top += vertical;
    r.bottom -= vertical;
    SendMessageW(box, EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&r));
  }

  // A rich-edit control in the plain box's place and tab position, with its id.
  HWND ReplaceWithRichEdit(HWND box) {
    RECT r{};
    GetWindowRect(box, &r);
    // Passing 2 points converts both corners of the rectangle from screen to client coordinates.
    MapWindowPoints(nullptr, window(), reinterpret_cast<POINT*>(&r), 2);
    HWND rich = CreateWindowExW(WS_EX_CLIENTEDGE, RichEditClass(), L"",
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                                r.left, r.top, r.right - r.left, r.bottom - r.top, window(), nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!rich) return nullptr;
    SendMessageW(rich, WM_SETFONT, SendMessageW(box, WM_GETFONT, 0, 0), FALSE);
    // Placing the control right behind the box gives it the box's tab position, so this and the
    // font copy must come before the box is destroyed.
    SetWindowPos(rich, box, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    DestroyWindow(box);
    // The id is taken over once the box is gone, so that Item(kCtlTextBox) finds the rich-edit
    // control from here on.
    SetWindowLongPtrW(rich, GWLP_ID, kCtlTextBox);
    return rich;
  }

  void ShowRtf(HWND rich) {
    SendMessageW(rich, EM_SETBKGNDCOLOR, 0, RGB(255, 255, 255));
    const std::string rtf(WithoutUtf8Mark(text_));
    SETTEXTEX how{ST_DEFAULT, CP_ACP};
    // The control recognises RTF by its opening characters, so a mark left in front would make it
    // show the source as plain text.
    SendMessageW(rich, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how), reinterpret_cast<LPARAM>(rtf.c_str()));
    HDC dc = GetDC(rich);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(rich, dc);
    // The zoom is the fraction dpi / 96; 144 dpi gives 150 percent.
    if (dpi != 96) SendMessageW(rich, EM_SETZOOM, WPARAM(dpi), 96);
    // Makes the control lay the text out before it is first shown.
    SendMessageW(rich, EM_LINESCROLL, 0, 1);
    SendMessageW(rich, EM_LINESCROLL, 0, -1);
    SetTimer(window(), kCaretTimer, kFirstCaretHide, nullptr);
  }

  TextPageKind kind_;
  // Refers to the caller's string, which must outlive the page; ShowTextPage() runs the page to
  // its end before returning.
  const std::string& text_;
  bool caret_timer_repeating_ = false;
};

}  // namespace

bool ShowTextPage(TextPageKind kind, const std::string& text) {
  TextPage page(kind, text);
  // Any other way of leaving the page, such as declining the licence, gives false.
  return page.Run() == kCtlNext;
}

}  // namespace tess
