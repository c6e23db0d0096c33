/*
 * Greets the user in one of two ways: the plain layout gives a message box, the others a wizard
 * page, and both report true when the user goes on. The page can carry a link, built when it opens
 * and handled through its notifications; following it leaves the page open.
 */
#include "corelib/unelevated_launch.h"
#include "notify/product_notifications.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "run/message_boxes.h"
#include "wizard/page_controls.h"
#include "wizard/page_styles.h"
#include "wizard/pages.h"

#include <commctrl.h>

namespace tess {
namespace {

class GreetingPage final : public Page {
 public:
  GreetingPage(PageLayout layout) : Page(L"GreetingDlg", layout) {}

 protected:
  std::wstring Title() const override {
    return String(layout() == PageLayout::kBanner ? tformat::kStrGreetingSubtitle : tformat::kStrInstallerCaption);
  }
  std::wstring Text() const override {
    const std::wstring text = String(tformat::kStrGreeting);
    return layout() == PageLayout::kBanner ? L"\r\n" + text : text;
  }
  std::wstring NextCaption() const override { return String(tformat::kStrNextButton); }

  bool OnInit() override {
    const std::wstring link = Wide(Config().GreetingLink);
    std::wstring text = String(tformat::kStrGreetingLink);
    HWND control = Item(kCtlGreetingLink);
    // The link needs both an address and a text; without either the control is hidden.
    if (link.empty() || text.empty()) {
      ShowWindow(control, SW_HIDE);
    } else {
      // Puts the address into the first bare tag: "See <a>our site</a>" gets an href, which comes
      // back as szUrl on a click.
      if (const size_t at = text.find(L"<a>"); at != std::wstring::npos)
        text.replace(at, 3, L"<a href=\"" + link + L"\">");
      SetWindowTextW(control, text.c_str());
    }
    SetForegroundWindow(window());
    return true;
  }

  bool OnMessage(UINT message, WPARAM, LPARAM lparam, INT_PTR& result) override {
    if (message != WM_NOTIFY) return false;
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    // Clicks and the Enter key both count. NMLINK starts with an NMHDR, so lparam may be read as
    // one once the sender and code are known.
    if (header->idFrom != UINT_PTR(kCtlGreetingLink) || (header->code != NM_CLICK && header->code != NM_RETURN))
      return false;
    // The browser runs with the user's own rights, not the installer's.
    qx::OpenUnelevated(reinterpret_cast<const NMLINK*>(lparam)->item.szUrl);
    RequestLinkUrl();
    result = 0;
    return true;
  }
};

}  // namespace

bool ShowGreetingPage() {
  const PageLayout layout = LayoutOf(tformat::PageStyleIndex::Greeting);
  if (layout == PageLayout::kPlain)
    return ShowMessage(GetString(tformat::kStrGreeting), GetString(tformat::kStrInstallerCaption), MB_OKCANCEL | MB_ICONINFORMATION) == IDOK;
  GreetingPage page(layout);
  return page.Run() == kCtlNext;
}

}  // namespace tess
