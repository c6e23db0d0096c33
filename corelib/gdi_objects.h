// Owners for GDI objects of one type (fonts, brushes, bitmaps), memory device
// contexts, and the selection of an object into a device context.
#pragma once

#include "corelib/handles.h"
#include "corelib/win.h"

namespace qx {

struct MemoryDcTraits {  // CreateCompatibleDC
  using pointer = HDC;
  static pointer Invalid() { return nullptr; }
  static bool IsValid(pointer dc) { return dc != nullptr; }
  static void Close(pointer dc) { DeleteDC(dc); }
};

using UniqueFont = UniqueResource<TypedGdiObjectTraits<HFONT>>;
using UniqueBrush = UniqueResource<TypedGdiObjectTraits<HBRUSH>>;
using UniqueBitmap = UniqueResource<TypedGdiObjectTraits<HBITMAP>>;
using UniqueMemoryDc = UniqueResource<MemoryDcTraits>;

// Selects `object` into `dc` for its lifetime, then puts the previous one back.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~SelectedObject() {
    if (previous_) SelectObject(dc_, previous_);
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace qx
