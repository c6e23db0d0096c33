// What the builder accepts, the installer must be able to install: names
// Windows takes, one file per destination, paths that stay in their folder and
// fit Windows' longest path. Refusals run the command line: the message names
// the project file, line and column, the exit code is that of every project
// error, and nothing is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/file_collector.h"
#include "builder/project_parser.h"
#include "builder_fixture.h"
#include "format/path_limits.h"

namespace tbuild {
namespace {

namespace fs = std::filesystem;

// Tests the builder's rules for names, paths and destinations from both sides. Refusals writes a
// project with its sources, runs the builder as a program and checks the exit code, the position,
// the message and the empty output folder. Accepted stays in the process: it parses the project
// text, collects the files and compares the resulting records. Both tables assemble their projects
// from the text pieces below, and the expected line numbers depend on the line counts of those
// pieces.
const std::string kHead = "[product]\nname = \"X\"\nversion = \"1\"\n";         // lines 1..3
const std::string kAll = "[[files]]\nsource = \"src\"\ninclude = \"**/*\"\n";   // 4..6, pattern at 6:11
// Two file sets, from a/ (lines 4..6) and b/ (7..9, pattern at 9:11), taking x.txt.
const std::string kTwoSets =
    "[[files]]\nsource = \"a\"\ninclude = \"x.txt\"\n[[files]]\nsource = \"b\"\ninclude = \"x.txt\"\n";

// Takes a string, not a char, so that a character of several UTF-8 bytes is repeated as a whole.
std::string Repeat(const std::string& text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

// "d...d/" times `count`, each folder 200 characters: an "into" of 201 * count - 1 units.
std::string LongInto(size_t count) {
  // The count must be at least 1, since pop_back needs a character to remove. Names of 200 stay
  // below the limit for a single name, so a long result is refused for its total length: 164
  // folders give 32963 units, more than the 32763 allowed below a folder.
  std::string into = Repeat(std::string(200, 'd') + "/", count);
  into.pop_back();
  return into;
}

// The longest installation folder the engine takes: names of 100 "é" (two
// UTF-8 bytes, one UTF-16 unit each) between backslashes.
std::string LongestFolder() {
  std::string folder;
  size_t units = 0;
  while (units < tformat::kMaxInstallDirUnits) {
    // The separator takes one unit of what is left, so the result ends exactly on the limit. With
    // a limit of 250 the names would have 100, 100 and 48 units, which with two backslashes makes
    // 250.
    const size_t name = std::min<size_t>(100, tformat::kMaxInstallDirUnits - units - (units ? 1 : 0));
    if (units) folder += "\\";
    folder += Repeat("\xC3\xA9", name);
    units += name + (units ? 1 : 0);
  }
  return folder;
}

// Turns an "into" text, written with slashes, into the form of installation folders and record
// names. One character replaces another, so the length stays the same.
std::string Backslashed(std::string path) {
  for (char& ch : path) {
    if (ch == '/') ch = '\\';
  }
  return path;
}

// The position is where the message must point, counted from 1; the message is a part of the
// expected text, not the whole of it.
struct RefusalCase {
  std::string name;
  std::vector<std::string> sources;  // files below the project's folder
  std::string project;
  int line;
  int column;
  std::string message;
};

// GoogleTest finds this by its name and prints the case's name instead of the bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

std::vector<RefusalCase> RefusalCases() {
  // When two file sets clash, the error points at the later one, hence 9:11 with kTwoSets. A
  // destination ending in a backslash is a folder, so a/x.dll and b/x.dll both become bin\x.dll;
  // without it, it is the new file name. An extra line before the sets, such as install_dir, moves
  // the expected line down by one. In the cases of combined length each part fits alone: 100
  // folders make 20099 units and 64 make 12863, and the sum is too long.
  std::vector<RefusalCase> cases = {
      {"case only", {"src/README.txt", "src/readme.txt"}, kHead + kAll, 6, 11, "differ only in letter case"},
      {"case only beyond ASCII", {"src/\xC3\x89t\xC3\xA9.txt", "src/\xC3\xA9t\xC3\xA9.txt"}, kHead + kAll, 6, 11,
       "differ only in letter case"},
      {"case only in Cyrillic", {"src/\xD0\x96.txt", "src/\xD0\xB6.txt"}, kHead + kAll, 6, 11,
       "differ only in letter case"},
      {"case only in a folder and the name", {"src/Docs/A.txt", "src/docs/a.txt"}, kHead + kAll, 6, 11,
       "differ only in letter case"},
      {"trailing dot", {"src/trail."}, kHead + kAll, 6, 11, "ends in a dot"},
      {"trailing blank", {"src/trail "}, kHead + kAll, 6, 11, "ends in a blank"},
      {"trailing dot and blank beside the plain name", {"src/trail", "src/trail. "}, kHead + kAll, 6, 11,
       "ends in a blank"},
      {"trailing dot in a folder", {"src/docs./a.txt"}, kHead + kAll, 6, 11, "ends in a dot"},
      {"device with an extension", {"src/nul.txt"}, kHead + kAll, 6, 11, "device name nul"},
      {"device in mixed case", {"src/Com1.log"}, kHead + kAll, 6, 11, "device name Com1"},
      {"device with two extensions", {"src/prn.tar.gz"}, kHead + kAll, 6, 11, "device name prn"},
      {"device without extension", {"src/LPT9"}, kHead + kAll, 6, 11, "device name LPT9"},
      {"device as a folder", {"src/lib/AUX/x.dll"}, kHead + kAll, 6, 11, "device name AUX"},
      {"device CON", {"src/con.h"}, kHead + kAll, 6, 11, "device name con"},
      {"same file from two sets", {"a/x.txt", "b/x.txt"}, kHead + kTwoSets, 9, 11,
       "are both installed as \"%InstallDir%\\x.txt\""},
      {"a folder destination drops the source folders", {"src/a/x.dll", "src/b/x.dll"},
       kHead + "[[files]]\nsource = \"src\"\ninclude = \"**/*.dll\"\ndestination = 'bin\\'\n", 6, 11,
       "are both installed as \"%InstallDir%\\bin\\x.dll\""},
      {"one new name for two files", {"src/a.txt", "src/b.txt"},
       kHead + kAll + "destination = 'same.txt'\n", 6, 11, "are both installed as \"%InstallDir%\\same.txt\""},
      {"one full path for two files", {"src/a.txt", "src/b.txt"},
       kHead + kAll + "destination = '%CommonDir%\\X\\same.txt'\n", 6, 11,
       "are both installed as \"%CommonDir%\\X\\same.txt\""},
      {"the uninstall folder is the installation folder", {"a/x.txt", "b/x.txt"},
       kHead + kTwoSets + "to_uninstall_folder = true\n", 9, 11, "are both installed as \"%InstallDir%\\x.txt\""},
      {"the uninstall folder below the installation folder", {"a/data/x.txt", "b/x.txt"},
       kHead + "uninstall_subdir = 'Data'\n[[files]]\nsource = \"a\"\ninclude = \"**/*\"\n"
               "[[files]]\nsource = \"b\"\ninclude = \"x.txt\"\nto_uninstall_folder = true\n",
       10, 11, "differ only in letter case"},
      {"the installation folder's variable in any case", {"a/x.txt", "b/x.txt"},
       kHead + kTwoSets + "destination = '%installdir%\\'\n", 9, 11, "are both installed as \"%InstallDir%\\x.txt\""},
      {"a file where another set has a folder", {"a/docs", "b/docs/r.txt"},
       kHead + "[[files]]\nsource = \"a\"\ninclude = \"docs\"\n[[files]]\nsource = \"b\"\ninclude = \"**/*\"\n", 9,
       11, "is installed as a file"},
      {"a folder where another set has a file", {"a/docs/r.txt", "b/DOCS"},
       kHead + "[[files]]\nsource = \"a\"\ninclude = \"**/*\"\n[[files]]\nsource = \"b\"\ninclude = \"DOCS\"\n", 9,
       11, "a folder that"},
      {"into leaves the folder", {"src/a.txt"}, kHead + kAll + "into = \"../up\"\n", 7, 8,
       "leaves the folder the files are installed into"},
      {"into climbs back out", {"src/a.txt"}, kHead + kAll + "into = \"a/../../up\"\n", 7, 8,
       "leaves the folder the files are installed into"},
      {"destination leaves the installation folder", {"src/a.txt"},
       kHead + kAll + "destination = '..\\other\\'\n", 7, 15, "leaves the folder it is installed into"},
      {"destination leaves its variable's folder", {"src/a.txt"},
       kHead + kAll + "destination = '%CommonDir%\\..\\x\\'\n", 7, 15, "climbs above \"%CommonDir%\""},
      {"a pattern's folders leave the source", {"outside.txt", "src/in.txt"},
       kHead + "[[files]]\nsource = \"src\"\ninclude = \"../outside.txt\"\n", 6, 11,
       "would be installed above the folder"},
      {"destination character", {"src/a.txt"}, kHead + kAll + "destination = 'bin\\a?b'\n", 7, 15,
       "holds the character ?"},
      {"destination with a slash", {"src/a.txt"}, kHead + kAll + "destination = 'bin/x/'\n", 7, 15,
       "holds the character /"},
      {"destination device", {"src/a.txt"}, kHead + kAll + "destination = 'bin\\con\\'\n", 7, 15,
       "device name con"},
      {"destination trailing dot", {"src/a.txt"}, kHead + kAll + "destination = 'bin.\\'\n", 7, 15,
       "ends in a dot"},
      {"into device", {"src/a.txt"}, kHead + kAll + "into = \"prn\"\n", 7, 8, "device name prn"},
      {"into trailing blank", {"src/a.txt"}, kHead + kAll + "into = \"docs /x\"\n", 7, 8, "ends in a blank"},
      {"into character", {"src/a.txt"}, kHead + kAll + "into = \"a|b\"\n", 7, 8, "holds the character |"},
      {"empty product name", {}, "[product]\nname = \"\"\nversion = \"1\"\n", 2, 8, "product name is empty"},
      {"blank product name", {}, "[product]\nname = \"  \"\nversion = \"1\"\n", 2, 8, "product name is empty"},
      // Lengths count UTF-16 units: "é" is one (two UTF-8 bytes), a character
      // beyond the Basic Multilingual Plane two.
      {"install_dir too long", {},
       kHead + "install_dir = '" + Repeat("\xC3\xA9", tformat::kMaxInstallDirUnits + 1) + "'\n", 4, 15,
       std::to_string(tformat::kMaxInstallDirUnits + 1) + " UTF-16 units long"},
      {"install_dir too long in surrogate pairs", {},
       kHead + "install_dir = '" + Repeat("\xF0\x9F\x98\x80", tformat::kMaxInstallDirUnits / 2 + 1) + "'\n", 4, 15,
       std::to_string(tformat::kMaxInstallDirUnits / 2 * 2 + 2) + " UTF-16 units long"},
      {"install_dir name too long", {}, kHead + "install_dir = 'C:\\" + std::string(256, 'n') + "'\n", 4, 15,
       "holds a name of 256 UTF-16 units"},
      {"destination name too long", {"src/a.txt"}, kHead + kAll + "into = \"" + std::string(256, 'd') + "\"\n", 6, 11,
       "with a name of 256 UTF-16 units"},
      {"destination too long", {"src/a.txt"}, kHead + kAll + "into = \"" + LongInto(164) + "\"\n", 6, 11,
       "at most 32763 below a folder"},
      {"installation folder and destination too long", {"src/a.txt"},
       kHead + "install_dir = 'C:\\" + Backslashed(LongInto(100)) + "'\n" + kAll + "into = \"" +
           LongInto(64) + "\"\n",
       7, 11, "UTF-16 units in the installation folder"},
      {"relative installation folder and destination too long", {"src/a.txt"},
       kHead + "install_dir = '" + Backslashed(LongInto(100)) + "'\n" + kAll + "into = \"" + LongInto(64) + "\"\n", 7,
       11, "UTF-16 units in the installation folder"},
  };
  // Characters Windows does not allow in names, in a file found on disk.
  for (std::string ch : {":", "*", "?", "\"", "<", ">", "|", "\\"}) {
    // The slash is absent because it would make a folder of the source. The backslash can be
    // tested because the system that runs these tests allows it in a file name.
    cases.push_back({"character " + ch, {"src/a" + ch + "b.txt"}, kHead + kAll, 6, 11,
                     "holds the character " + ch});
  }
  for (char control : {'\x01', '\t', '\x1F'}) {
    // The case name and the expected message show the character as a code, such as 0x09 for the
    // tab, since the character itself is unreadable in a test report.
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", unsigned(control));
    cases.push_back({std::string("control character ") + code, {std::string("src/a") + control + "b.txt"},
                     kHead + kAll, 6, 11, std::string("holds the control character ") + code});
  }
  return cases;
}

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, NameTheProjectLineAndWriteNothing) {
  const auto& c = GetParam();
  testing::TempDir dir;
  // Each source holds its own path as content; these cases are about names, so what is inside does
  // not matter.
  for (const auto& source : c.sources) dir.Write(source, source);
  auto stub = testing::MakeStub();
  // Built from the iterators, the string keeps the zero bytes of the image.
  fs::path stubFile = dir.Write("stub.exe", std::string(stub.begin(), stub.end()));
  fs::path project = dir.Write("project.toml", c.project);
  // The folder exists before the run, so that it can be checked for being empty afterwards. The
  // stub, the project and the error output lie outside it and do not disturb that check.
  fs::create_directories(dir.path() / "out");
  auto run = testing::RunBuilder({"-q", "--stub", stubFile.string(), project.string(), "-o",
                                  (dir.path() / "out" / "setup.exe").string()},
                                 dir.path() / "stderr.txt");
  // The run's messages go into the failure text, because the exit code alone does not tell which
  // rule was applied.
  EXPECT_EQ(run.exitCode, 2) << run.err;
  std::string where = project.string() + ":" + std::to_string(c.line) + ":" + std::to_string(c.column) + ": ";
  // A match at position 0 means that the message starts with the program's name and the position.
  // The failure text is cut at 2000 characters, since some cases quote paths of more than 30000.
  EXPECT_EQ(run.err.rfind("tessarine-build: " + where, 0), 0u) << run.err.substr(0, 2000);
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err.substr(0, 2000);
  EXPECT_TRUE(fs::is_empty(dir.path() / "out")) << "no setup and no .partial file";
}

INSTANTIATE_TEST_SUITE_P(Cases, Refusals, ::testing::ValuesIn(RefusalCases()), [](const auto& info) {
  // GoogleTest allows letters, digits and underscores in these names, so the rest is replaced.
  std::string n = info.param.name;
  for (char& ch : n) {
    // The cast keeps the argument in the range isalnum accepts, as a char can be negative.
    if (!isalnum(uint8_t(ch))) ch = '_';
  }
  // The index keeps the names distinct: "character *" and "character ?" both turn into
  // "character__".
  return n + "_" + std::to_string(info.index);
});

// Projects next to the refusals that must still build, and the names and
// destinations their records get.
struct AcceptedCase {
  std::string name;
  std::vector<std::string> sources;
  std::string project;
  // Records carry backslashes, and a name with characters beyond ASCII starts with "|" followed by
  // UTF-8.
  std::vector<std::string> names;  // the records' names, in order
  // Empty when the project gives no destination; the part from "into" is in the name instead.
  std::u16string destination;      // of the first record
};

void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << c.name; }

class Accepted : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(Accepted, BuildWithTheseRecords) {
  const auto& c = GetParam();
  testing::TempDir dir;
  for (const auto& source : c.sources) dir.Write(source, source);
  // The project file itself is not written. Its path still matters, because the sources named in
  // the text are looked up beside it.
  auto p = ParseProjectText(c.project, dir.path() / "project.toml");
  ASSERT_TRUE(p) << p.error().Format();
  auto files = CollectFiles(*p);
  ASSERT_TRUE(files) << files.error().Format();
  std::vector<std::string> names;
  // The order counts as well as the names, so the expected lists have to follow the order in which
  // the files are collected.
  for (const auto& f : *files) names.push_back(f.record.Name);
  EXPECT_EQ(names, c.names);
  // The case of the longest installation folder has no files, and front() needs at least one.
  if (!files->empty()) {
    EXPECT_EQ(files->front().record.Destination, c.destination);
  }
}

// Dot folders are resolved: "a/../b/./c" leaves "b\c", and "sub\..\y\.\" leaves "y\". A
// destination without them keeps even its doubled backslashes. Names come in byte order, so
// capitals precede small letters and "ß" (C3 9F) precedes "é" (C3 A9). A key appended to kTwoSets
// belongs to the second set, which is how kind or "into" sends its x.txt to another place than the
// first. The pattern "sub/../x.txt" has sub/y.txt beside it so that the folder "sub" exists.
INSTANTIATE_TEST_SUITE_P(
    Cases, Accepted,
    ::testing::Values(
        AcceptedCase{"dot folders in into are applied", {"src/x.txt"},
                     kHead + kAll + "into = \"a/../b/./c\"\n", {"b\\c\\x.txt"}, u""},
        AcceptedCase{"a pattern's folders that stay inside", {"src/x.txt", "src/sub/y.txt"},
                     kHead + "[[files]]\nsource = \"src\"\ninclude = \"sub/../x.txt\"\ninto = \"a\"\n",
                     {"a\\x.txt"}, u""},
        AcceptedCase{"dot folders in a destination are applied", {"src/x.txt"},
                     kHead + kAll + "destination = '%InstallDir%\\sub\\..\\y\\.\\'\n", {"x.txt"},
                     u"%InstallDir%\\y\\"},
        AcceptedCase{"a destination without dot folders is kept as written", {"src/x.txt"},
                     kHead + kAll + "destination = '%InstallDir%\\\\y\\\\'\n", {"x.txt"},
                     u"%InstallDir%\\\\y\\\\"},
        AcceptedCase{"names that only resemble devices",
                     {"src/COM10.txt", "src/console.txt", "src/nul_.txt", "src/auxiliary.h", "src/.hidden",
                      "src/a.b.c", "src/lptx"},
                     kHead + kAll,
                     {".hidden", "COM10.txt", "a.b.c", "auxiliary.h", "console.txt", "lptx", "nul_.txt"}, u""},
        AcceptedCase{"folders that differ in case hold different files", {"src/Docs/a.txt", "src/docs/b.txt"},
                     kHead + kAll, {"Docs\\a.txt", "docs\\b.txt"}, u""},
        AcceptedCase{"different letters beyond ASCII", {"src/\xC3\xA9.txt", "src/e.txt", "src/\xC3\x9F.txt"},
                     kHead + kAll, {"e.txt", "|\xC3\x9F.txt", "|\xC3\xA9.txt"}, u""},
        AcceptedCase{"one name in different folders", {"a/x.txt", "b/x.txt"},
                     kHead + kTwoSets + "kind = \"shared\"\n", {"x.txt", "x.txt"}, u""},
        AcceptedCase{"one name into different subfolders", {"a/x.txt", "b/x.txt"},
                     kHead + kTwoSets + "into = \"b\"\n", {"x.txt", "b\\x.txt"}, u""},
        AcceptedCase{"an installation folder with variables has no known length", {"src/a.txt"},
                     kHead + "install_dir = '%ProgramsDir%\\" + Backslashed(LongInto(100)) + "'\n" + kAll +
                         "into = \"" + LongInto(64) + "\"\n",
                     {Backslashed(LongInto(64)) + "\\a.txt"},
                     u""},
        AcceptedCase{"the longest installation folder", {},
                     kHead + "install_dir = '" + LongestFolder() + "'\n", {},
                     u""}),
    [](const auto& info) {
      // No index is added here, so the names must still differ once blanks and signs have become
      // underscores; GoogleTest does not accept duplicates.
      std::string n = info.param.name;
      for (char& ch : n) {
        if (!isalnum(uint8_t(ch))) ch = '_';
      }
      return n;
    });

}  // namespace
}  // namespace tbuild
