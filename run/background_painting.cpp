/*
 * Paints a window background in separate steps: a gradient, a picture and lines of text. The two
 * msimg32.dll functions are looked up at run time and kept in one shared object; without them
 * FillGradient refuses kSystem, so that a caller can ask for kBands, and Decode leaves a picture
 * unblended. Decode prepares the pixels once and Draw reuses them on each paint, placing them
 * through PictureTarget and PicturePlacement. DrawBackgroundText picks a face, shrinks the font
 * until the lines fit and only then draws.
 */
#include "run/background_painting.h"

#include "corelib/code_page.h"
#include "format/bitmap_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tess {
namespace {

using GradientFillFn = BOOL(WINAPI*)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);
using AlphaBlendFn = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);

// The pointers are valid only while the library stays loaded, so the module is held beside them. A
// missing library or function leaves its pointer null, which must be tested before a call.
struct BlendFunctions {
  qx::UniqueLibrary module;
  GradientFillFn gradient_fill = nullptr;
  AlphaBlendFn alpha_blend = nullptr;
};

// Loaded on first use and kept for the run.
const BlendFunctions& Blending() {
  static const BlendFunctions functions = [] {
    BlendFunctions f;
    f.module.reset(LoadLibraryW(L"msimg32.dll"));
    if (f.module) {
      f.gradient_fill = reinterpret_cast<GradientFillFn>(
          reinterpret_cast<void*>(GetProcAddress(f.module.get(), "GradientFill")));
      f.alpha_blend = reinterpret_cast<AlphaBlendFn>(
          reinterpret_cast<void*>(GetProcAddress(f.module.get(), "AlphaBlend")));
    }
    return f;
  }();
  return functions;
}

// A COLORREF keeps red in the lowest byte, so the shifts 0, 8 and 16 give red, green and blue.
int Channel(COLORREF c, int shift) { return int((c >> shift) & 0xFF); }

// GDI's text functions take at most 8192 UTF-16 units in one call; Lines cuts longer lines there.
constexpr int kMaxLineUnits = 8192;
constexpr double kSmallestPoints = 6;
// A size factor from the configuration can be anything; no screen needs more.
constexpr double kLargestPoints = 1000;

// The views point into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b", as a final
// break opens no further line; an empty line in the middle is kept, and an empty text gives one
// empty line.
std::vector<std::wstring_view> Lines(std::wstring_view text) {
  std::vector<std::wstring_view> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(L"\r\n", start);
    if (end == std::wstring_view::npos) end = text.size();
    std::wstring_view line = text.substr(start, end - start);
    lines.push_back(line.substr(0, std::min<size_t>(line.size(), kMaxLineUnits)));
    if (end == text.size()) break;
    // CR LF is one break.
    start = end + ((text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n') ? 2 : 1);
    if (start == text.size()) break;
  }
  return lines;
}

qx::UniqueFont MakeFont(HDC dc, const std::wstring& face, double points) {
  LOGFONTW lf{};
  // A negative height asks for the character height instead of the cell height: 12 points at 96
  // dpi give -16. The minimum of 1 avoids 0, which would mean a default size.
  lf.lfHeight = -std::max(1, int(points * GetDeviceCaps(dc, LOGPIXELSY) / 72));
  lf.lfWeight = FW_HEAVY;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  lf.lfQuality = ANTIALIASED_QUALITY;
  wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  return qx::UniqueFont(CreateFontIndirectW(&lf));
}

int CALLBACK FaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  // Zero ends the enumeration, since one match is enough.
  return 0;
}

