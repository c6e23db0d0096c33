// The background window on a real screen: a setup whose first window is an
// error box (its prerequisite is missing) shows the background behind it, on
// a private Xvfb display and a Wine desktop of its own; the screenshot is
// read pixel by pixel.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/install_files_support.h"
#include "tests/harness/prefix_test_support.h"
#include "tests/harness/xvfb_display.h"
#include "tests/harness/wine_prefix.h"

namespace install_e2e {
namespace {

// An X server of our own on the first free display number; ended with the object.
using PrivateDisplay = tharness::XvfbDisplay;

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

bool Near(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string Text(const Rgb& c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// A binary PPM (P6, 8 bits) as `import` writes it.
class Screenshot {
 public:
  static std::optional<Screenshot> FromPpm(const std::string& ppm) {
    Screenshot s;
    size_t at = 0;
    auto field = [&]() -> long {
      while (at < ppm.size() && (std::isspace(uint8_t(ppm[at])) || ppm[at] == '#')) {
        if (ppm[at] == '#') at = ppm.find('\n', at);
        else ++at;
      }
      size_t end = at;
      while (end < ppm.size() && std::isdigit(uint8_t(ppm[end]))) ++end;
      const long v = end > at ? std::stol(ppm.substr(at, end - at)) : -1;
      at = end;
      return v;
    };
    if (ppm.compare(0, 2, "P6") != 0) return std::nullopt;
    at = 2;
    s.width_ = int(field()), s.height_ = int(field());
    if (field() != 255 || s.width_ <= 0 || s.height_ <= 0) return std::nullopt;
    ++at;
    if (ppm.size() - at < size_t(s.width_) * s.height_ * 3) return std::nullopt;
    s.pixels_ = ppm.substr(at, size_t(s.width_) * s.height_ * 3);
    return s;
  }
  int width() const { return width_; }
  int height() const { return height_; }
  Rgb At(int x, int y) const {
    const size_t i = (size_t(y) * width_ + x) * 3;
    return {uint8_t(pixels_[i]), uint8_t(pixels_[i + 1]), uint8_t(pixels_[i + 2])};
  }
  // The rows of the rectangle holding a pixel of exactly `colour`: first and
  // last, and how many such pixels there are.
  struct Ink {
    int first_row = -1, last_row = -1, pixels = 0;
    int rows() const { return pixels ? last_row - first_row + 1 : 0; }
  };
  Ink InkOf(const Rgb& colour, int top, int bottom) const {
    Ink ink;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < width_; ++x)
        if (At(x, y) == colour) {
          if (ink.first_row < 0) ink.first_row = y;
          ink.last_row = y;
          ++ink.pixels;
        }
    return ink;
  }

 private:
  int width_ = 0, height_ = 0;
  std::string pixels_;
};

constexpr Rgb kTitleColour = {255, 255, 0};

// A square 24-bit bitmap of one colour.
std::string SquareBitmap(int side, const Rgb& c) {
  const int stride = (side * 3 + 3) / 4 * 4;
  std::string b(54, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, uint32_t(54 + stride * side));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(side));
  put32(22, uint32_t(side));
  b[26] = 1, b[28] = 24;
  std::string row(size_t(stride), '\0');
  for (int x = 0; x < side; ++x) row[3 * x] = char(c.b), row[3 * x + 1] = char(c.g), row[3 * x + 2] = char(c.r);
  for (int y = 0; y < side; ++y) b += row;
  return b;
}

class BackgroundWindowTest : public ProductInstallTest {
 protected:
  void SetUp() override {
    ProductInstallTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (tharness::RunHost({"sh", "-c", "command -v Xvfb && command -v import && command -v xdotool"}, 10s).exit_code != 0) {
      if (tharness::OnCi()) FAIL() << "Xvfb, ImageMagick's import and xdotool are needed (scripts/setup.sh)";
      GTEST_SKIP() << "no Xvfb, import or xdotool";
    }
  }

