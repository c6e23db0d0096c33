/*
 * Runs the two wizard pages that ask for a folder, one for the installation and one for the Start
 * menu. Both pages keep a reference to the caller's string: OnInit fills the edit field from it
 * and OnNext writes the field back, so leaving a page any other way keeps the string as it was. A
 * change of the field refreshes the space figures on the first page and the state of the Next
 * button on the second. The browse dialog puts its result into that same field and never into the
 * string itself.
 */
#include "corelib/code_page.h"
#include "corelib/drives.h"
#include "corelib/number_text.h"
#include "corelib/path.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "wizard/folder_browser.h"
#include "wizard/page_controls.h"
#include "wizard/page_styles.h"
#include "wizard/pages.h"
#include "wizard/required_space.h"

#include <shlobj.h>

namespace tess {
namespace {

constexpr int kFolderUnits = 259;  // characters the folder fields take

// The length excludes the terminator that GetWindowTextW writes, so the buffer is one unit longer
// and is cut back afterwards: "C:\App" needs 7 units and ends up as 6.
std::wstring FieldText(HWND field) {
  const int length = GetWindowTextLengthW(field);
  std::wstring text(size_t(length) + 1, L'\0');
  GetWindowTextW(field, text.data(), length + 1);
  text.resize(size_t(length));
  return text;
}

bool HasDriveLetter(const std::wstring& text) {
  return text.size() >= 2 && text[1] == L':' && iswalpha(text[0]);
}

class ChooseDirPage final : public Page {
 public:
  explicit ChooseDirPage(std::wstring& folder)
      : Page(L"ChooseDirDlg", LayoutOf(tformat::PageStyleIndex::ChooseDir)), folder_(folder) {}

 protected:
  std::wstring Title() const override { return String(tformat::kStrChooseFolderTitle); }
  std::wstring Text() const override { return String(tformat::kStrChooseFolderText); }
  std::wstring NextCaption() const override {
    // Next is the caption while the product has a Start menu page to come; otherwise leaving this
    // page starts the installation, and the button says so.
    const bool start_menu_follows = Config().ProductFlagsHigh & tformat::kHighStartMenuPage;
    return String(start_menu_follows ? tformat::kStrNextButton : tformat::kStrInstallButton);
  }

  bool OnInit() override {
    SetDlgItemTextW(window(), kCtlBrowse, String(tformat::kStrBrowseButton).c_str());
    SendMessageW(Item(kCtlFolder), EM_LIMITTEXT, kFolderUnits, 0);
    SetDlgItemTextW(window(), kCtlFolder, folder_.c_str());
    ShowSpace();
    return true;
  }

  bool OnNext() override {
    folder_ = FieldText(Item(kCtlFolder));
    return true;
  }

  void OnCommand(int id, int code) override {
    // A single-line edit field sends EN_CHANGE for text set by the program too, so a browsed
    // folder updates the figures like a typed one.
    if (id == kCtlFolder && code == EN_CHANGE) ShowSpace();
    if (id != kCtlBrowse) return;
    const bool drives_only = Config().ProductFlagsHigh & tformat::kHighRefuseNetworkFolders;
    // Starting at the drives keeps network places out of the tree, but a mapped network drive can
    // still be picked there; FolderRefusal turns that one down later.
    if (auto chosen = BrowseForFolder(window(), String(tformat::kStrChooseFolderText), drives_only ? CSIDL_DRIVES : -1,
                                      FieldText(Item(kCtlFolder))))
      SetDlgItemTextW(window(), kCtlFolder, chosen->c_str());
  }

 private:
  void ShowSpace() {
    const std::wstring text = FieldText(Item(kCtlFolder));
    const std::wstring required = String(tformat::kStrSpaceRequired) + L" " +
                                  qx::AnsiToWide(qx::ByteSizeText(int64_t(RequiredSpace(text))));
    SetDlgItemTextW(window(), kCtlSpaceRequired, required.c_str());
    std::wstring available;
    if (HasDriveLetter(text)) {
      // The query takes a drive root, so "D:\Apps\Tool" asks about "D:\". A negative result means
      // the space is unknown and leaves the text empty.
      const int64_t free = qx::DriveFreeSpace(text.substr(0, 2) + L"\\");
      if (free >= 0) available = String(tformat::kStrSpaceAvailable) + L" " + qx::AnsiToWide(qx::ByteSizeText(free));
    }
    // Set even when empty, so that the figure of a previously typed drive does not stay on the
    // page.
    SetDlgItemTextW(window(), kCtlSpaceAvailable, available.c_str());
  }

