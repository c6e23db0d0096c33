/*
 * Builds, writes and starts a batch file that outlives the uninstaller. StartSelfRemoval creates
 * the file first, because the batch must contain its own final path to delete itself; then the
 * text is put together, encoded and written, and the handle is closed before the command processor
 * starts. Failure on the way gives an empty path.
 */
#include "uninstall/self_removal.h"

#include "corelib/code_page.h"
#include "corelib/folders.h"
#include "corelib/path.h"
#include "corelib/private_file.h"
#include "corelib/process.h"
#include "corelib/system_info.h"
#include "payload/special_folders.h"

#include <shellapi.h>

#include <algorithm>

namespace tess {
namespace {

constexpr int kMostSubfolderLevels = 50;

std::wstring Quoted(const std::wstring& path) {
  std::wstring out = L"\"";
  for (wchar_t c : path) {
    if (c == L'%') out += L'%';
    out += c;
  }
  return out + L"\"";
}

bool PureAscii(const std::wstring& text) {
  for (wchar_t c : text) {
    if (c > 0x7F) return false;
  }
  return true;
}

std::string ToCodePage(const std::wstring& text, UINT code_page) {
  if (text.empty()) return {};
  // The first call only measures. The explicit length keeps a terminating zero out of the bytes; a
  // failed conversion gives an empty string.
  const int n = WideCharToMultiByte(code_page, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(code_page, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

bool WriteAll(HANDLE file, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const DWORD chunk = DWORD(std::min<size_t>(bytes.size() - done, 1u << 20));
    // A write may take fewer bytes than asked, so the loop goes on from there; zero bytes counts
    // as failure, or it might never end.
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

}  // namespace

std::wstring SelfRemovalBatchText(const std::wstring& program, const std::wstring& install_dir,
                                  const std::wstring& subdir, const std::wstring& batch_path,
                                  const std::vector<std::wstring>& above) {
  // Deletes and tests until the program file is gone; then CHOICE answers itself after three
  // seconds, which serves as a pause before the folders.
  std::wstring text = L":Repeat\r\ndel " + Quoted(program) + L"\r\nif exist " + Quoted(program) +
                      L" goto Repeat\r\nCHOICE /T 3 /D Y\r\n";
  // Subfolder A\B gives rd for A\B, then A, then the installation folder. Plain rd removes only an
  // empty folder, so one with files left in it stays.
  std::wstring level = subdir;
  for (int i = 0; i < kMostSubfolderLevels && !level.empty(); ++i) {
    text += L"rd " + Quoted(qx::JoinPath(install_dir, level)) + L"\r\n";
    while (!level.empty() && level.back() == L'\\') level.pop_back();
    const size_t slash = level.rfind(L'\\');
    if (slash == std::wstring::npos) break;
    level.resize(slash);
  }
  text += L"rd " + Quoted(install_dir) + L"\r\n";
  for (const std::wstring& folder : above) text += L"rd " + Quoted(folder) + L"\r\n";
  // Comes last, since cmd reads a batch from its file as it runs.
  text += L"del " + Quoted(batch_path) + L"\r\n";
  return text;
}

std::string SelfRemovalBatchBytes(const std::wstring& text, bool windows7_or_later) {
  if (!windows7_or_later || PureAscii(text)) return "@chcp 1252 >nul\r\n" + ToCodePage(text, 1252);
  return "@chcp 65001 >nul\r\n" + ToCodePage(text, CP_UTF8);
}

std::wstring SelfRemovalFolder() {
  const std::wstring temp = TemporaryFolder();
  if (!temp.empty() && qx::FolderExists(temp)) return temp;
  return qx::JoinPath(WindowsFolder(), L"temp");
}

std::wstring StartSelfRemoval(const std::wstring& folder, const std::wstring& install_dir, const std::wstring& subdir,
                              const std::vector<std::wstring>& above) {
  std::wstring path;
  qx::UniqueHandle file = qx::CreateNewPrivateFileInFolder(folder, kSelfRemovalBatchName, path);
  if (!file) return {};
  const std::wstring text = SelfRemovalBatchText(qx::OwnProgramPath(), install_dir, subdir, path, above);
  const qx::OsVersionRecord& os = qx::OsVersion();
  // Version 6.1 is Windows 7: 6.0 gives false, 10.0 true.
  const bool windows7_or_later = os.major > 6 || (os.major == 6 && os.minor >= 1);
  const bool written = WriteAll(file.get(), SelfRemovalBatchBytes(text, windows7_or_later));
  file.reset();
  if (!written) {
    DeleteFileW(path.c_str());
    return {};
  }
  const std::wstring command = L"\"" + qx::JoinPath(SystemFolder(), L"cmd.exe") + L"\" /c " + qx::ShortPath(path);
  if (qx::RunProcess(command, qx::kRunHidden | qx::kRunNewConsole) == qx::kRunFailed) {
    // Second attempt through the shell, where a result of 32 or less means failure.
    if (reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_HIDE)) <= 32)
      return {};
  }
  return path;
}

}  // namespace tess
