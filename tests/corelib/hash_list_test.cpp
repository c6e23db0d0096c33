/*
 * Pins down what a hash list must do as a set, as a map and with pointer keys: bucket counts, the
 * load at which it grows, lookups and removal. Iteration follows insertion order and not bucket
 * order, so most checks compare a walk over the entries with the order in which they went in.
 * Growth in these cases happens through an explicit ResizeIfLoaded call.
 */
#include "corelib/hash_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx {
namespace {

using TextMap = List<Bucket<String, String>>;
using TextSet = List<Bucket<bool, String>>;

std::vector<std::string> Keys(const TextSet& set) {
  std::vector<std::string> out;
  for (const auto& b : set) out.emplace_back(b.key.View());
  return out;
}

TEST(HashList, ClearSetsBucketsForTheExpectedSize) {
  struct Case {
    int32_t expected, buckets;
  };
  // The expected counts fit 1.25 times the size, rounded up, plus one: 3 gives 3.75, then 4, then
  // 5 buckets. Size 0 still leaves one bucket.
  for (const Case& c : {Case{0, 1}, Case{3, 5}, Case{16, 21}, Case{100, 126}}) {
    TextSet set;
    set.Insert(String("x"), true);
    set.Clear(c.expected);
    EXPECT_EQ(set.BucketCount(), c.buckets) << c.expected;
    EXPECT_EQ(set.Count(), 0);
    EXPECT_EQ(set.begin(), set.end());
  }
}

TEST(HashList, IterationFollowsInsertionOrderAfterAResize) {
  TextSet set(0);
  std::vector<std::string> inserted;
  // 101 is prime, so the 50 remainders are all different, and they come unsorted (0, 37, 74, 10),
  // which tells insertion order apart from sorted order.
  for (int i = 0; i < 50; ++i) {
    inserted.push_back("folder\\" + std::to_string((i * 37) % 101));
    set.Insert(String(inserted.back()), true);
  }
  EXPECT_TRUE(set.ResizeIfLoaded());
  EXPECT_EQ(set.BucketCount(), 125);  // ceil(50 x 2.5)
  EXPECT_EQ(Keys(set), inserted);
  for (const std::string& key : inserted) EXPECT_TRUE(set.Contains(String(key))) << key;
  EXPECT_FALSE(set.Contains(String("folder\\999")));
}

TEST(HashList, ResizeTestAllowsFourEntriesPerBucket) {
  TextSet set(3);  // 5 buckets
  // 20 entries in 5 buckets are exactly four each, which is still allowed; the 21st passes the
  // limit.
  for (int i = 0; i < 20; ++i) set.Insert(String(std::to_string(i)), true);
  EXPECT_FALSE(set.ResizeIfLoaded());
  set.Insert(String("20"), true);
  EXPECT_TRUE(set.ResizeIfLoaded());
  EXPECT_EQ(set.BucketCount(), 53);  // ceil(21 x 2.5)
}

TEST(HashList, MapOperations) {
  TextMap map;
  map.Insert(String("a"), String("1"));
  map.Insert(String("b"), String("2"));
  map.Insert(String("a"), String("3"));  // replaces, keeps its place
  EXPECT_EQ(map.Count(), 2);
  ASSERT_NE(map.Find(String("a")), nullptr);
  EXPECT_EQ(map.Find(String("a"))->View(), "3");
  EXPECT_EQ(map.Find(String("zz")), nullptr);
  // The first call creates an empty value and the second finds it again, so the appends add up in
  // place.
  map.FindOrInsert(String("c")).Append("new");
  map.FindOrInsert(String("c")).Append("+");
  EXPECT_EQ(map.Find(String("c"))->View(), "new+");
  EXPECT_TRUE(map.Remove(String("a")));
  EXPECT_FALSE(map.Remove(String("a")));
  std::string order;
  for (const auto& b : map) order += std::string(b.key.View()) + "=" + std::string(b.value.View()) + ";";
  EXPECT_EQ(order, "b=2;c=new+;");
}

TEST(HashList, KeysAreCaseSensitiveBytes) {
  TextSet set;
  set.Insert(String("Key"), true);
  EXPECT_FALSE(set.Contains(String("key")));
  set.Insert(String::FromWide(L"Key"), true);  // UTF-16 bytes are another key
  EXPECT_EQ(set.Count(), 2);
}

TEST(HashList, PointerKeys) {
  List<Bucket<bool, void*>> seen;
  int a = 0, b = 0;
  seen.Insert(&a, true);
  EXPECT_TRUE(seen.Contains(&a));
  EXPECT_FALSE(seen.Contains(&b));
  // A rebuild has to put each entry into its new bucket, or the lookup below would miss it.
  seen.Rebuild(7);
  EXPECT_TRUE(seen.Contains(&a));
}

TEST(HashList, RemovalInTheMiddleKeepsOrderAndCopiesAreDeep) {
  TextSet set;
  for (const char* k : {"one", "two", "three", "four"}) set.Insert(String(k), true);
  set.Remove(String("two"));
  set.Remove(String("four"));
  // A new entry goes to the end and not into the gap that "two" left.
  set.Insert(String("five"), true);
  TextSet copy = set;
  set.Clear();
  EXPECT_EQ(Keys(copy), (std::vector<std::string>{"one", "three", "five"}));
}

}  // namespace
}  // namespace qx
