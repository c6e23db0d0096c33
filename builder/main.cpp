// tessarine-build: makes a setup executable from the engine stub and a
// project file, or inspects an existing setup.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "builder/inspect.h"
#include "builder/product_options.h"
#include "builder/project_parser.h"
#include "builder/setup_writer.h"
#include "builder/signing.h"

namespace fs = std::filesystem;

namespace {

constexpr char kUsage[] =
    "usage: tessarine-build [options] project.toml -o setup.exe\n"
    "       tessarine-build inspect [--full] [--show-password] setup.exe\n"
    "       tessarine-build --list-options\n"
    "options:\n"
    "  -o, --output FILE   the setup executable to write\n"
    "  --stub FILE         engine stub (default: $TESSARINE_STUB, else tessarine-stub.exe\n"
    "                      beside this program)\n"
    "  -j, --jobs N        compression threads (default: every core)\n"
    "  -q, --quiet         no progress output\n";

// Exit status 2 is for usage and build errors; a setup that inspect cannot fully decode gives 1.
int Fail(const std::string& message) {
  std::fprintf(stderr, "tessarine-build: %s\n", message.c_str());
  return 2;
}

fs::path DefaultStub(const char* argv0) {
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv("TESSARINE_STUB"); env && *env) return env;
  std::error_code ec;
  // On Linux this link leads to the running program itself, even when it was found through PATH
  // and argv0 is a bare name. Elsewhere the read fails and argv0 is resolved against the current
  // directory.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) self = fs::absolute(argv0, ec);
  return self.parent_path() / "tessarine-stub.exe";
}

int ListOptions() {
  for (const auto& o : tbuild::ProductOptions()) {
    // The copy gives "%s" the terminating null it needs; the meaning is printed with an explicit
    // length instead.
    std::printf("%-42s %-5s %.*s\n", std::string(o.name).c_str(), o.byDefault ? "on" : "off",
                int(o.meaning.size()), o.meaning.data());
  }
  return 0;
}

int Inspect(int argc, char** argv) {
  tbuild::InspectOptions options;
  const char* path = nullptr;
  // Starts at 2, behind the program name and the word "inspect".
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--full") == 0) options.fullValues = true;
    else if (std::strcmp(argv[i], "--show-password") == 0) options.showPassword = true;
    else if (!path) path = argv[i];
    else return Fail("inspect takes one file");
  }
  if (!path) return Fail("inspect needs a setup executable");
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(std::string("cannot read ") + path);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Corruption codes such as 55 appear only in the printed text; the exit status is reduced to 0
  // or 1.
  return tbuild::InspectSetup(bytes, path, std::cout, options) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Recognised only as the first argument; in any other place the word is taken as a project file.
  if (argc >= 2 && std::strcmp(argv[1], "inspect") == 0) return Inspect(argc, argv);
  tbuild::BuildOptions options;
  const char* project = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Advances the loop's own index, so an option's value is not read again as an argument. Null
    // means that the option came last.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--list-options") {
      // Acts at once: arguments after it are not looked at, but an error in an earlier one has
      // already ended the run.
      return ListOptions();
    } else if (a == "-o" || a == "--output") {
      const char* v = value();
      if (!v) return Fail(a + " needs a file name");
      options.output = v;
    } else if (a == "--stub") {
      const char* v = value();
      if (!v) return Fail("--stub needs a file name");
      options.stub = v;
    } else if (a == "-j" || a == "--jobs") {
      const char* v = value();
      char* end = nullptr;
      long n = v ? std::strtol(v, &end, 10) : 0;
      // `!v` comes first because `end` stays null without a value. "4x" fails on the leftover "x",
      // and an empty text on n = 0. The upper bound also makes the cast to unsigned lossless.
      if (!v || *end || n < 1 || n > 1024) return Fail("-j needs a thread count 1..1024");
      options.threads = unsigned(n);
    } else if (a == "-q" || a == "--quiet") {
      options.progress = false;
    } else if (!a.empty() && a[0] == '-') {
      // Must follow the known options, since it takes whatever else begins with "-", a lone "-"
      // included.
      return Fail("unknown option " + a + "\n" + kUsage);
    } else if (!project) {
      project = argv[i];
    } else {
      return Fail("more than one project file given");
    }
  }
  // Checked after the loop, so options may stand before or after the project file.
  if (!project) return Fail(std::string("no project file given\n") + kUsage);
  if (options.output.empty()) return Fail("no output file given (-o setup.exe)");
  if (options.stub.empty()) options.stub = DefaultStub(argv[0]);

  auto parsed = tbuild::ParseProjectFile(project);
  if (!parsed) return Fail(parsed.error().Format());
  auto built = tbuild::BuildSetupFile(*parsed, options);
  if (!built) return Fail(built.error().Format());
  if (parsed->signing) {
    // Signing works on the finished output file, so it has to follow the build. The result holds a
    // message only on failure.
    if (auto error = tbuild::SignSetup(*parsed->signing, options.output)) return Fail("signing: " + *error);
  }
  // Goes to stderr like the errors. The sizes come from the build result, which signing is not
  // given.
  if (options.progress) {
    std::fprintf(stderr, "tessarine-build: %s: %zu files, %llu bytes of data, setup %llu bytes\n",
                 options.output.string().c_str(), built->fileCount,
                 static_cast<unsigned long long>(built->inputBytes),
                 static_cast<unsigned long long>(built->Size()));
  }
  return 0;
}
