// One wizard page: a dialog from the page's template in its layout style,
// with what every page shares (icon, place, captions and banner by style,
// pictures, colours, button widths, Enter/Esc/close) done here and what is
// its own left to the page's class.
#pragma once

#include "corelib/win.h"
#include "format/string_ids.h"

#include <string>

namespace tess {

// The four layouts of a page. A stored style beyond 3 is the banner layout.
enum class PageLayout { kPlain, kSidePicture, kBanner, kWhitePanel };
PageLayout LayoutOfStyle(uint32_t style);

// "ChooseDirDlg" in layout kPlain is "ChooseDirDlg2", and so on.
std::wstring TemplateName(const wchar_t* base, PageLayout layout);

class Page {
 public:
  Page(const wchar_t* template_base, PageLayout layout) : base_(template_base), layout_(layout) {}
  virtual ~Page() = default;
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // Runs the page modally, owned by the background window (or none); the id
  // it ended with: kCtlNext, or kCtlCancel also when it cannot be created.
  int Run();
  // Creates it modeless and shows it; nullptr when it cannot be created.
  HWND Create();

  HWND window() const { return dialog_; }
  PageLayout layout() const { return layout_; }

 protected:
  virtual std::wstring Title() const = 0;
  virtual std::wstring Text() const = 0;
  // Empty: the button stays as the template has it (or hidden when absent).
  virtual std::wstring NextCaption() const = 0;
  virtual std::wstring CancelCaption() const { return String(tformat::kStrCancelButton); }

  // After the common initialisation; the focus is put on Next after it
  // unless it returns false (it set the focus itself).
  virtual bool OnInit() { return true; }
  // Next (the button, Enter): true ends the page with kCtlNext.
  virtual bool OnNext() { return true; }
  // Cancel (the button, Esc, closing the window): true ends with kCtlCancel.
  virtual bool OnCancel() { return true; }
  virtual void OnCommand(int /*id*/, int /*code*/) {}
  // Any other message; true when handled, with the dialog result in `result`.
  virtual bool OnMessage(UINT /*message*/, WPARAM, LPARAM, INT_PTR& /*result*/) { return false; }
  virtual void OnDestroy() {}

  // Title, text and button captions again (a language change).
  void ApplyTexts();
  void End(int id);
  HWND Item(int id) const { return GetDlgItem(dialog_, id); }
  static std::wstring String(tformat::StringId id);

 private:
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void InitialiseCommon();
  bool DrawPicture(const DRAWITEMSTRUCT& item);
  HBRUSH StaticColours(HDC dc, HWND control);

  const wchar_t* base_;
  PageLayout layout_;
  HWND dialog_ = nullptr;
  bool modeless_ = false;
};

}  // namespace tess
