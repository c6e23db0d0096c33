// List<Bucket<V,K>>: hash table used as map (V the value) and set (V = bool).
// A key's bucket is the configuration checksum of its bytes modulo the bucket
// count. Every entry is also linked in insertion order, which is the order of
// iteration. The table never resizes by itself: bulk fillers call
// ResizeIfLoaded() after adding entries.
#pragma once

#include "corelib/array.h"
#include "corelib/fatal.h"
#include "corelib/out_of_memory.h"
#include "corelib/string.h"
#include "format/checksum.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace qx {

template <class V, class K>
struct Bucket {
  K key;
  V value;
};

// The bytes a key is hashed over and key equality. Plain keys (integers,
// pointers) use their object bytes; String its content bytes.
template <class K>
struct HashKey {
  static_assert(std::has_unique_object_representations_v<K>, "keys are hashed over their bytes");
  static const void* Bytes(const K& key) { return &key; }
  static size_t Size(const K&) { return sizeof(K); }
  static bool Equal(const K& a, const K& b) { return std::memcmp(&a, &b, sizeof(K)) == 0; }
};

template <>
struct HashKey<String> {
  static const void* Bytes(const String& key) { return key.CStr(); }
  static size_t Size(const String& key) { return size_t(key.Length()); }
  static bool Equal(const String& a, const String& b) { return a == b; }
};

inline constexpr int32_t kHashLoadLimit = 4;
inline constexpr double kHashGrowthFactor = 2.5;
inline constexpr int32_t kHashDefaultExpectedSize = 16;

// Bucket count for an expected number of entries.
constexpr int32_t HashBucketsFor(int32_t expected) {
  return expected < 0 ? 1 : int32_t((int64_t(expected) + 1) * 1.25);
}

template <class B>
class List;

template <class V, class K>
class List<Bucket<V, K>> {
  struct Entry {
    template <class Key>
    explicit Entry(Key&& key) : bucket{K(std::forward<Key>(key)), V()} {}
    Bucket<V, K> bucket;
    Entry* chain_next = nullptr;
    Entry* newer = nullptr;
    Entry* older = nullptr;
  };
  struct Chain {
    Entry* head = nullptr;
  };

 public:
  class Iterator {
   public:
    explicit Iterator(Entry* entry) : entry_(entry) {}
    Bucket<V, K>& operator*() const { return entry_->bucket; }
    Bucket<V, K>* operator->() const { return &entry_->bucket; }
    Iterator& operator++() {
      entry_ = entry_->newer;
      return *this;
    }
    bool operator==(const Iterator& other) const = default;

   private:
    Entry* entry_;
  };

  explicit List(int32_t expected_size = kHashDefaultExpectedSize) { Clear(expected_size); }
  List(const List& other) : List(other.BucketCount()) {
    for (const auto& b : other) Insert(b.key, b.value);
  }
  List& operator=(const List& other) {
    if (this != &other) {
      Clear(other.BucketCount());
      for (const auto& b : other) Insert(b.key, b.value);
    }
    return *this;
  }
  ~List() { DestroyEntries(); }

  int32_t Count() const noexcept { return count_; }
  int32_t BucketCount() const noexcept { return buckets_.Count(); }

  // The value of a key, or null.
  V* Find(const K& key) {
    Entry* e = Lookup(key);
    return e ? &e->bucket.value : nullptr;
  }
  const V* Find(const K& key) const { return const_cast<List*>(this)->Find(key); }
  bool Contains(const K& key) const { return Find(key) != nullptr; }

  // The value slot of a key, a new default value when the key is new.
  V& FindOrInsert(const K& key) {
    if (Entry* e = Lookup(key)) return e->bucket.value;
    return Add(key)->bucket.value;
  }
  // Sets the value of a key, adding the key when it is new.
  Bucket<V, K>& Insert(const K& key, V value) {
    Entry* e = Lookup(key);
    if (!e) e = Add(key);
    e->bucket.value = std::move(value);
    return e->bucket;
  }

  bool Remove(const K& key) {
    Entry** link = &ChainOf(key).head;
    while (*link && !HashKey<K>::Equal((*link)->bucket.key, key)) link = &(*link)->chain_next;
    Entry* e = *link;
    if (!e) return false;
    *link = e->chain_next;
    (e->older ? e->older->newer : oldest_) = e->newer;
    (e->newer ? e->newer->older : newest_) = e->older;
    --count_;
    DestroyEntry(e);
    return true;
  }

  // Empties the table and sets the bucket count to (expected + 1) x 1.25.
  void Clear(int32_t expected_size = kHashDefaultExpectedSize) {
    DestroyEntries();
    buckets_.Clear();
    buckets_.Resize(std::max(HashBucketsFor(expected_size), 1));
  }

  // The bulk resize test: above 4 entries per bucket, the table is rebuilt
  // with ceil(count x 2.5) buckets. True when it was rebuilt.
  bool ResizeIfLoaded() {
    if (int64_t(count_) <= int64_t(kHashLoadLimit) * buckets_.Count()) return false;
    Rebuild(int32_t(std::ceil(count_ * kHashGrowthFactor)));
    return true;
  }

  // Moves every entry into its bucket of a table of `bucket_count`; the
  // insertion order stays.
  void Rebuild(int32_t bucket_count) {
    if (bucket_count <= 0) InternalFatalError("qx_core", __LINE__);
    buckets_.Clear();
    buckets_.Resize(bucket_count);
    for (Entry* e = oldest_; e; e = e->newer) {
      Chain& chain = ChainOf(e->bucket.key);
      e->chain_next = chain.head;
      chain.head = e;
    }
  }

  Iterator begin() const noexcept { return Iterator(oldest_); }
  Iterator end() const noexcept { return Iterator(nullptr); }

 private:
  Chain& ChainOf(const K& key) {
    const uint32_t sum = tformat::ConfigChecksum(HashKey<K>::Bytes(key), HashKey<K>::Size(key));
    return buckets_[int32_t(sum % uint32_t(buckets_.Count()))];
  }
  Entry* Lookup(const K& key) {
    for (Entry* e = ChainOf(key).head; e; e = e->chain_next)
      if (HashKey<K>::Equal(e->bucket.key, key)) return e;
    return nullptr;
  }
  Entry* Add(const K& key) {
    Entry* e = ::new (Allocate(sizeof(Entry))) Entry(key);
    Chain& chain = ChainOf(e->bucket.key);
    e->chain_next = chain.head;
    chain.head = e;
    e->older = newest_;
    (newest_ ? newest_->newer : oldest_) = e;
    newest_ = e;
    ++count_;
    return e;
  }
  static void DestroyEntry(Entry* e) noexcept {
    e->~Entry();
    Free(e);
  }
  void DestroyEntries() noexcept {
    for (Entry* e = oldest_; e;) DestroyEntry(std::exchange(e, e->newer));
    oldest_ = newest_ = nullptr;
    count_ = 0;
    for (Chain& chain : buckets_) chain.head = nullptr;
  }

  int32_t count_ = 0;
  Array<Chain> buckets_;
  Entry* newest_ = nullptr;
  Entry* oldest_ = nullptr;
};

}  // namespace qx