bool FaceInstalled(HDC dc, const std::wstring& face) {
  // An empty name would make the enumeration list all faces and so seem installed. A name of
  // LF_FACESIZE characters or more leaves no room for the terminating null and would be looked up
  // cut short.
  if (face.empty() || face.size() >= LF_FACESIZE) return false;
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  bool found = false;
  EnumFontFamiliesExW(dc, &lf, FaceFound, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

}  // namespace

std::vector<GradientBand> GradientBands(COLORREF top, COLORREF bottom, int height) {
  std::vector<GradientBand> bands;
  if (height <= 0) return bands;
  // A height of 600 gives bands of 2 rows, 300 in all. The count is rounded up, so the last band
  // may be thinner: 1001 rows in bands of 3 make 334 bands, the last covering rows 999 and 1000.
  const int band = std::clamp(height / 224, 1, 3);
  const int count = (height + band - 1) / band;
  bands.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    auto step = [&](int shift) {
      const int from = Channel(top, shift), to = Channel(bottom, shift);
      // Dividing by count - 1 makes the last band exactly `bottom`: from 0 to 100 in three bands
      // the channel takes 0, 50 and 100. A single band is handled apart, as it would divide by
      // zero.
      return count == 1 ? from : from + (to - from) * i / (count - 1);
    };
    bands.push_back({i * band, std::min(height, (i + 1) * band), RGB(step(0), step(8), step(16))});
  }
  return bands;
}

bool SystemGradientAvailable() { return Blending().gradient_fill != nullptr; }

bool FillGradient(HDC dc, const RECT& area, COLORREF top, COLORREF bottom, GradientMethod method) {
  if (method == GradientMethod::kSystem) {
    const GradientFillFn fill = Blending().gradient_fill;
    if (!fill) return false;
    TRIVERTEX v[2] = {};
    v[0].x = area.left, v[0].y = area.top;
    // TRIVERTEX channels have 16 bits, so a byte moves to the upper half: 0xFF becomes 0xFF00.
    v[0].Red = COLOR16(Channel(top, 0) << 8), v[0].Green = COLOR16(Channel(top, 8) << 8);
    v[0].Blue = COLOR16(Channel(top, 16) << 8);
    v[1].x = area.right, v[1].y = area.bottom;
    v[1].Red = COLOR16(Channel(bottom, 0) << 8), v[1].Green = COLOR16(Channel(bottom, 8) << 8);
    v[1].Blue = COLOR16(Channel(bottom, 16) << 8);
    GRADIENT_RECT r = {0, 1};
    return fill(dc, v, 2, &r, 1, GRADIENT_FILL_RECT_V) != FALSE;
  }
  for (const GradientBand& b : GradientBands(top, bottom, area.bottom - area.top)) {
    qx::UniqueBrush brush(CreateSolidBrush(b.colour));
    const RECT r = {area.left, area.top + b.top, area.right, area.top + b.bottom};
    if (!brush || !FillRect(dc, &r, brush.get())) return false;
  }
  return true;
}

std::optional<BackgroundPicture> BackgroundPicture::Decode(std::string_view file) {
  const std::optional<tformat::BitmapLayout> layout = tformat::ReadBitmapLayout(file);
  if (!layout) return std::nullopt;
  // The info header is copied to aligned memory: the file image has none.
  std::vector<uint32_t> info((layout->info_size + 3) / 4);
  std::memcpy(info.data(), file.data() + layout->info_offset, layout->info_size);
  auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
  void* bits = nullptr;
  BackgroundPicture p;
  // The bitmap owns the pixel memory that `bits` points to, so `bits` is valid only as long as the
  // bitmap lives.
  p.bitmap_.reset(CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!p.bitmap_ || !bits) return std::nullopt;
  std::memcpy(bits, file.data() + layout->bits_offset, layout->bits_size);
  p.width_ = layout->width;
  // A negative height marks a bitmap stored from the top row down; only its size matters for
  // placement.
  p.height_ = std::abs(layout->height);
  if (layout->bit_count == 32 && bmi->bmiHeader.biCompression == BI_RGB && Blending().alpha_blend) {
    auto* px = static_cast<uint8_t*>(bits);
    const size_t count = layout->bits_size / 4;
    // A 32-bit picture whose alpha bytes are all zero has no alpha channel
    // (most tools write such pictures): it is copied like any other.
    bool any_alpha = false;
    for (size_t i = 0; i < count && !any_alpha; ++i) any_alpha = px[4 * i + 3] != 0;
    if (any_alpha) {
      for (size_t i = 0; i < count; ++i) {
        const unsigned a = px[4 * i + 3];
        // AlphaBlend expects colours already multiplied by alpha: 200 at alpha 128 becomes 100.
        // This may run only once per picture, and it is skipped without AlphaBlend because a plain
        // copy would show the darkened colours.
        for (int c = 0; c < 3; ++c) px[4 * i + c] = uint8_t(px[4 * i + c] * a / 255);
      }
      p.blended_ = true;
    }
  }
  GdiFlush();
  return p;
}

