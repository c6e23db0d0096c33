/*
 * Runs the dialogs behind the wizard's pages, modal through Run or modeless through Create. Both
 * pass the page as the creation parameter; DialogProc keeps that pointer in DWLP_USER and forwards
 * messages to Handle. Handle does the shared work first and calls the virtual hooks of the page's
 * class for the rest. The pictures and the bold font are made at first use and shared by later
 * pages.
 */
#include "wizard/page_dialog.h"

#include "corelib/handles.h"
#include "corelib/window_drawing.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "run/background_window.h"
#include "run/dialog_owner.h"
#include "run/run_settings.h"
#include "run/window_layout.h"
#include "wizard/page_controls.h"

#include <commctrl.h>

namespace tess {
namespace {

using qx::BitmapSize;
using qx::RectIn;
using qx::StretchPart;
using qx::WindowText;

constexpr int kSidePictureResource = 2;
constexpr int kBannerResource = 3;

// The page whose dialog is being created: owner-drawn lists ask for their
// item height before WM_INITDIALOG hands the page over.
Page*& PageBeingCreated() {
  static Page* page = nullptr;
  return page;
}

HBITMAP Picture(int id) {
  // The static holders own the bitmaps, so callers must not delete what they get. A failed load
  // leaves the holder empty and is tried again at the next call.
  static qx::UniqueGdiObject side, banner;
  qx::UniqueGdiObject& held = id == kSidePictureResource ? side : banner;
  // A picture that is not a bitmap loads as nothing: its place stays plain.
  if (!held) held.reset(LoadImageW(Settings().instance, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
  return static_cast<HBITMAP>(held.get());
}

HFONT BoldFont(HWND dialog) {
  // Built once from the font of the first dialog that asks, then reused for later dialogs whatever
  // their own font is.
  static qx::UniqueGdiObject bold;
  if (!bold) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HGDIOBJ>(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof font, &font);
    font.lfWeight = FW_BOLD;
    bold.reset(CreateFontIndirectW(&font));
  }
  return static_cast<HFONT>(bold.get());
}

// Frame 1 is sunken in either layout that has the picture, 2 is a line border, and 3 is sunken
// only in the side-picture layout. Other values leave the template's look. SWP_FRAMECHANGED is
// needed for the new styles to show.
void SetFrame(HWND picture, uint8_t frame, PageLayout layout) {
  if (!picture) return;
  LONG_PTR style = GetWindowLongPtrW(picture, GWL_STYLE);
  LONG_PTR ex = GetWindowLongPtrW(picture, GWL_EXSTYLE);
  const bool sunken = frame == 1 || (frame == 3 && layout == PageLayout::kSidePicture);
  if (sunken) ex |= WS_EX_STATICEDGE;
  if (frame == 2) style |= WS_BORDER;
  SetWindowLongPtrW(picture, GWL_STYLE, style);
  SetWindowLongPtrW(picture, GWL_EXSTYLE, ex);
  SetWindowPos(picture, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

}  // namespace

PageLayout LayoutOfStyle(uint32_t style) {
  switch (style) {
    case 0: return PageLayout::kPlain;
    case 1: return PageLayout::kSidePicture;
    case 3: return PageLayout::kWhitePanel;
    // Takes 2, the banner's own number, as well as everything above 3.
    default: return PageLayout::kBanner;
  }
}

std::wstring TemplateName(const wchar_t* base, PageLayout layout) {
  // Indexed by the order of PageLayout, so the two must change together: "LanguageDlg" stays as it
  // is for kSidePicture and becomes "LanguageDlg3" for kBanner.
  static constexpr const wchar_t* kSuffix[] = {L"2", L"", L"3", L"4"};
  return std::wstring(base) + kSuffix[int(layout)];
}

std::wstring Page::String(tformat::StringId id) { return GetString(id); }

int Page::Run() {
  const std::wstring name = TemplateName(base_, layout_);
  PageBeingCreated() = this;
  const INT_PTR result = DialogBoxParamW(Settings().instance, name.c_str(), BackgroundWindowHandle(), DialogProc,
                                         reinterpret_cast<LPARAM>(this));
  PageBeingCreated() = nullptr;
  // DialogBoxParamW returns 0 or -1 on failure, so whatever is not kCtlNext counts as Cancel.
  return result == kCtlNext ? kCtlNext : kCtlCancel;
}

HWND Page::Create() {
  const std::wstring name = TemplateName(base_, layout_);
  // Set before creation, because WM_INITDIALOG already runs the page's hooks and End depends on
  // this flag. The page must outlive the window, which holds a plain pointer to it.
  modeless_ = true;
  PageBeingCreated() = this;
  HWND window = CreateDialogParamW(Settings().instance, name.c_str(), BackgroundWindowHandle(), DialogProc,
                                   reinterpret_cast<LPARAM>(this));
  PageBeingCreated() = nullptr;
  if (window) ShowWindow(window, SW_SHOW);
  return window;
}

void Page::End(int id) {
  // EndDialog does not destroy a modeless dialog, so that kind is destroyed directly and the id is
  // dropped.
  if (modeless_) {
    DestroyWindow(dialog_);
  } else {
    EndDialog(dialog_, id);
  }
}

INT_PTR CALLBACK Page::DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  Page* page = reinterpret_cast<Page*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (message == WM_INITDIALOG) {
    page = reinterpret_cast<Page*>(lparam);
    SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    page->dialog_ = dialog;
  }
  // WM_MEASUREITEM for a list can arrive before WM_INITDIALOG, while DWLP_USER is still empty. The
  // page being created takes it, and dialog_ is filled in below so that its handler can already
  // use window().
  if (!page) page = PageBeingCreated();
  if (!page) return FALSE;
  if (!page->dialog_) page->dialog_ = dialog;
  return page->Handle(message, wparam, lparam);
}

void Page::ApplyTexts() {
  const std::wstring title = Title();
  // In the banner layout the window caption is the general installer caption and the page's own
  // title becomes the subtitle; elsewhere the title is the window caption.
  if (layout_ == PageLayout::kBanner) {
    SetWindowTextW(dialog_, String(tformat::kStrInstallerCaption).c_str());
    SetDlgItemTextW(dialog_, kCtlBannerCaption, ReplaceProductPlaceholders(Wide(Config().BannerCaption)).c_str());
    SetDlgItemTextW(dialog_, kCtlBannerSubtitle, title.c_str());
    // DrawPicture paints these two controls from their window text, so they are invalidated to
    // appear with the new words.
    InvalidateRect(Item(kCtlBannerCaption), nullptr, TRUE);
    InvalidateRect(Item(kCtlBannerSubtitle), nullptr, TRUE);
  } else {
    SetWindowTextW(dialog_, title.c_str());
  }
  SetDlgItemTextW(dialog_, kCtlText, Text().c_str());
  const bool pictures = Payload().product_flags2 & tformat::kFlags2ButtonPictures;
  HWND next = Item(kCtlNext);
  HWND cancel = Item(kCtlCancel);
  const std::wstring next_caption = NextCaption();
  const std::wstring cancel_caption = CancelCaption();
  if (next && !next_caption.empty()) SetWindowTextW(next, next_caption.c_str());
  if (cancel && !cancel_caption.empty()) SetWindowTextW(cancel, cancel_caption.c_str());
  if (pictures) {
    PutButtonPicture(dialog_, next, kPictureNextButton);
    PutButtonPicture(dialog_, cancel, kPictureCancelButton);
    PutButtonPicture(dialog_, Item(kCtlBrowse), kPictureBrowseButton);
  }
  // Comes last, when captions and pictures are in place, so the row is arranged for what the
  // buttons finally show.
  WidenButtonRow(dialog_, {cancel, next});
}

void Page::InitialiseCommon() {
  GiveProgramIcon(dialog_);
  CentreOnOwnerArea(dialog_);
  SetDialogOwner(dialog_);
  if (layout_ == PageLayout::kSidePicture || layout_ == PageLayout::kWhitePanel)
    SetFrame(Item(kCtlSidePicture), Config().SideBitmapFrame, layout_);
  // The texts are set before OnInit runs, so a page's class can rely on them or replace them
  // there.
  ApplyTexts();
}

bool Page::DrawPicture(const DRAWITEMSTRUCT& item) {
  const RECT& target = item.rcItem;
  switch (item.CtlID) {
    case kCtlSidePicture:
    case kCtlBanner: {
      HBITMAP bitmap = Picture(item.CtlID == kCtlSidePicture ? kSidePictureResource : kBannerResource);
      const SIZE size = BitmapSize(bitmap);
      if (!bitmap || size.cx <= 0) {
        FillRect(item.hDC, &target, GetSysColorBrush(COLOR_WINDOW));
      } else {
        StretchPart(item.hDC, target, bitmap, RECT{0, 0, size.cx, size.cy});
      }
      return true;
    }
    case kCtlWhitePanel:
      FillRect(item.hDC, &target, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      return true;
    case kCtlBannerCaption:
    case kCtlBannerSubtitle: {
      // The banner's own pixels behind the text, so any picture shows through.
      HBITMAP bitmap = Picture(kBannerResource);
      // BitmapSize is checked along with the handle, since the scaling below needs real
      // dimensions.
      const SIZE size = BitmapSize(bitmap);
      const RECT banner = RectIn(Item(kCtlBanner), dialog_);
      const RECT own = RectIn(item.hwndItem, dialog_);
      const LONG bw = banner.right - banner.left, bh = banner.bottom - banner.top;
      if (bitmap && size.cx > 0 && bw > 0 && bh > 0) {
        // Maps the control's place in the banner to bitmap pixels, as the banner is drawn
        // stretched. With a banner 500 wide and a bitmap 1000 wide, a caption from 50 to 300 takes
        // columns 100 to 600. Multiplying before dividing keeps the precision, and the check above
        // rules out a zero divisor.
        const RECT source{(own.left - banner.left) * size.cx / bw, (own.top - banner.top) * size.cy / bh,
                          (own.right - banner.left) * size.cx / bw, (own.bottom - banner.top) * size.cy / bh};
        StretchPart(item.hDC, target, bitmap, source);
      } else {
        FillRect(item.hDC, &target, GetSysColorBrush(COLOR_WINDOW));
      }
      const std::wstring text = WindowText(item.hwndItem);
      HGDIOBJ old = SelectObject(item.hDC, item.CtlID == kCtlBannerCaption
                                               ? HGDIOBJ(BoldFont(dialog_))
                                               : reinterpret_cast<HGDIOBJ>(SendMessageW(dialog_, WM_GETFONT, 0, 0)));
      SetBkMode(item.hDC, TRANSPARENT);
      SetTextColor(item.hDC, RGB(0, 0, 0));
      RECT text_rect = target;
      DrawTextW(item.hDC, text.c_str(), int(text.size()), &text_rect, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
      SelectObject(item.hDC, old);
      return true;
    }
    default:
      // False lets other owner-drawn controls, such as the language list, reach OnMessage.
      return false;
  }
}

// Null means the default colours apply. The brushes returned are stock objects, so nobody has to
// delete them.
HBRUSH Page::StaticColours(HDC dc, HWND control) {
  const int id = GetDlgCtrlID(control);
  if (id == kCtlTextBox) {  // read-only text: black on white in every layout
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  }
  if (layout_ != PageLayout::kWhitePanel) return nullptr;
  switch (id) {
    case kCtlText: case kCtlStatus: case kCtlSpaceRequired: case kCtlSpaceAvailable: case kCtlGreetingLink:
    case kCtlFinishLaunch: case kCtlFinishOpenFile1: case kCtlFinishOpenFile2: case kCtlFinishViewLog:
      SetTextColor(dc, RGB(0, 0, 0));
      // Transparent text over a white brush makes these controls blend into the white panel; ids
      // not listed keep their default look.
      SetBkMode(dc, TRANSPARENT);
      return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    default:
      return nullptr;
  }
}

INT_PTR Page::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  INT_PTR result = 0;
  switch (message) {
    case WM_INITDIALOG: {
      InitialiseCommon();
      const bool focus_next = OnInit();
      if (focus_next && Item(kCtlNext)) {
        // WM_NEXTDLGCTL, unlike SetFocus, also updates which button is the default one.
        SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(kCtlNext)), TRUE);
      }
      return FALSE;  // the focus is set
    }
    case WM_DRAWITEM:
      if (DrawPicture(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam))) return TRUE;
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      // For the colour messages a dialog procedure returns the brush itself, not TRUE with a
      // result in DWLP_MSGRESULT.
      if (HBRUSH brush = StaticColours(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam)))
        return reinterpret_cast<INT_PTR>(brush);
      break;
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      const int code = HIWORD(wparam);
      // Enter gives IDOK when the default button is disabled; Esc and the
      // close box give IDCANCEL.
      if (id == kCtlNext || id == IDOK) {
        HWND next = Item(kCtlNext);
        // The enabled check comes before OnNext, so Enter cannot pass a page whose Next is
        // disabled.
        if (next && IsWindowEnabled(next) && OnNext()) End(kCtlNext);
        return TRUE;
      }
      if (id == kCtlCancel || id == IDCANCEL) {
        HWND cancel = Item(kCtlCancel);
        // A disabled Cancel button also blocks Esc and the close box. A page without the button
        // can still be cancelled.
        if (cancel && !IsWindowEnabled(cancel)) return TRUE;
        if (OnCancel()) End(kCtlCancel);
        return TRUE;
      }
      OnCommand(id, code);
      return TRUE;
    }
    case WM_DESTROY:
      OnDestroy();
      // Handed back only if this dialog is still the owner; another one may have taken its place
      // meanwhile.
      if (DialogOwner() == dialog_) SetDialogOwner(BackgroundWindowHandle());
      break;
    default:
      break;
  }
  if (OnMessage(message, wparam, lparam, result)) {
    // TRUE only says the message was handled; the value for the sender goes through
    // DWLP_MSGRESULT.
    SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, result);
    return TRUE;
  }
  return FALSE;
}

}  // namespace tess
