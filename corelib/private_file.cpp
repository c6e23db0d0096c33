#include "corelib/private_file.h"

#include "corelib/path.h"

#include <sddl.h>

namespace qx {
namespace {

// How many other names are tried when the first one is taken.
constexpr int kNameAttempts = 1000;

// "S-1-5-..." of the process's user; empty when the token does not say.
std::wstring CurrentUserSid() {
  UniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return {};
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::string buffer(size, '\0');
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(user->User.Sid, &text)) return {};
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

// CREATE_NEW with the file's own access list. With FILE_FLAG_OPEN_REPARSE_POINT
// a link that appeared meanwhile is never followed to create its target.
UniqueHandle CreateWithOwnAccessList(const std::wstring& name, DWORD access, DWORD share) {
  std::wstring sddl = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";
  const std::wstring user = CurrentUserSid();
  if (!user.empty()) sddl += L"(A;;FA;;;" + user + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    return UniqueHandle();
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  UniqueHandle file(CreateFileW(name.c_str(), access, share, &attributes, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  const DWORD error = GetLastError();
  LocalFree(descriptor);
  SetLastError(error);
  return file;
}

}  // namespace

UniqueHandle CreatePrivateFile(std::wstring_view path) {
  const std::wstring name(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
    // A failure shows below: CREATE_NEW refuses what is still there.
    DeleteFileW(name.c_str());
  }
  return CreateWithOwnAccessList(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
}

UniqueHandle CreateNewPrivateFile(std::wstring_view path) {
  const std::wstring name(path);
  // The attributes of a link are its own, also when its target is missing;
  // CREATE_NEW closes the gap between this look and the creation.
  if (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) {
    SetLastError(ERROR_FILE_EXISTS);
    return UniqueHandle();
  }
  return CreateWithOwnAccessList(name, GENERIC_WRITE, 0);
}

UniqueHandle CreateNewPrivateFileInFolder(std::wstring_view folder, std::wstring_view name, std::wstring& created) {
  const size_t dot = name.rfind(L'.');
  const std::wstring_view stem = dot == std::wstring_view::npos ? name : name.substr(0, dot);
  const std::wstring_view extension = dot == std::wstring_view::npos ? std::wstring_view() : name.substr(dot);
  for (int attempt = 0; attempt <= kNameAttempts; ++attempt) {
    std::wstring candidate(name);
    if (attempt > 0) {
      candidate = std::wstring(stem) + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                  std::to_wstring(attempt) + std::wstring(extension);
    }
    created = JoinPath(folder, candidate);
    UniqueHandle file = CreateNewPrivateFile(created);
    if (file) return file;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) break;
  }
  created.clear();
  return UniqueHandle();
}

}  // namespace qx
