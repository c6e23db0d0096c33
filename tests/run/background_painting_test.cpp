/*
 * Paints gradients, pictures and text into a memory bitmap and reads the pixels back; the division
 * into bands and the placement of pictures are checked as plain calculations without drawing. A
 * drawing test makes a Canvas, hands its device context and rectangle to the painting code, then
 * looks at single pixels or counts a colour. Copied pixels must match exactly, while interpolated
 * or blended ones need only be near.
 */
#include "run/background_painting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tess {
namespace {

// A 32-bit top-down memory bitmap selected into its own device context.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height), dc_(CreateCompatibleDC(nullptr)) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = width;
    // The negative height stores the top row first, so At can use y directly as the row index.
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap_.reset(CreateDIBSection(dc_.get(), &bmi, DIB_RGB_COLORS, &bits, nullptr, 0));
    // The pixel memory belongs to the bitmap: the pointer is good while bitmap_ lives and is not
    // freed separately.
    bits_ = static_cast<const uint32_t*>(bits);
    previous_ = SelectObject(dc_.get(), bitmap_.get());
  }
  // GDI does not delete a bitmap that is still selected, so the old one goes back first. The
  // members are then destroyed in reverse order, the bitmap before its context.
  ~Canvas() { SelectObject(dc_.get(), previous_); }
  HDC dc() const { return dc_.get(); }
  RECT rect() const { return {0, 0, width_, height_}; }
  COLORREF At(int x, int y) const {
    // GDI may hold drawing calls back in a batch; without the flush the memory could still show
    // the state before them.
    GdiFlush();
    const uint32_t v = bits_[size_t(y) * width_ + x];
    // The memory has blue in the lowest byte and COLORREF has red there, so the two change places:
    // 0x00102030 becomes RGB(0x10, 0x20, 0x30).
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
  int CountOf(COLORREF c) const {
    int n = 0;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) n += At(x, y) == c;
    return n;
  }

 private:
  int width_, height_;
  qx::UniqueMemoryDc dc_;
  qx::UniqueBitmap bitmap_;
  const uint32_t* bits_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

