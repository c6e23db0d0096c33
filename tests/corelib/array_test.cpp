/*
 * Exercises Array through its contents and through its layout: Slots, SlotCapacity and Start show
 * where the elements lie in a slot table that has free room on both sides. Several tests therefore
 * check which side moved after a removal or insertion, besides the values. Numbers fills an array
 * with 0 to n - 1 and Values copies one out for comparison.
 */
#include "corelib/array.h"
#include "corelib/fatal.h"
#include "corelib/string.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include <cstdio>
#include <string>
#include <vector>

namespace qx {
namespace {

Array<int> Numbers(int n) {
  Array<int> a;
  for (int i = 0; i < n; ++i) a.Append(i);
  return a;
}

std::vector<int> Values(const Array<int>& a) {
  std::vector<int> out;
  for (int v : a) out.push_back(v);
  return out;
}

// Writes to stderr because the death tests match their pattern against that stream. It returns
// normally, so the exit with code 1 comes from the fatal path itself.
void PrintFatal(const char* text) {
  std::fprintf(stderr, "FATAL:%s\n", text);
  std::fflush(stderr);
}

// Each statement runs in a child process, so the callback set there does not reach the other
// tests. The brackets are escaped because the expected text is a regular expression.
TEST(ArrayDeathTest, IndexOutOfRangeStopsNamingTypeIndexAndMaxIndex) {
  EXPECT_EXIT(
      {
        SetFatalCallback(PrintFatal);
        Array<String> a;
        a.Append(String("a"));
        a.Append(String("b"));
        a.Append(String("c"));
        a[5];
      },
      testing::ExitedWithCode(1),
      std::string("FATAL:Vector<") + typeid(String).name() + ">\\[5\\]\r\nmax_index = 2");
  EXPECT_EXIT(
      {
        SetFatalCallback(PrintFatal);
        Array<int> a;
        a.Append(1);
        a[-1];
      },
      testing::ExitedWithCode(1),
      std::string("FATAL:Vector<") + typeid(int).name() + ">\\[-1\\]\r\nmax_index = 0");
}

TEST(Array, SafeAccessGivesNothingOutOfRange) {
  Array<int> a = Numbers(3);
  EXPECT_EQ(a.At(3), nullptr);
  EXPECT_EQ(a.At(-1), nullptr);
  ASSERT_NE(a.At(2), nullptr);
  EXPECT_EQ(*a.At(2), 2);
}

TEST(Array, ReservationKeepsAQuarterFreeInFront) {
  Array<int> a;
  a.Reserve(100);
  // 100 elements get 100 * 3 / 2 = 150 slots, and the 50 spare ones are split evenly, so the start
  // is 25.
  EXPECT_EQ(a.SlotCapacity(), 150);
  EXPECT_EQ(a.Start(), 25);
  a.Append(7);
  a.Insert(0, 6);  // uses a front slot, nothing moves behind it
  EXPECT_EQ(a.Start(), 24);
  EXPECT_EQ(Values(a), (std::vector<int>{6, 7}));
}

TEST(Array, ReservationRecentresWhenTheTailRunsOut) {
  Array<int> a;
  a.Reserve(100);
  for (int i = 0; i < 100; ++i) a.Append(i);
  a.RemoveRange(0, 29);  // the front side is shorter: start moves up by 30
  EXPECT_EQ(a.Start(), 55);
  a.Reserve(100);  // 55 + 100 > 150 slots: moved to (150 - 100) / 2
  EXPECT_EQ(a.SlotCapacity(), 150);
  EXPECT_EQ(a.Start(), 25);
  EXPECT_EQ(a[0], 30);
  EXPECT_EQ(a[69], 99);
}

TEST(Array, RemovingElementOneMovesOnlyTheFrontPointer) {
  Array<int> a = Numbers(10);
  // Removing element 1 leaves one element before the gap and eight behind it, so element 0 moves
  // up one slot. The slots hold pointers, and comparing them proves that the tail was not touched.
  const int32_t start = a.Start();
  std::vector<int*> tail;
  for (int i = 2; i < 10; ++i) tail.push_back(a.Slots()[start + i]);
  a.Remove(1);
  EXPECT_EQ(a.Start(), start + 1);
  for (int i = 2; i < 10; ++i) EXPECT_EQ(a.Slots()[start + i], tail[size_t(i - 2)]) << "slot of element " << i;
  EXPECT_EQ(Values(a), (std::vector<int>{0, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(Array, RemovingNearTheEndMovesTheTail) {
  Array<int> a = Numbers(10);
  const int32_t start = a.Start();
  // Both ends of the range are included. Seven elements lie before it and one behind, so the 9
  // moves down and the start stays.
  a.RemoveRange(7, 8);
  EXPECT_EQ(a.Start(), start);
  EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 9}));
}

TEST(Array, RangeRemovalClampsAndRemovingAllClears) {
  Array<int> a = Numbers(5);
  // Clamped to 0 through 1, which removes two elements.
  a.RemoveRange(-3, 1);
  EXPECT_EQ(Values(a), (std::vector<int>{2, 3, 4}));
  a.RemoveRange(2, 99);
  EXPECT_EQ(Values(a), (std::vector<int>{2, 3}));
  // A range wholly behind the end removes nothing.
  a.RemoveRange(5, 9);
  EXPECT_EQ(a.Count(), 2);
  a.RemoveRange(0, 1);
  EXPECT_EQ(a.Count(), 0);
  // Removing everything also gives up the slot table.
  EXPECT_EQ(a.Slots(), nullptr);
}

TEST(Array, PopFirstAdvancesStart) {
  Array<String> a;
  a.Append(String("x"));
  a.Append(String("y"));
  const int32_t start = a.Start();
  EXPECT_EQ(a.PopFirst().View(), "x");
  EXPECT_EQ(a.Start(), start + 1);
  EXPECT_EQ(a.PopLast().View(), "y");
  EXPECT_TRUE(a.IsEmpty());
}

TEST(Array, Rotation) {
  struct Case {
    int k;
    bool left;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {1, true, {1, 2, 3, 4, 0}},  {2, false, {3, 4, 0, 1, 2}}, {7, true, {2, 3, 4, 0, 1}},
      {5, true, {0, 1, 2, 3, 4}},  {-1, true, {4, 0, 1, 2, 3}},
  };
  // Counts wrap at the length: 7 left on five elements is 2 left, 5 changes nothing, and -1 left
  // is 1 right.
  for (const Case& c : cases) {
    Array<int> a = Numbers(5);
    c.left ? a.RotateLeft(c.k) : a.RotateRight(c.k);
    EXPECT_EQ(Values(a), c.expected) << c.k << (c.left ? " left" : " right");
  }
  Array<int> a = Numbers(5);
  a.RotateLeft(1);
  // The same arithmetic as for a reservation: 5 * 3 / 2 = 7 slots, and (7 - 5) / 2 = 1 for the
  // start.
  EXPECT_EQ(a.SlotCapacity(), 7);
  EXPECT_EQ(a.Start(), 1);
  Array<int> one = Numbers(1);
  one.RotateLeft(3);
  EXPECT_EQ(Values(one), std::vector<int>{0});
}

TEST(Array, SortAllOrARange) {
  Array<int> a;
  for (int v : {5, 3, 9, 1, 7}) a.Append(v);
  auto less = [](int x, int y) { return x < y; };
  // The last index is included: 3, 9, 1 at positions 1 to 3 become 1, 3, 9.
  a.Sort(1, 3, less);
  EXPECT_EQ(Values(a), (std::vector<int>{5, 1, 3, 9, 7}));
  a.Sort(less);
  EXPECT_EQ(Values(a), (std::vector<int>{1, 3, 5, 7, 9}));
}

TEST(Array, ResizeSwapInsertAndCopy) {
  Array<String> a;
  a.Resize(3);
  EXPECT_EQ(a.Count(), 3);
  EXPECT_TRUE(a[2].IsEmpty());
  a[0] = String("first");
  a[2] = String("last");
  a.Swap(0, 2);
  a.Insert(1, String("mid"));
  a.Insert(a.Count(), String("end"));
  // Copied before the array shrinks, so the five elements still found in it show that the copy
  // owns its own.
  Array<String> copy = a;
  a.Resize(1);
  EXPECT_EQ(a.Count(), 1);
  ASSERT_EQ(copy.Count(), 5);
  std::string joined;
  for (const String& s : copy) joined += std::string(s.View()) + ",";
  EXPECT_EQ(joined, "last,mid,,first,end,");
}

TEST(Array, ManyFrontInsertionsAndRemovals) {
  Array<int> a;
  for (int i = 0; i < 1000; ++i) a.Insert(0, i);
  EXPECT_EQ(a.Count(), 1000);
  EXPECT_EQ(a[0], 999);
  EXPECT_EQ(a[999], 0);
  // Element i is 999 - i at first, so 990 removals leave 9 down to 0.
  for (int i = 0; i < 990; ++i) a.PopFirst();
  EXPECT_EQ(Values(a), (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
}

}  // namespace
}  // namespace qx
