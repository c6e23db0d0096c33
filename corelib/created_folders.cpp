#include "corelib/created_folders.h"

#include "corelib/qx_thread.h"

namespace qx {
namespace {

// Files are written by worker threads too, and they create folders.
struct Journal {
  CriticalSection lock;
  std::vector<std::wstring> folders;
};

Journal& TheJournal() {
  static Journal journal;
  return journal;
}

}  // namespace

void NoteCreatedFolder(std::wstring_view folder) {
  Journal& j = TheJournal();
  ScopedLock hold(j.lock);
  j.folders.emplace_back(folder);
}

std::vector<std::wstring> CreatedFolders() {
  Journal& j = TheJournal();
  ScopedLock hold(j.lock);
  return j.folders;
}

void ForgetCreatedFolders() {
  Journal& j = TheJournal();
  ScopedLock hold(j.lock);
  j.folders.clear();
}

}  // namespace qx