// A client of 800 by 600 at 50 percent gives 400 by 300 at (200, 150). The products are formed in
// 64 bits because `percent` can be any 32-bit value.
RECT PictureTarget(const RECT& client, uint32_t percent) {
  const int w = client.right - client.left, h = client.bottom - client.top;
  const int tw = int(int64_t(w) * percent / 100), th = int(int64_t(h) * percent / 100);
  const int x = client.left + (w - tw) / 2, y = client.top + (h - th) / 2;
  return {x, y, x + tw, y + th};
}

// Modes 1 and 2 keep the proportions and centre the picture; other values stretch it over the
// whole target. For 100 by 50 in 350 by 220, mode 2 takes the largest whole factor, 3, and gives
// 300 by 150 at (25, 35), while mode 1 gives 350 by 175. A picture larger than the target is
// scaled down by a fraction in mode 2 as well.
RECT PicturePlacement(int width, int height, const RECT& target, uint32_t stretch_mode) {
  const int tw = target.right - target.left, th = target.bottom - target.top;
  if (width <= 0 || height <= 0 || (stretch_mode != 1 && stretch_mode != 2)) return target;
  int w = 0, h = 0;
  const int whole = std::min(tw / width, th / height);
  if (stretch_mode == 2 && whole >= 1) {
    w = width * whole, h = height * whole;
  } else {
    const double scale = std::min(double(tw) / width, double(th) / height);
    w = int(width * scale), h = int(height * scale);
  }
  const int x = target.left + (tw - w) / 2, y = target.top + (th - h) / 2;
  return {x, y, x + w, y + h};
}

void BackgroundPicture::Draw(HDC dc, const RECT& client, uint32_t size_percent, uint32_t stretch_mode) const {
  qx::UniqueMemoryDc source(CreateCompatibleDC(dc));
  if (!source || !bitmap_) return;
  // Declared after `source`, so it is destroyed first, while the memory context still exists.
  qx::SelectedObject selected(source.get(), bitmap_.get());
  const AlphaBlendFn blend = blended_ ? Blending().alpha_blend : nullptr;
  auto put = [&](const RECT& r) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    if (blend) {
      const BLENDFUNCTION f = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
      blend(dc, r.left, r.top, w, h, source.get(), 0, 0, width_, height_, f);
    } else if (w == width_ && h == height_) {
      BitBlt(dc, r.left, r.top, w, h, source.get(), 0, 0, SRCCOPY);
    } else {
      SetStretchBltMode(dc, HALFTONE);
      // HALFTONE mode requires the brush origin to be set after the mode, or the brush may be
      // misaligned.
      SetBrushOrgEx(dc, 0, 0, nullptr);
      StretchBlt(dc, r.left, r.top, w, h, source.get(), 0, 0, width_, height_, SRCCOPY);
    }
  };
  // A pattern brush copies pixels without regard to alpha, so blended pictures go to the tile loop
  // below, as does a picture whose brush can't be created.
  if (stretch_mode == 3 && !blend) {
    // One fill with the picture as brush: a small tile would otherwise take
    // a copy per tile on every paint.
    qx::UniqueBrush pattern(CreatePatternBrush(bitmap_.get()));
    if (pattern) {
      // Brush patterns are aligned to the brush origin; this starts the first tile at the client's
      // corner.
      SetBrushOrgEx(dc, client.left, client.top, nullptr);
      FillRect(dc, &client, pattern.get());
      return;
    }
  }
  if (stretch_mode == 3) {
    for (int y = client.top; y < client.bottom; y += height_)
      for (int x = client.left; x < client.right; x += width_) put({x, y, x + width_, y + height_});
    return;
  }
  put(PicturePlacement(width_, height_, PictureTarget(client, size_percent), stretch_mode));
}

