/*
 * Splits a one-text registry path into root, key and value name and reads the value.
 */
#include "wizard/registry_path_value.h"

#include "corelib/registry.h"

namespace tess {

std::wstring ReadRegistryPathValue(std::wstring_view path) {
  if (path.starts_with(L'\\')) path.remove_prefix(1);
  size_t rest = 0;
  HKEY root = qx::RegistryKey::FindRoot(path, &rest);
  if (!root) return {};
  const std::wstring_view key_and_value = path.substr(rest);
  // Software\Vendor\Path splits at its last backslash into key Software\Vendor and value Path; a
  // lone Path leaves the key empty.
  const size_t slash = key_and_value.rfind(L'\\');
  const std::wstring_view key = slash == std::wstring_view::npos ? std::wstring_view() : key_and_value.substr(0, slash);
  const std::wstring_view value = slash == std::wstring_view::npos ? key_and_value : key_and_value.substr(slash + 1);
  qx::RegistryKey registry;
  if (registry.OpenKey(root, key, qx::kRegOpenOnly, KEY_READ) == qx::kRegOpenFailed) return {};
  return registry.ReadString(value, std::wstring_view());
}

}  // namespace tess
