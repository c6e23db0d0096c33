// Type-library registration through the automation library, loaded from the
// system folder on first use.
#include "corelib/registry.h"

#include "corelib/registry_text.h"

#include <oleauto.h>

namespace qx {
namespace {

using LoadTypeLibFn = HRESULT(WINAPI*)(LPCOLESTR, ITypeLib**);
using RegisterTypeLibFn = HRESULT(WINAPI*)(ITypeLib*, LPCOLESTR, LPCOLESTR);
using UnRegisterTypeLibFn = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);

// Turns an HRESULT into a bool plus the last error. Success clears the last error, so an older
// code cannot be mistaken for this call's result.
bool Report(HRESULT hr) {
  SetLastError(SUCCEEDED(hr) ? ERROR_SUCCESS : registry_detail::ErrorFromHResult(hr));
  return SUCCEEDED(hr);
}

bool Missing() {
  SetLastError(ERROR_PROC_NOT_FOUND);
  return false;
}

}  // namespace

bool RegistryKey::RegisterTypeLibrary(std::wstring_view file) {
  // The lookups are static: they run on the first call, and their result, found or not, is kept
  // for later calls.
  static const auto load = LookupFunction<LoadTypeLibFn>(L"oleaut32.dll", "LoadTypeLib");
  static const auto register_lib = LookupFunction<RegisterTypeLibFn>(L"oleaut32.dll", "RegisterTypeLib");
  if (!load || !register_lib) return Missing();
  std::wstring path(file);
  ComPtr<ITypeLib> library;
  if (!Report(load(path.c_str(), library.put()))) return false;
  // The null argument means that no help folder is registered.
  return Report(register_lib(library.get(), path.data(), nullptr));
}

bool RegistryKey::UnregisterTypeLibrary(std::wstring_view file) {
  static const auto load = LookupFunction<LoadTypeLibFn>(L"oleaut32.dll", "LoadTypeLib");
  static const auto unregister_lib = LookupFunction<UnRegisterTypeLibFn>(L"oleaut32.dll", "UnRegisterTypeLib");
  if (!load || !unregister_lib) return Missing();
  const std::wstring path(file);
  ComPtr<ITypeLib> library;
  if (!Report(load(path.c_str(), library.put()))) return false;
  TLIBATTR* attributes = nullptr;
  // Unregistering goes by the identity stored in the library itself, so the file must still be
  // there and loadable.
  if (!Report(library->GetLibAttr(&attributes))) return false;
  const HRESULT hr = unregister_lib(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum,
                                    attributes->lcid, attributes->syskind);
  // The attributes belong to the library and must go back to it. The HRESULT is reported only
  // afterwards, so that nothing overwrites the last error.
  library->ReleaseTLibAttr(attributes);
  return Report(hr);
}

}  // namespace qx
