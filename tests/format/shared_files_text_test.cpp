/*
 * Checks the text form of a shared files list: quoted paths, normally separated by ";", with
 * trailing marks for never-delete, server and type library. SplitSharedEntry takes the marks off
 * one entry, ParseSharedFiles reads a whole list and SharedFilesText writes one. Writing keeps at
 * most one mark per entry, so a round trip can lose some.
 */
#include "format/shared_files_text.h"

#include <gtest/gtest.h>

namespace tformat {
namespace {

struct Marks {
  bool never_delete, server, type_library;
};

TEST(SharedFilesText, MarksComeOffTheEndInTheirOrder) {
  const struct {
    const char* entry;
    const char* path;
    Marks marks;
  } cases[] = {
      {"C:\\a.dll", "C:\\a.dll", {false, false, false}},
      {"C:\\a.dll ", "C:\\a.dll", {true, false, false}},
      {"C:\\a.dll^", "C:\\a.dll", {false, true, false}},
      {"C:\\a.tlb\xA9", "C:\\a.tlb", {false, false, true}},
      {"C:\\a.dll\xA9 ^", "C:\\a.dll", {true, true, true}},
      {"C:\\a.dll^ ", "C:\\a.dll^", {true, false, false}},  // out of order: the "^" stays in the path
  };
  for (const auto& c : cases) {
    const SharedFileEntry e = SplitSharedEntry(c.entry);
    EXPECT_EQ(e.path, c.path) << c.entry;
    EXPECT_EQ(e.never_delete, c.marks.never_delete) << c.entry;
    EXPECT_EQ(e.server, c.marks.server) << c.entry;
    EXPECT_EQ(e.type_library, c.marks.type_library) << c.entry;
  }
}

TEST(SharedFilesText, WrittenWithOneMarkAndReadBack) {
  const std::vector<SharedFileEntry> entries = {
      {"C:\\a.dll", true, true, false}, {"|C:\\\xC3\xA9.dll", false, true, false}, {"C:\\t.tlb", false, false, true}};
  const std::string text = SharedFilesText(entries);
  EXPECT_EQ(text, "\"C:\\a.dll \";\"|C:\\\xC3\xA9.dll^\";\"C:\\t.tlb\xA9\"");
  const std::vector<SharedFileEntry> back = ParseSharedFiles(text);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].path, "C:\\a.dll");
  EXPECT_TRUE(back[0].never_delete);
  EXPECT_FALSE(back[0].server) << "never-delete wins: only its mark is written";
  EXPECT_EQ(back[1].path, "|C:\\\xC3\xA9.dll");
  EXPECT_TRUE(back[2].type_library);
}

TEST(SharedFilesText, ReadingStopsAtWhatIsNotAnEntry) {
  const struct {
    const char* text;
    size_t entries;
  } cases[] = {
      {"", 0},
      {"\"C:\\a\"\"C:\\b\"", 2},  // entries may follow each other without ";"
      {"\"C:\\a\";;\"C:\\b\"", 1},
      {"\"C:\\a\";\"\";\"C:\\b\"", 1},
      {"\"C:\\a", 0},
      {"C:\\a", 0},
  };
  // Stopping raises no error: the entries before the bad place are kept, so ";;" after the first
  // one leaves a list of one.
  for (const auto& c : cases) EXPECT_EQ(ParseSharedFiles(c.text).size(), c.entries) << c.text;
}

}  // namespace
}  // namespace tformat
