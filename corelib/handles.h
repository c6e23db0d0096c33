// Owners for the system's handles: one traits-based template, so every handle
// is closed exactly once and closing keeps the caller's last error.
#pragma once

#include "corelib/win.h"

#include <objbase.h>

#include <cwchar>
#include <utility>

namespace qx {

template <class Traits>
class UniqueResource {
 public:
  using pointer = typename Traits::pointer;

  UniqueResource() noexcept = default;
  explicit UniqueResource(pointer value) noexcept : value_(value) {}
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;
  UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~UniqueResource() { reset(); }

  explicit operator bool() const noexcept { return Traits::IsValid(value_); }
  pointer get() const noexcept { return value_; }

  pointer release() noexcept { return std::exchange(value_, Traits::Invalid()); }

  void reset(pointer value = Traits::Invalid()) noexcept {
    if (Traits::IsValid(value_)) {
      const DWORD saved = GetLastError();
      Traits::Close(value_);
      SetLastError(saved);
    }
    value_ = value;
  }

  // For out-parameters: the old handle is closed first.
  pointer* put() noexcept {
    reset();
    return &value_;
  }

 private:
  pointer value_ = Traits::Invalid();
};

struct KernelHandleTraits {  // CreateFile: INVALID_HANDLE_VALUE means none
  using pointer = HANDLE;
  static pointer Invalid() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(pointer h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  static void Close(pointer h) { CloseHandle(h); }
};
struct FindHandleTraits {
  using pointer = HANDLE;
  static pointer Invalid() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(pointer h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  static void Close(pointer h) { FindClose(h); }
};
struct RegKeyTraits {
  using pointer = HKEY;
  static pointer Invalid() { return nullptr; }
  // Predefined roots (HKEY_LOCAL_MACHINE...) are never closed.
  static bool IsValid(pointer k) {
    return k != nullptr && (reinterpret_cast<ULONG_PTR>(k) & 0x80000000u) == 0;
  }
  static void Close(pointer k) { RegCloseKey(k); }
};
struct LibraryTraits {
  using pointer = HMODULE;
  static pointer Invalid() { return nullptr; }
  static bool IsValid(pointer m) { return m != nullptr; }
  static void Close(pointer m) { FreeLibrary(m); }
};

struct MappedViewTraits {  // MapViewOfFile
  using pointer = const void*;
  static pointer Invalid() { return nullptr; }
  static bool IsValid(pointer p) { return p != nullptr; }
  static void Close(pointer p) { UnmapViewOfFile(p); }
};

template <class T>
struct TypedGdiObjectTraits {  // bitmaps, brushes, fonts, pens: DeleteObject
  using pointer = T;
  static pointer Invalid() { return nullptr; }
  static bool IsValid(pointer o) { return o != nullptr; }
  static void Close(pointer o) { DeleteObject(o); }
};

using UniqueHandle = UniqueResource<KernelHandleTraits>;
using UniqueFindHandle = UniqueResource<FindHandleTraits>;
using UniqueRegKey = UniqueResource<RegKeyTraits>;
using UniqueLibrary = UniqueResource<LibraryTraits>;
using UniqueMappedView = UniqueResource<MappedViewTraits>;
// Any GDI object; corelib/gdi_objects.h has the owners of one type.
using UniqueGdiObject = UniqueResource<TypedGdiObjectTraits<HGDIOBJ>>;

// Owner of one COM interface pointer.
template <class T>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  ~ComPtr() { reset(); }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  void reset() noexcept {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  T** put() noexcept {
    reset();
    return &p_;
  }
  void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

 private:
  T* p_ = nullptr;
};

// An optional system function, looked up by name in a library of the system
// folder; null when the library or the function is missing, so only the
// feature that needs it is lost.
template <class Fn>
Fn LookupFunction(const wchar_t* library, const char* name) {
  HMODULE module = GetModuleHandleW(library);
  if (!module) {
    // Always by full path: a setup often runs from a downloads folder, where
    // a planted DLL of the same name must not be picked up.
    wchar_t path[MAX_PATH];
    const UINT n = GetSystemDirectoryW(path, MAX_PATH);
    if (n == 0 || n + 2 + wcslen(library) > MAX_PATH) return nullptr;
    path[n] = L'\\';
    wcscpy(path + n + 1, library);
    module = LoadLibraryW(path);
  }
  if (!module) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace qx
