/*
 * Supplies the builder tests with input and runs the builder. MakeStub lays out a small PE image
 * in memory, TempDir holds the files of one test and deletes them with itself, and RunBuilder
 * starts the program through the shell, then reads its messages back from a file with ReadBytes.
 */
#include "builder_fixture.h"

#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "builder/pe_writer.h"

namespace tbuild::testing {
namespace fs = std::filesystem;

// The defaults give 0x400 bytes of headers and four blocks of 0x200, 0xC00 in all. The section
// table starts at 0x178 with 40 bytes an entry, so 0x400 bytes of headers have room for 16
// sections; more need a larger sizeOfHeaders. The raw blocks keep their size whatever
// fileAlignment says.
std::vector<uint8_t> MakeStub(const StubLayout& layout) {
  constexpr uint32_t kPe = 0x80;
  constexpr uint32_t kRaw = 0x200;
  uint32_t headers = layout.sizeOfHeaders;
  std::vector<uint8_t> image(headers + layout.sections * kRaw, 0);
  std::span<uint8_t> b(image);
  b[0] = 'M';
  b[1] = 'Z';
  WriteLe32(b, 60, kPe);
  std::memcpy(&b[kPe], "PE\0\0", 4);
  WriteLe16(b, kPe + 4, 0x14C);
  WriteLe16(b, kPe + 6, layout.sections);
  WriteLe16(b, kPe + 20, 224);
  WriteLe16(b, kPe + 22, 0x102);
  size_t opt = kPe + 24;
  WriteLe16(b, opt, 0x10B);
  WriteLe32(b, opt + 8, layout.sections * kRaw);  // SizeOfInitializedData
  WriteLe32(b, opt + 28, 0x400000);              // ImageBase
  WriteLe32(b, opt + 32, layout.sectionAlignment);
  WriteLe32(b, opt + 36, layout.fileAlignment);
  WriteLe32(b, opt + 56, layout.sectionAlignment * (layout.sections + 1));  // SizeOfImage
  WriteLe32(b, opt + 60, headers);
  WriteLe16(b, opt + 68, 3);  // console subsystem
  WriteLe32(b, opt + 92, 16);
  // The certificate entry points just behind the last section, at 0xC00 by default. That is where
  // the overlay begins, so this has to come before the overlay is appended.
  if (layout.signedImage) {
    WriteLe32(b, opt + 96 + 8 * 4, uint32_t(image.size()));
    WriteLe32(b, opt + 96 + 8 * 4 + 4, 8);
  }
  size_t table = opt + 224;
  for (uint16_t i = 0; i < layout.sections; ++i) {
    size_t e = table + i * 40;
    std::string name = ".s" + std::to_string(i);
    std::memcpy(&b[e], name.data(), name.size());
    WriteLe32(b, e + 8, 0x100);
    WriteLe32(b, e + 12, layout.sectionAlignment * (i + 1));
    WriteLe32(b, e + 16, kRaw);
    WriteLe32(b, e + 20, headers + i * kRaw);
    WriteLe32(b, e + 36, 0x40000040);
    // Each block gets its own fill byte, 0x11 for the first and 0x22 for the second, so mixed-up
    // sections show.
    std::memset(&b[headers + i * kRaw], 0x11 * (i + 1), kRaw);
  }
  image.insert(image.end(), layout.overlay.begin(), layout.overlay.end());
  return image;
}

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  // The counter separates folders within one process, the random number those of different
  // processes.
  path_ = fs::temp_directory_path() /
          ("tessarine-builder-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The overload with an error code does not throw for a file system error, as befits a
  // destructor.
  fs::remove_all(path_, ec);
}

fs::path TempDir::Write(std::string_view relative, std::string_view bytes) const {
  // The name must not be absolute, or the path operator would drop the temporary folder.
  fs::path p = path_ / fs::path(std::string(relative));
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  return p;
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

BuilderRun RunBuilder(const std::vector<std::string>& args, const fs::path& errFile) {
  auto quoted = [](const std::string& text) {
    std::string out = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the text, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (char ch : text) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return out + "'";
  };
  std::string command = quoted(TESSARINE_BUILD_EXE);
  for (const auto& a : args) command += " " + quoted(a);
  command += " 2>" + quoted(errFile.string());
  int status = std::system(command.c_str());
  auto err = ReadBytes(errFile);
  BuilderRun run;
  run.err.assign(err.begin(), err.end());
  // std::system returns a wait status, not the exit code, which has to be extracted.
  if (status != -1 && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

}  // namespace tbuild::testing
