/*
 * Tells the user that the earlier version must be uninstalled, with the uninstall button in the
 * place of Next. Cancelling, or a dialog that cannot be created, gives false.
 */
#include "wizard/page_controls.h"
#include "wizard/page_dialog.h"
#include "wizard/pages.h"

namespace tess {
namespace {

class MustUninstallPage final : public Page {
 public:
  MustUninstallPage() : Page(L"MustUninstall", PageLayout::kSidePicture) {}

 protected:
  std::wstring Title() const override { return String(tformat::kStrErrorCaption); }
  std::wstring Text() const override { return String(tformat::kStrMustUninstall); }
  std::wstring NextCaption() const override { return String(tformat::kStrUninstallButton); }
};

}  // namespace

bool ShowMustUninstallPage() {
  MustUninstallPage page;
  return page.Run() == kCtlNext;
}

}  // namespace tess
