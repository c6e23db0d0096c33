#include "corelib/private_file.h"

#include <aclapi.h>

#include <string>
#include <vector>

namespace qx {
namespace {

struct LocalMemoryTraits {
  using pointer = HLOCAL;
  static pointer Invalid() { return nullptr; }
  static bool IsValid(pointer p) { return p != nullptr; }
  static void Close(pointer p) { LocalFree(p); }
};
using UniqueLocal = UniqueResource<LocalMemoryTraits>;

std::vector<BYTE> ProcessUser() {
  UniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return {};
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) return {};
  return user;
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

  const std::vector<BYTE> user = ProcessUser();
  if (user.empty()) return {};
  BYTE system_sid[SECURITY_MAX_SID_SIZE];
  DWORD system_size = sizeof system_sid;
  if (!CreateWellKnownSid(WinLocalSystemSid, nullptr, system_sid, &system_size)) return {};
  EXPLICIT_ACCESSW access[2]{};
  PSID trustees[2] = {reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid, system_sid};
  for (int i = 0; i < 2; ++i) {
    access[i].grfAccessPermissions = GENERIC_ALL;
    access[i].grfAccessMode = SET_ACCESS;
    access[i].grfInheritance = NO_INHERITANCE;
    access[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access[i].Trustee.TrusteeType = TRUSTEE_IS_USER;
    access[i].Trustee.ptstrName = static_cast<LPWSTR>(trustees[i]);
  }
  PACL acl = nullptr;
  if (const DWORD status = SetEntriesInAclW(2, access, nullptr, &acl); status != ERROR_SUCCESS) {
    SetLastError(status);
    return {};
  }
  const UniqueLocal acl_owner(acl);
  SECURITY_DESCRIPTOR descriptor;
  if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
      !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
    return {};
  SECURITY_ATTRIBUTES security{sizeof security, &descriptor, FALSE};
  return UniqueHandle(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, &security, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace qx
