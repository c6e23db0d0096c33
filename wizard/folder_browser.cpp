/*
 * Wraps the shell's folder tree dialog. The caller's start folder travels through lParam to a
 * callback that selects it once the dialog is ready, and the picked item list is turned into a
 * file system path before both lists are freed.
 */
#include "wizard/folder_browser.h"

#include <shlobj.h>

namespace tess {
namespace {

int CALLBACK SelectInitial(HWND browser, UINT message, LPARAM, LPARAM data) {
  // TRUE marks data as a path string, not an item list.
  if (message == BFFM_INITIALIZED && data) SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}

}  // namespace

std::optional<std::wstring> BrowseForFolder(HWND owner, const std::wstring& prompt, int root,
                                            const std::wstring& initial) {
  LPITEMIDLIST root_list = nullptr;
  // Without a root list the tree starts at the desktop.
  if (root >= 0 && FAILED(SHGetSpecialFolderLocation(owner, root, &root_list))) root_list = nullptr;
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.pidlRoot = root_list;
  info.lpszTitle = prompt.c_str();
  info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS | (root < 0 ? BIF_SHAREABLE : 0);
  info.lpfn = SelectInitial;
  info.lParam = initial.empty() ? 0 : reinterpret_cast<LPARAM>(initial.c_str());
  LPITEMIDLIST chosen = SHBrowseForFolderW(&info);
  std::optional<std::wstring> result;
  if (chosen) {
    wchar_t path[MAX_PATH] = {};
    if (SHGetPathFromIDListW(chosen, path)) result = path;
    CoTaskMemFree(chosen);
  }
  if (root_list) CoTaskMemFree(root_list);
  return result;
}

}  // namespace tess