// Compares channel by channel: with a tolerance of 4, a difference of 4 in all three passes and 5
// in a single one fails.
bool Near(COLORREF a, COLORREF b, int tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

// Builds an uncompressed BMP file: 14 bytes of file header, 40 of info header, then the pixels as
// given. The caller must pad each row to a multiple of four bytes, so one 24-bit pixel needs a
// fourth byte.
std::string Bitmap(int width, int height, uint16_t bits, const std::string& pixels) {
  std::string s(54, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
  };
  s[0] = 'B', s[1] = 'M';
  put32(2, uint32_t(54 + pixels.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(width));
  put32(22, uint32_t(height));
  s[26] = 1;
  s[28] = char(bits);
  return s + pixels;
}

TEST(GradientBands, CoverTheHeightInSmallBandsFromTopToBottomColour) {
  const COLORREF top = RGB(0, 40, 200), bottom = RGB(250, 40, 0);
  for (int height : {1, 2, 223, 224, 447, 448, 700, 1000, 4000}) {
    SCOPED_TRACE(height);
    const std::vector<GradientBand> bands = GradientBands(top, bottom, height);
    ASSERT_FALSE(bands.empty());
    // The limit on a band's height is height / 224, held between 1 and 3: 223 and 447 give 1, 448
    // gives 2, 700 gives 3, and 4000 would give 17 but stays at 3.
    const int expected = std::min(3, std::max(1, height / 224));
    // Holds where the next band must start, which rules out gaps and overlaps; after the loop it
    // must equal the full height.
    int next = 0;
    for (const GradientBand& b : bands) {
      EXPECT_EQ(b.top, next);
      EXPECT_GT(b.bottom, b.top);
      EXPECT_LE(b.bottom - b.top, expected);
      next = b.bottom;
    }
    EXPECT_EQ(next, height);
    EXPECT_EQ(bands.front().colour, top);
    // A height of 1 has a single band, and that one carries the top colour.
    if (bands.size() > 1) {
      EXPECT_EQ(bands.back().colour, bottom);
    }
    for (size_t i = 1; i < bands.size(); ++i) {
      // Neighbours may be equal: 4000 rows give more bands than red has steps from 0 to 250.
      EXPECT_GE(GetRValue(bands[i].colour), GetRValue(bands[i - 1].colour));
      EXPECT_LE(GetBValue(bands[i].colour), GetBValue(bands[i - 1].colour));
      EXPECT_EQ(GetGValue(bands[i].colour), 40);
    }
  }
  EXPECT_TRUE(GradientBands(top, bottom, 0).empty());
}

TEST(FillGradient, SystemFunctionAndBandsRunFromTheTopToTheBottomColour) {
  ASSERT_TRUE(SystemGradientAvailable());
  const COLORREF top = RGB(0, 0, 192), bottom = RGB(192, 0, 0);
  for (GradientMethod method : {GradientMethod::kSystem, GradientMethod::kBands}) {
    SCOPED_TRACE(method == GradientMethod::kSystem ? "system" : "bands");
    Canvas c(8, 600);
    ASSERT_TRUE(FillGradient(c.dc(), c.rect(), top, bottom, method));
    EXPECT_TRUE(Near(c.At(0, 0), top, 4));
    EXPECT_TRUE(Near(c.At(7, 599), bottom, 4));
    // Row 300 of 600 is halfway, where red and blue are each half of 192.
    EXPECT_TRUE(Near(c.At(3, 300), RGB(96, 0, 96), 6));
  }
}

TEST(PicturePlacement, FitsWholeMultiplesOrProportionsOrStretches) {
  const RECT target = {0, 0, 1000, 500};
  struct Case {
    uint32_t mode;
    int width, height;
    RECT expected;
  };
  // Mode 2 enlarges by whole factors: 300x200 fits twice, as 600x400, because three times would be
  // 600 high; centring puts it at 200, 50. Where even the single size is too tall, 100x600 shrinks
  // to 83x500 and starts at (1000 - 83) / 2 = 458. Mode 1 keeps proportions at any factor, and the
  // modes 0 and 7 stretch over the whole target.
  const Case cases[] = {
      {2, 100, 100, {250, 0, 750, 500}},   // five times
      {2, 300, 200, {200, 50, 800, 450}},  // twice
      {2, 100, 600, {458, 0, 541, 500}},   // even once too tall: proportions kept
      {1, 100, 100, {250, 0, 750, 500}},
      {1, 2000, 500, {0, 125, 1000, 375}},
      {0, 10, 10, {0, 0, 1000, 500}},
      {7, 10, 10, {0, 0, 1000, 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + ": " + std::to_string(c.width) + "x" + std::to_string(c.height));
    const RECT r = PicturePlacement(c.width, c.height, target, c.mode);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
  // The percentage applies to each side about the centre: 1000 becomes 500, from 250 to 750, and
  // 600 becomes 300, from 150 to 450.
  const RECT half = PictureTarget({0, 0, 1000, 600}, 50);
  EXPECT_EQ(half.left, 250);
  EXPECT_EQ(half.top, 150);
  EXPECT_EQ(half.right, 750);
  EXPECT_EQ(half.bottom, 450);
}

TEST(BackgroundPicture, DrawsDecodablePicturesAndRefusesOthers) {
  EXPECT_FALSE(BackgroundPicture::Decode(""));
  EXPECT_FALSE(BackgroundPicture::Decode("GIF89a" + std::string(100, '\0')));
  EXPECT_FALSE(BackgroundPicture::Decode(Bitmap(2, 2, 24, "\1\2\3")));  // pixels cut short

  // One blue-green pixel (B, G, R and padding), tiled over everything.
  const auto tile = BackgroundPicture::Decode(Bitmap(1, 1, 24, std::string("\x30\x20\x10\0", 4)));
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->width(), 1);
  Canvas c(20, 10);
  tile->Draw(c.dc(), c.rect(), 10, 3);
  // Mode 3 covers all 20 * 10 pixels although the argument before it is only 10.
  EXPECT_EQ(c.CountOf(RGB(0x10, 0x20, 0x30)), 200);

  // Tiles start at the top-left corner: red, green, red, ...
  const auto stripes = BackgroundPicture::Decode(Bitmap(2, 1, 24, std::string("\0\0\xFF\0\xFF\0\0\0", 8)));
  // The explicit length of 8 keeps the zero bytes, at which a plain literal would end. Two pixels
  // of three bytes leave two bytes of padding.
  ASSERT_TRUE(stripes);
  Canvas t(7, 3);
  stripes->Draw(t.dc(), t.rect(), 100, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 7; ++x) EXPECT_EQ(t.At(x, y), x % 2 ? RGB(0, 255, 0) : RGB(255, 0, 0)) << x << "," << y;
  }

  // 32 bits without any alpha: copied, not blended away.
  const auto opaque = BackgroundPicture::Decode(Bitmap(1, 1, 32, std::string("\x30\x20\x10\0", 4)));
  ASSERT_TRUE(opaque);
  EXPECT_FALSE(opaque->blended());
  Canvas d(10, 10);
  opaque->Draw(d.dc(), d.rect(), 100, 0);
  EXPECT_EQ(d.CountOf(RGB(0x10, 0x20, 0x30)), 100);

  // Half-transparent white over black.
  const auto glass = BackgroundPicture::Decode(Bitmap(1, 1, 32, std::string("\xFF\xFF\xFF\x80", 4)));
  ASSERT_TRUE(glass);
  EXPECT_TRUE(glass->blended());
  Canvas e(4, 4);
  glass->Draw(e.dc(), e.rect(), 100, 0);
  // Alpha 0x80 is 128 of 255, so white over the canvas's black gives 128 in each channel.
  EXPECT_TRUE(Near(e.At(2, 2), RGB(128, 128, 128), 3));
}

TEST(BackgroundText, ShrinksPointByPointToSixAndDrawsNothingWithoutPosition) {
  Canvas c(600, 120);
  BackgroundText t;
  t.fonts = "No Such Face, Arial";
  t.start_points = 26;
  t.colour = RGB(255, 255, 0);
  t.position = 2;
  t.text = L"Short";
  // The result is the point size used, and 0 when nothing was drawn.
  EXPECT_EQ(DrawBackgroundText(c.dc(), c.rect(), t), 26);
  EXPECT_GT(c.CountOf(t.colour), 0);

  struct Case {
    const char* what;
    std::wstring text;
    int position;
    // A negative value stands for a size strictly between the smallest, 6, and the starting 26,
    // because the exact one depends on the font.
    double points;
  };
  const Case cases[] = {
      {"too long for any size", std::wstring(2000, L'W'), 5, 6},
      {"fits after shrinking", std::wstring(30, L'W'), 1, -1},
      {"line by line: the widest line counts", L"Short\r\nShort\nShort", 4, 26},
      {"no position", L"Title", 0, 0},
      {"position beyond the codes", L"Title", 7, 0},
      {"empty", L"", 2, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    t.text = k.text;
    t.position = k.position;
    const double points = DrawBackgroundText(c.dc(), c.rect(), t);
    if (k.points >= 0) {
      EXPECT_EQ(points, k.points);
    } else {
      EXPECT_TRUE(points > 6 && points < 26) << points;
    }
  }
  t.start_points = 1e300;  // any size factor: drawn, at the largest size tried
  t.text = L"x";
  t.position = 1;
  EXPECT_GT(DrawBackgroundText(c.dc(), c.rect(), t), 0);
  // With no listed face installed the choice falls back to Arial.
  EXPECT_EQ(ChooseFontFace("No Such Face,  Also Missing "), L"Arial");
}

}  // namespace
}  // namespace tess
