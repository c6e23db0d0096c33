#include "corelib/new_private_file.h"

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

}  // namespace

UniqueHandle CreateNewPrivateFile(std::wstring_view path) {
  const std::wstring name(path);
  // The attributes of a link are its own, also when its target is missing;
  // CREATE_NEW below closes the gap between this look and the creation.
  if (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) {
    SetLastError(ERROR_FILE_EXISTS);
    return UniqueHandle();
  }
  // Full access for the system, the administrators and this user; nothing
  // inherited from a folder others may have set up.
  std::wstring sddl = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";
  const std::wstring user = CurrentUserSid();
  if (!user.empty()) sddl += L"(A;;FA;;;" + user + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    return UniqueHandle();
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  // CREATE_NEW refuses whatever is there; with FILE_FLAG_OPEN_REPARSE_POINT a
  // link is never followed to create its target.
  UniqueHandle file(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  const DWORD error = GetLastError();
  LocalFree(descriptor);
  SetLastError(error);
  return file;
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
