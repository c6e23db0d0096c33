/*
 * Follows registry text from one block to typed values: the first test splits a text into records,
 * the second turns a type code and its data text into a registry type and raw bytes. The two tests
 * share no state.
 */
#include "engine/registry_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tess {
namespace {

TEST(RegistryEntries, RecordsEndAtLineBreaksOutsideQuotes) {
  // The text has five lines by this rule, but the empty one and the one of two blanks give no
  // record. The last counts although no line break ends it.
  const std::vector<std::wstring> records =
      SplitRegistryRecords(L"\\HKCU\\Software\\A\r\n\\HKCU\\Software\\A,\"two\r\nlines\",1,x,1\n\r\n  \nlast");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0], L"\\HKCU\\Software\\A");
  EXPECT_EQ(records[1], L"\\HKCU\\Software\\A,\"two\r\nlines\",1,x,1");
  EXPECT_EQ(records[2], L"last");
}

struct DataCase {
  const char* name;
  int type_code;
  std::wstring data;
  bool converts;
  DWORD type;
  std::vector<uint8_t> bytes;
};

TEST(RegistryEntries, DataByTypeCode) {
  // Numbers are stored low byte first: 258 is 0x0102 and gives 2, 1, 0, 0. String data includes
  // its closing UTF-16 zero.
  const DataCase cases[] = {
      {"string", 1, L"ab", true, REG_SZ, {'a', 0, 'b', 0, 0, 0}},
      {"expandable string", 2, L"%x%", true, REG_EXPAND_SZ, {'%', 0, 'x', 0, '%', 0, 0, 0}},
      {"binary with spaces", 3, L"0a 0b 0c", true, REG_BINARY, {0x0a, 0x0b, 0x0c}},
      {"binary in capitals", 3, L"FFe0", true, REG_BINARY, {0xff, 0xe0}},
      {"empty binary", 3, L"", true, REG_BINARY, {}},
      {"binary with odd digits", 3, L"0a 0b 0", false, REG_BINARY, {}},
      {"binary with a letter beyond f", 3, L"0g", false, REG_BINARY, {}},
      {"number", 4, L"258", true, REG_DWORD, {2, 1, 0, 0}},
      {"negative number", 4, L"-1", true, REG_DWORD, {0xff, 0xff, 0xff, 0xff}},
      {"64-bit number", 11, L"4294967297", true, REG_QWORD, {1, 0, 0, 0, 1, 0, 0, 0}},
      {"other code", 7, L"ignored", true, 7, {}},
  };
  for (const DataCase& c : cases) {
    SCOPED_TRACE(c.name);
    RegistryData out;
    EXPECT_EQ(MakeRegistryData(c.type_code, c.data, out), c.converts);
    // After a refused conversion the output is not looked at, so type and bytes in those rows have
    // no meaning.
    if (!c.converts) continue;
    EXPECT_EQ(out.type, c.type);
    EXPECT_EQ(out.bytes, c.bytes);
  }
}

}  // namespace
}  // namespace tess