  // Builds a product with `background` (the lines of its [background]
  // table), runs it until its error box shows, takes the screenshot in which
  // the background's top-left pixel has come out as `settled`, closes the box.
  std::optional<Screenshot> Shoot(const std::string& tag, const std::string& background, const Rgb& settled,
                                  const std::string& picture = "") {
    Product product(TestName() + "-" + tag);
    product.Add("src/app.txt", "the product's file");
    if (!picture.empty()) product.Add("picture.bmp", picture);
    product.SetToml("[product]\nname = \"" + TestName() + "\"\nversion = \"1.0\"\n"
                    "[product.prerequisite]\nkey = 'Tessarine-No-Such-Product'\nname = 'Base Product'\n"
                    "[background]\n" + background + "\n[[files]]\nsource = '" + product.dir().string() +
                    "/src'\ninclude = '*'\n");
    const std::string setup = product.Build();
    if (setup.empty()) return std::nullopt;
    PrivateDisplay display;
    EXPECT_FALSE(display.name().empty()) << "Xvfb did not start";
    if (display.name().empty()) return std::nullopt;
    const std::map<std::string, std::string> env = {{"DISPLAY", display.name()}};

    // A desktop of its own: the prefix's default desktop belongs to whichever
    // run made it first, often one without a display.
    const std::string desktop = "/desktop=TessBg" + std::to_string(getpid()) + tag + ",1024x768";
    tharness::RunResult run;
    std::thread setup_run([&] { run = prefix_.Run({"explorer", desktop, setup}, 120s, env); });
    std::optional<Screenshot> shot;
    std::string box;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (box.empty()) {
        box = tharness::RunHost({"xdotool", "search", "--name", "^Error$"}, 10s, env).out;
        box = box.substr(0, box.find('\n'));
        continue;
      }
      shot = Screenshot::FromPpm(tharness::RunHost({"import", "-window", "root", "-depth", "8", "ppm:-"}, 30s, env).out);
      if (shot && shot->At(2, 0) == settled) break;
    }
    if (const char* keep = std::getenv("TESSARINE_SCREENSHOT_DIR"))
      tharness::RunHost({"import", "-window", "root", std::string(keep) + "/background-" + tag + ".png"}, 30s, env);
    if (!box.empty()) tharness::RunHost({"xdotool", "key", "--window", box, "Return"}, 10s, env);
    setup_run.join();
    EXPECT_FALSE(box.empty()) << "the error box never showed";
    EXPECT_NE(run.err.find("requires Base Product"), std::string::npos) << run.err.substr(0, 2000);
    EXPECT_FALSE(run.timed_out);
    return shot;
  }
};

TEST_F(BackgroundWindowTest, GradientPlainColourAndTitleAsConfigured) {
  const std::string gradient = "top_color = \"#0000C0\"\nbottom_color = \"#C00000\"\ntitle_color = \"#FFFF00\"\n"
                               "title_position = \"top\"\ntitle_shadow = 0\n";
  const Rgb top = {0, 0, 0xC0}, bottom = {0xC0, 0, 0};

  const std::optional<Screenshot> short_title = Shoot("gradient", gradient + "title = \"Hello Background\"\n", top);
  ASSERT_TRUE(short_title);
  const Screenshot& g = *short_title;
  const int w = g.width(), h = g.height();
  for (int x : {2, w - 3}) {
    EXPECT_TRUE(Near(g.At(x, 0), top, 4)) << Text(g.At(x, 0));
    EXPECT_TRUE(Near(g.At(x, h - 1), bottom, 4)) << Text(g.At(x, h - 1));
    EXPECT_TRUE(Near(g.At(x, h / 2), {0x60, 0, 0x60}, 8)) << Text(g.At(x, h / 2));
  }
  const Screenshot::Ink big = g.InkOf(kTitleColour, 0, h / 4);
  EXPECT_GT(big.pixels, 200) << "no title at the top";
  EXPECT_EQ(g.InkOf(kTitleColour, h / 4, h).pixels, 0);

  // Two thousand letters cannot fit: the title shrinks to its smallest size.
  const std::optional<Screenshot> long_title =
      Shoot("long-title", gradient + "title = \"" + std::string(2000, 'W') + "\"\n", top);
  ASSERT_TRUE(long_title);
  const Screenshot::Ink small = long_title->InkOf(kTitleColour, 0, h / 4);
  EXPECT_GT(small.pixels, 200) << "no title at the top";
  EXPECT_GT(small.rows(), 0);
  EXPECT_LT(small.rows() * 3, big.rows()) << small.rows() << " rows against " << big.rows();

  // Equal colours: one colour everywhere; no title where its position is 0.
  // A square picture fitted into half the window stands in its middle.
  const Rgb plain = {0x20, 0x80, 0xA0}, picture = {0xE0, 0xC0, 0x20};
  const std::optional<Screenshot> one =
      Shoot("plain", "top_color = \"#2080A0\"\nbottom_color = \"#2080A0\"\ntitle_color = \"#FFFF00\"\n"
                     "title = \"Not Drawn\"\ntitle_position = \"none\"\nbitmap = \"picture.bmp\"\n"
                     "bitmap_size = 50\nstretch_mode = \"fit\"\n", plain, SquareBitmap(16, picture));
  ASSERT_TRUE(one);
  for (auto [x, y] : {std::pair{2, 0}, {w - 3, 0}, {2, h / 2}, {2, h - 1}, {w - 3, h - 1}})
    EXPECT_EQ(one->At(x, y), plain) << x << "," << y << " " << Text(one->At(x, y));
  EXPECT_EQ(one->InkOf(kTitleColour, 0, h).pixels, 0);
  // Half the height, square, centred: from (w - h/2)/2 to (w + h/2)/2 across, h/4 to 3h/4 down.
  const int left = (w - h / 2) / 2, right = (w + h / 2) / 2, top_edge = h / 4, bottom_edge = 3 * h / 4;
  for (auto [x, y] : {std::pair{left + 2, top_edge + 2}, {right - 3, top_edge + 2}, {left + 2, bottom_edge - 3},
                      {right - 3, bottom_edge - 3}})
    EXPECT_TRUE(Near(one->At(x, y), picture, 4)) << x << "," << y << " " << Text(one->At(x, y));
  for (auto [x, y] : {std::pair{left - 3, h / 2}, {right + 2, h / 2}, {w / 2, top_edge - 3}, {w / 2, bottom_edge + 2}})
    EXPECT_EQ(one->At(x, y), plain) << x << "," << y << " " << Text(one->At(x, y));
}

}  // namespace
}  // namespace install_e2e
