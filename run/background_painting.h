// What the background window paints, on any device context: the gradient or
// plain colour, the picture and the two text lines. Kept apart from the
// window so that each piece can be drawn into a memory bitmap and looked at.
#pragma once

#include "corelib/gdi_objects.h"
#include "corelib/win.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tess {

// A configured colour: red, green and blue in the low three bytes.
inline COLORREF ConfigColour(uint32_t value) { return COLORREF(value & 0xFFFFFF); }

// One band of the gradient painted without the system's gradient function.
struct GradientBand {
  int top = 0;
  int bottom = 0;  // exclusive
  COLORREF colour = 0;
};

// Bands of 1 to 3 pixels (height / 224) covering `height` rows, the colour
// moving in equal steps from `top` in the first band to `bottom` in the last.
std::vector<GradientBand> GradientBands(COLORREF top, COLORREF bottom, int height);

enum class GradientMethod { kSystem, kBands };

// Fills `area` from `top` to `bottom`; false when the drawing failed (or the
// system's function is missing and kSystem was asked for).
bool FillGradient(HDC dc, const RECT& area, COLORREF top, COLORREF bottom, GradientMethod method);

// The system's gradient function is available (msimg32.dll).
bool SystemGradientAvailable();

// The background picture decoded once from its file image.
class BackgroundPicture {
 public:
  // Nothing when the image is not a bitmap that can be drawn.
  static std::optional<BackgroundPicture> Decode(std::string_view file_image);

  int width() const { return width_; }
  int height() const { return height_; }
  bool blended() const { return blended_; }
  HBITMAP bitmap() const { return bitmap_.get(); }

  // Draws it into `client` as `stretch_mode` says, in the rectangle of
  // `size_percent` of the client about its centre (tiles ignore the size).
  void Draw(HDC dc, const RECT& client, uint32_t size_percent, uint32_t stretch_mode) const;

 private:
  qx::UniqueBitmap bitmap_;
  int width_ = 0;
  int height_ = 0;
  bool blended_ = false;  // 32 bits with a real alpha channel
};

// Where a picture of `width` × `height` goes in `target` for the stretch
// modes other than tiling (3).
RECT PicturePlacement(int width, int height, const RECT& target, uint32_t stretch_mode);

// The client rectangle scaled to `percent` about its centre.
RECT PictureTarget(const RECT& client, uint32_t percent);

// A text line of the window: the title or the copyright line.
struct BackgroundText {
  std::wstring text;
  std::string fonts;      // comma-separated faces, the first installed is used
  double start_points = 0;
  COLORREF colour = 0;
  int position = 0;       // 0 none; 1..3 top left/centre/right; 4..6 bottom
  int shadow = 0;
};

// Draws `t` in `client`; returns the size in points it was drawn at (0 when
// nothing was drawn). Shrinks point by point until the widest line fits or
// 6 points are reached.
double DrawBackgroundText(HDC dc, const RECT& client, const BackgroundText& t);

// The first face of `fonts` installed on the system, else "Arial".
std::wstring ChooseFontFace(std::string_view fonts);

}  // namespace tess
