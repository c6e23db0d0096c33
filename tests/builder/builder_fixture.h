// Shared helpers of the builder tests: a synthetic stub executable and a
// temporary folder with project and source files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tbuild::testing {

struct StubLayout {
  uint16_t sections = 4;
  uint32_t sizeOfHeaders = 0x400;
  uint32_t fileAlignment = 0x200;
  uint32_t sectionAlignment = 0x1000;
  bool signedImage = false;
  std::vector<uint8_t> overlay;  // bytes after the last section
};

// A minimal 32-bit PE image: headers, then one 0x200-byte raw block per section.
std::vector<uint8_t> MakeStub(const StubLayout& layout = {});

// A bitmap file image of one pixel: the smallest picture the builder accepts.
inline std::string OnePixelBitmap() {
  std::string b = std::string("BM\x3A\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\1\0\0\0\1\0\0\0\1\0\x18\0", 30);
  b.resize(54, '\0');
  return b + std::string("\x10\x20\x30\0", 4);
}

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path Write(std::string_view relative, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);

// tessarine-build run as a program: its exit code (-1 when it did not exit)
// and what it wrote to stderr.
struct BuilderRun {
  int exitCode = -1;
  std::string err;
};
BuilderRun RunBuilder(const std::vector<std::string>& args, const std::filesystem::path& errFile);

}  // namespace tbuild::testing
