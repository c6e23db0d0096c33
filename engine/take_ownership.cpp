/*
 * Opens a folder to the built-in Users group in two passes over its security: first the owner
 * becomes the process's user, then the access list is read, stripped of its deny entries, given a
 * Users entry and written back. The order matters because an owner may change the access list of
 * what it owns, so the second pass works after the privileges are gone. The lists passed from step
 * to step live in three buffers that must all outlast the final write.
 */
#include "engine/take_ownership.h"

#include "corelib/handles.h"
#include "corelib/privileges.h"

#include <aclapi.h>

#include <string>
#include <vector>

namespace tess {
namespace {

// LocalAlloc'd memory of the security functions.
struct LocalMemoryTraits {
  using pointer = HLOCAL;
  static pointer Invalid() { return nullptr; }
  static bool IsValid(pointer p) { return p != nullptr; }
  static void Close(pointer p) { LocalFree(p); }
};
using UniqueLocal = qx::UniqueResource<LocalMemoryTraits>;

// The returned bytes hold a TOKEN_USER whose SID points into the same buffer, so the vector must
// live as long as the SID is used. The first query only asks for the size and is expected to fail.
// Empty means that the token or its user could not be read.
std::vector<BYTE> ProcessUser() {
  qx::UniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return {};
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) return {};
  return user;
}

}  // namespace

// The list without its access-denied entries; null when there is none.
std::vector<BYTE> WithoutDenyEntries(PACL dacl) {
  if (!dacl) return {};
  ACL_SIZE_INFORMATION info{};
  if (!GetAclInformation(dacl, &info, sizeof info, AclSizeInformation)) return {};
  std::vector<BYTE> copy(info.AclBytesInUse + sizeof(ACL));
  auto* acl = reinterpret_cast<PACL>(copy.data());
  if (!InitializeAcl(acl, DWORD(copy.size()), ACL_REVISION)) return {};
  for (DWORD i = 0; i < info.AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    const auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType == ACCESS_DENIED_ACE_TYPE || header->AceType == ACCESS_DENIED_OBJECT_ACE_TYPE) continue;
    // MAXDWORD appends, so the kept entries stay in their order; the DS revision also admits
    // object-specific allow entries.
    AddAce(acl, ACL_REVISION_DS, MAXDWORD, ace, header->AceSize);
  }
  return copy;
}

DWORD WithUsersModify(PACL base, PACL* result) {
  *result = nullptr;
  BYTE users[SECURITY_MAX_SID_SIZE];
  DWORD users_size = sizeof users;
  if (!CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &users_size)) return ERROR_INVALID_SID;
  EXPLICIT_ACCESSW access{};
  access.grfAccessPermissions = kUsersModifyRights;
  access.grfAccessMode = GRANT_ACCESS;
  access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(users);
  return SetEntriesInAclW(1, &access, base, result);
}

DWORD TakeOwnershipForUsersModify(std::wstring_view path) {
  std::wstring name(path);
  const std::vector<BYTE> user = ProcessUser();
  if (user.empty()) return GetLastError() ? GetLastError() : ERROR_NO_TOKEN;
  PSID owner = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
  {
    const qx::ScopedPrivilege take(SE_TAKE_OWNERSHIP_NAME);
    const qx::ScopedPrivilege restore(SE_RESTORE_NAME);
    const DWORD status = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, owner,
                                               nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) return status;
  }

  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD status = GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                       &dacl, nullptr, &descriptor);
  // dacl points into this descriptor, so it is freed only on return.
  const UniqueLocal descriptor_owner(descriptor);
  if (status != ERROR_SUCCESS) return status;
  std::vector<BYTE> reduced = WithoutDenyEntries(dacl);
  // Empty also stands for a list that could not be copied; the original is then the base, with its
  // deny entries.
  PACL base = reduced.empty() ? dacl : reinterpret_cast<PACL>(reduced.data());

  PACL granted = nullptr;
  status = WithUsersModify(base, &granted);
  const UniqueLocal granted_owner(granted);
  // When adding failed, the list without deny entries is still written.
  PACL result = status == ERROR_SUCCESS ? granted : base;
  const DWORD written = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                              nullptr, result, nullptr);
  // A failed grant is reported ahead of the result of the write.
  return status != ERROR_SUCCESS ? status : written;
}

}  // namespace tess