  std::wstring& folder_;
};

// Mode 1 uses the programs folder shared by all users, other modes the current user's own. The
// browse dialog's root and the prefix cut from its result both come from here and must agree.
int ProgramsFolder() { return Config().ShortcutMode == 1 ? CSIDL_COMMON_PROGRAMS : CSIDL_PROGRAMS; }

class StartMenuPage final : public Page {
 public:
  explicit StartMenuPage(std::wstring& folder)
      : Page(L"StartMenuDlg", LayoutOf(tformat::PageStyleIndex::StartMenu)), folder_(folder) {}

 protected:
  std::wstring Title() const override { return String(tformat::kStrStartMenuTitle); }
  std::wstring Text() const override { return String(tformat::kStrStartMenuText); }
  std::wstring NextCaption() const override { return String(tformat::kStrInstallButton); }

  bool OnInit() override {
    SetDlgItemTextW(window(), kCtlBrowse, String(tformat::kStrBrowseButton).c_str());
    SendMessageW(Item(kCtlFolder), EM_LIMITTEXT, kFolderUnits, 0);
    SetDlgItemTextW(window(), kCtlFolder, folder_.c_str());
    Validate();
    return true;
  }

  bool OnNext() override {
    folder_ = FieldText(Item(kCtlFolder));
    return true;
  }

  void OnCommand(int id, int code) override {
    if (id == kCtlFolder && code == EN_CHANGE) Validate();
    if (id != kCtlBrowse) return;
    wchar_t root[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, ProgramsFolder(), nullptr, SHGFP_TYPE_CURRENT, root);
    const std::wstring start = qx::JoinPath(root, FieldText(Item(kCtlFolder)));
    const auto chosen = BrowseForFolder(window(), String(tformat::kStrStartMenuText), ProgramsFolder(), start);
    if (!chosen) return;
    // Kept relative to the programs folder; a folder elsewhere gives its name.
    std::wstring relative = *chosen;
    const std::wstring prefix = std::wstring(root) + L"\\";
    // With root "C:\Programs", the choice "C:\Programs\Acme\Tools" becomes "Acme\Tools" and
    // "D:\Other\Acme" becomes "Acme". The size test makes sure that something is left after the
    // prefix. Choosing "D:\" leaves an empty name, which Validate does not accept.
    if (relative.size() > prefix.size() && qx::EqualsIgnoringCase(std::wstring_view(relative).substr(0, prefix.size()), prefix)) {
      relative.erase(0, prefix.size());
    } else if (const size_t slash = relative.find_last_of(L'\\'); slash != std::wstring::npos) {
      relative.erase(0, slash + 1);
    }
    SetDlgItemTextW(window(), kCtlFolder, relative.c_str());
  }

 private:
  void Validate() { EnableWindow(Item(kCtlNext), IsUsableStartMenuFolder(FieldText(Item(kCtlFolder)))); }

  std::wstring& folder_;
};

}  // namespace

// Single backslashes inside the name are allowed, so "Acme\Tools" gives a nested folder. A leading
// or doubled backslash is refused, and the colon in the list rules out paths with a drive.
bool IsUsableStartMenuFolder(const std::wstring& folder) {
  if (folder.empty() || folder[0] == L'\\') return false;
  if (folder.find_first_of(L"/\"<>|*?:;") != std::wstring::npos) return false;
  return folder.find(L"\\\\") == std::wstring::npos;
}

bool ShowChooseDirPage(std::wstring& folder) {
  ChooseDirPage page(folder);
  return page.Run() == kCtlNext;
}

bool ShowStartMenuPage(std::wstring& folder) {
  StartMenuPage page(folder);
  return page.Run() == kCtlNext;
}

}  // namespace tess
