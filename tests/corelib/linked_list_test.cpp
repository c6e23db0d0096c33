/*
 * Checks that a linked list keeps append order and stays joined up when entries are erased at the
 * front, middle and back. Joined turns the list into one string, so a lost or misplaced link shows
 * up as a wrong text.
 */
#include "corelib/linked_list.h"
#include "corelib/string.h"

#include <gtest/gtest.h>

#include <string>

namespace qx {
namespace {

std::string Joined(const LinkedList<String>& list) {
  std::string out;
  for (const String& s : list) out += std::string(s.View()) + ",";
  return out;
}

TEST(LinkedList, IteratesFromOldestToNewest) {
  LinkedList<String> list;
  for (const char* s : {"a", "b", "c"}) list.Append(String(s));
  EXPECT_EQ(Joined(list), "a,b,c,");
  EXPECT_EQ(list.Oldest()->View(), "a");
  EXPECT_EQ(list.Newest()->View(), "c");
  EXPECT_EQ(list.Count(), 3);
}

TEST(LinkedList, EraseRelinksBothNeighbours) {
  LinkedList<String> list;
  for (const char* s : {"a", "b", "c", "d"}) list.Append(String(s));
  auto it = list.begin();
  ++it;
  // Erase returns the following entry, so the iterator stays usable: it holds c while a is erased,
  // then steps to d.
  it = list.Erase(it);  // b
  EXPECT_EQ(it->View(), "c");
  list.Erase(list.begin());  // a, the oldest
  ++it;
  list.Erase(it);  // d, the newest
  EXPECT_EQ(Joined(list), "c,");
  EXPECT_EQ(list.Oldest(), list.Newest());
  list.Append(String("e"));
  LinkedList<String> copy = list;
  list.Clear();
  EXPECT_EQ(list.Oldest(), nullptr);
  EXPECT_EQ(Joined(copy), "c,e,");
}

}  // namespace
}  // namespace qx
