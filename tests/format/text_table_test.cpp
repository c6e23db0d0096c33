#include "format/text_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tformat {
namespace {

using Rows = std::vector<std::vector<std::u16string>>;

// The bytes of `texts` one after another, UTF-16LE without terminators, after
// `lead` bytes; the offsets where each starts.
std::shared_ptr<const std::vector<uint8_t>> Packed(const std::vector<std::u16string>& texts, size_t lead,
                                                   std::vector<uint32_t>& offsets) {
  auto bytes = std::make_shared<std::vector<uint8_t>>(lead, 0xEE);
  for (const auto& text : texts) {
    offsets.push_back(uint32_t(bytes->size()));
    for (char16_t c : text) bytes->push_back(uint8_t(c)), bytes->push_back(uint8_t(c >> 8));
  }
  return bytes;
}

TEST(TextTable, RowsOfAnyLengthRoundTrip) {
  const Rows cases[] = {
      {},
      {{}},
      {{u"a", u"b"}, {u"c"}, {}, {u"", u"d", u"\u4e2d"}},
      {{u"only"}},
  };
  for (const auto& rows : cases) {
    const TextTable table = TextTable::FromRows(rows);
    EXPECT_EQ(table.ToRows(), rows);
    EXPECT_EQ(table.Rows(), rows.size());
  }
}

TEST(TextTable, AbsentTextsAreEmpty) {
  const TextTable table = TextTable::FromRows({{u"a", u"b"}, {u"c"}});
  EXPECT_EQ(table.Text(1, 1), u"");  // shorter row
  EXPECT_EQ(table.Text(2, 0), u"");  // beyond the table
  EXPECT_EQ(table.Text(0, 5), u"");
  EXPECT_EQ(TextTable().Text(0, 0), u"");
}

TEST(TextTable, SetGrowsOnlyWhatItNeeds) {
  TextTable table = TextTable::FromRows({{u"a"}, {u"b"}});
  table.Set(4, 0, u"e");   // new rows between stay without texts
  table.Set(1, 2, u"b2");  // wider than every row so far
  table.Set(0, 0, u"A");
  table.Set(0, 0, u"A2");  // a text set twice
  EXPECT_EQ(table.ToRows(), (Rows{{u"A2"}, {u"b", u"", u"b2"}, {}, {}, {u"e"}}));
  EXPECT_EQ(table.Languages(), 3u);
}

TEST(TextTable, ResizeKeepsTextsAndDropsWhatFallsOutside) {
  TextTable table = TextTable::FromRows({{u"a", u"b", u"c"}, {u"d"}});
  table.Resize(3, 2);
  EXPECT_EQ(table.ToRows(), (Rows{{u"a", u"b"}, {u"d", u""}, {u"", u""}}));
  EXPECT_EQ(table.Languages(), 2u);
  table.Resize(1, 3);  // what was dropped does not come back
  EXPECT_EQ(table.ToRows(), (Rows{{u"a", u"b", u""}}));
}

TEST(TextTable, CopiesAreIndependent) {
  const TextTable original = TextTable::FromRows({{u"a"}});
  TextTable copy = original;
  copy.Set(0, 0, u"changed");
  EXPECT_EQ(original.Text(0, 0), u"a");
  EXPECT_FALSE(copy == original);
}

TEST(TextTable, ReferredTextsReadFromTheStreamAtAnyOffset) {
  const std::vector<std::u16string> texts = {u"one", u"", u"\u4e2d\u00e9", u"x"};
  for (size_t lead : {0u, 1u, 2u, 3u}) {
    std::vector<uint32_t> offsets;
    auto stream = Packed(texts, lead, offsets);
    TextTable table;
    table.ReferTo(stream, 3, 2);
    table.OpenRow(0);
    table.OpenRow(1);
    for (size_t i = 0; i < texts.size(); ++i) {
      table.Refer(i / 2, i % 2, offsets[i], uint32_t(texts[i].size()));
    }
    stream.reset();  // the table keeps its share
    // Row 2 was never opened: a stream that ends early leaves it without texts.
    EXPECT_EQ(table.ToRows(), (Rows{{u"one", u""}, {u"\u4e2d\u00e9", u"x"}, {}})) << lead;
    EXPECT_TRUE(table == TextTable::FromRows(table.ToRows()));
    table.Set(1, 1, u"owned");
    table.Set(2, 3, u"wider");  // relays the referred texts out
    EXPECT_EQ(table.ToRows(), (Rows{{u"one", u""}, {u"\u4e2d\u00e9", u"owned"}, {u"", u"", u"", u"wider"}}));
  }
}

TEST(TextTable, EqualityComparesTextsAndRowLengths) {
  const TextTable base = TextTable::FromRows({{u"a", u""}});
  EXPECT_TRUE(base == TextTable::FromRows({{u"a", u""}}));
  EXPECT_FALSE(base == TextTable::FromRows({{u"a"}}));  // an empty text is not an absent one
  EXPECT_FALSE(base == TextTable::FromRows({{u"a", u"b"}}));
  EXPECT_FALSE(base == TextTable::FromRows({{u"a", u""}, {}}));
}

}  // namespace
}  // namespace tformat