// Spaces around a name are dropped, and an empty entry, as in "A,,B", is passed over because
// FaceInstalled refuses it. After the last name `start` is one past the end, which stops the loop.
std::wstring ChooseFontFace(std::string_view fonts) {
  HDC screen = GetDC(nullptr);
  std::wstring chosen;
  size_t start = 0;
  while (chosen.empty() && start <= fonts.size()) {
    size_t end = fonts.find(',', start);
    if (end == std::string_view::npos) end = fonts.size();
    std::string_view face = fonts.substr(start, end - start);
    while (!face.empty() && face.front() == ' ') face.remove_prefix(1);
    while (!face.empty() && face.back() == ' ') face.remove_suffix(1);
    std::wstring wide;
    qx::CodePageToWide(face, qx::kCodePageWestern, wide);
    if (FaceInstalled(screen, wide)) chosen = wide;
    start = end + 1;
  }
  if (screen) ReleaseDC(nullptr, screen);
  return chosen.empty() ? std::wstring(L"Arial") : chosen;
}

double DrawBackgroundText(HDC dc, const RECT& client, const BackgroundText& t) {
  if (t.text.empty() || t.position <= 0 || t.position > 6) return 0;
  const int cw = client.right - client.left, ch = client.bottom - client.top;
  const int hmargin = cw / 200, vmargin = ch / 400;
  const std::vector<std::wstring_view> lines = Lines(t.text);
  const std::wstring face = ChooseFontFace(t.fonts);

  // Infinity has to be kept out here, since taking 1 from it leaves it unchanged and the loop
  // below might never end.
  double points = std::isfinite(t.start_points) ? std::min(t.start_points, kLargestPoints) : kSmallestPoints;
  qx::UniqueFont font;
  int shadow = 0, widest = 0, line_height = 0;
  for (;;) {
    // The previous pass's selection has ended by now, so replacing the font doesn't delete one
    // still selected into the context.
    font = MakeFont(dc, face, points);
    if (!font) return 0;
    qx::SelectedObject selected(dc, font.get());
    const int height = std::max(1, int(points * GetDeviceCaps(dc, LOGPIXELSY) / 72));
    // The shadow grows with the font, hence the new value at each size: a setting of 100 at a
    // height of 26 pixels gives an offset of 2.
    shadow = std::max(0, t.shadow * height / 1300);
    widest = 0;
    for (std::wstring_view line : lines) {
      SIZE size{};
      GetTextExtentPoint32W(dc, line.data(), int(line.size()), &size);
      widest = std::max(widest, int(size.cx));
    }
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    line_height = tm.tmHeight;
    // At 6 points or less the text is accepted even if it is too wide; a smaller starting size is
    // thus used as given.
    if (widest + shadow + hmargin < cw || points <= kSmallestPoints) break;
    points -= 1;
  }

  // The loop's own selection ended with its last pass, so the final font is selected again for
  // drawing.
  qx::SelectedObject selected(dc, font.get());
  // Position 5, for example, is at the bottom, and (5 - 1) % 3 = 1 makes it centred.
  const bool bottom = t.position >= 4;
  const int column = (t.position - 1) % 3;  // 0 left, 1 centred, 2 right
  const int box_left = client.left + hmargin + shadow, box_width = cw - 2 * (hmargin + shadow);
  const int block = line_height * int(lines.size());
  // At the bottom the whole block is moved up by its height, the shadow and the margin, so that
  // the last line's shadow stays inside the client.
  int y = bottom ? client.top + ch - block - shadow - vmargin : client.top + vmargin;
  SetBkMode(dc, TRANSPARENT);
  for (std::wstring_view line : lines) {
    SIZE size{};
    GetTextExtentPoint32W(dc, line.data(), int(line.size()), &size);
    const int x = column == 0 ? box_left : column == 1 ? box_left + (box_width - size.cx) / 2
                                                       : box_left + box_width - size.cx;
    // The shadow goes first so that the coloured text lies over it.
    if (shadow > 0) {
      SetTextColor(dc, RGB(0, 0, 0));
      TextOutW(dc, x + shadow, y + shadow, line.data(), int(line.size()));
    }
    SetTextColor(dc, t.colour);
    TextOutW(dc, x, y, line.data(), int(line.size()));
    y += line_height;
  }
  return points;
}

}  // namespace tess
