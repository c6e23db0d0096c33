// Array<T>: growable array of owned elements, each allocated on its own, held
// through a block of element pointers. Element i is block[start + i]; the free
// slots kept in front of start make insertion and removal at the front cheap.
// An index out of range stops the program through the fatal-error path.
#pragma once

#include "corelib/out_of_memory.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <typeinfo>
#include <utility>

namespace qx {

// "Vector<%s>[%d]\r\nmax_index = %d" with the element type's name.
[[noreturn]] void ArrayIndexStop(const std::type_info& element_type, int32_t index, int32_t max_index);

// Keeps an ordered run of separately allocated elements and shifts only their pointers, so an
// element's address stays the same until it is removed or popped. Adding at the back goes through
// Make and then Reserve, which grows or slides the block; removal goes through Destroy and closes
// the gap from the shorter side. The methods share one invariant: start_ + count_ never exceeds
// capacity_, and only the count_ slots from start_ on hold owned pointers. Reserve may change
// block_ and start_, so slot addresses and iterators must be taken after it.
template <class T>
class Array {
  static_assert(alignof(T) <= alignof(std::max_align_t), "elements come from the plain allocator");

 public:
  Array() noexcept = default;
  Array(const Array& other) { CopyFrom(other); }
  Array(Array&& other) noexcept
      : count_(std::exchange(other.count_, 0)),
        start_(std::exchange(other.start_, 0)),
        capacity_(std::exchange(other.capacity_, 0)),
        block_(std::exchange(other.block_, nullptr)) {}
  Array& operator=(const Array& other) {
    // Clear comes before the copy, so without this test self-assignment would destroy the elements
    // it is about to read.
    if (this != &other) {
      Clear();
      CopyFrom(other);
    }
    return *this;
  }
  Array& operator=(Array&& other) noexcept {
    if (this != &other) {
      Clear();
      count_ = std::exchange(other.count_, 0);
      start_ = std::exchange(other.start_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  ~Array() { Clear(); }

  int32_t Count() const noexcept { return count_; }
  bool IsEmpty() const noexcept { return count_ == 0; }

  T& operator[](int32_t i) {
    CheckIndex(i);
    return *block_[start_ + i];
  }
  const T& operator[](int32_t i) const {
    CheckIndex(i);
    return *block_[start_ + i];
  }
  // Null out of range.
  T* At(int32_t i) noexcept { return i >= 0 && i < count_ ? block_[start_ + i] : nullptr; }
  const T* At(int32_t i) const noexcept { return i >= 0 && i < count_ ? block_[start_ + i] : nullptr; }
  T& First() { return (*this)[0]; }
  T& Last() { return (*this)[count_ - 1]; }

  template <class... Args>
  T& Emplace(Args&&... args) {
    // Built before anything else changes, so a constructor that throws leaves count_ and the block
    // as they were.
    T* element = Make(std::forward<Args>(args)...);
    Reserve(count_ + 1);
    block_[start_ + count_++] = element;
    return *element;
  }
  T& Append(const T& value) { return Emplace(value); }
  T& Append(T&& value) { return Emplace(std::move(value)); }
  T& AppendNew() { return Emplace(); }

  // Index 0 ... Count(); the shorter side moves.
  T& Insert(int32_t index, const T& value) { return EmplaceAt(index, value); }
  T& Insert(int32_t index, T&& value) { return EmplaceAt(index, std::move(value)); }
  template <class... Args>
  T& EmplaceAt(int32_t index, Args&&... args) {
    if (index < 0 || index > count_) ArrayIndexStop(typeid(T), index, count_ - 1);
    T* element = Make(std::forward<Args>(args)...);
    // Index 1 of 5 elements with a free slot in front: 1 < 4, so start_ drops by one and a single
    // pointer moves left. Without a front slot, or nearer the back, the pointers from index on
    // move right instead.
    if (start_ > 0 && index < count_ - index) {  // fewer pointers before than after
      --start_;
      std::memmove(block_ + start_, block_ + start_ + 1, size_t(index) * sizeof(T*));
    } else {
      Reserve(count_ + 1);
      T** at = block_ + start_ + index;
      std::memmove(at + 1, at, size_t(count_ - index) * sizeof(T*));
    }
    block_[start_ + index] = element;
    ++count_;
    return *element;
  }

  // Removes [first, last], clamped to the valid indexes.
  void RemoveRange(int32_t first, int32_t last) {
    first = std::max(first, 0);
    last = std::min(last, count_ - 1);
    if (first > last) return;
    for (int32_t i = first; i <= last; ++i) Destroy(block_[start_ + i]);
    const int32_t removed = last - first + 1;
    if (removed == count_) {
      ReleaseBlock();
      return;
    }
    const int32_t before = first;
    const int32_t after = count_ - 1 - last;
    // Of 10 elements, removing [1, 2] leaves 1 before and 7 after: one pointer moves up two slots
    // and start_ grows by 2, which adds to the free room in front.
    if (before < after) {
      std::memmove(block_ + start_ + removed, block_ + start_, size_t(before) * sizeof(T*));
      start_ += removed;
    } else {
      std::memmove(block_ + start_ + first, block_ + start_ + last + 1, size_t(after) * sizeof(T*));
    }
    count_ -= removed;
  }
  void Remove(int32_t index) {
    CheckIndex(index);
    RemoveRange(index, index);
  }

  T PopFirst() {
    CheckIndex(0);
    T* element = block_[start_];
    ++start_;
    --count_;
    return Take(element);
  }
  T PopLast() {
    CheckIndex(count_ - 1);
    T* element = block_[start_ + --count_];
    return Take(element);
  }

  // New elements default-constructed, surplus ones destroyed.
  void Resize(int32_t n) {
    if (n <= 0) {
      Clear();
      return;
    }
    if (n < count_) RemoveRange(n, count_ - 1);
    // After a cut this may also move the pointers to a smaller block; after growth it provides the
    // slots the loop fills.
    Reserve(n);
    while (count_ < n) block_[start_ + count_++] = Make();
  }

  void Swap(int32_t i, int32_t j) {
    CheckIndex(i);
    CheckIndex(j);
    std::swap(block_[start_ + i], block_[start_ + j]);
  }

  // Element k becomes element 0.
  void RotateLeft(int32_t k) {
    if (count_ < 2) return;
    // The remainder keeps the sign of k: for 5 elements k = -1 stays -1 and then becomes 4, so the
    // last element comes first.
    k %= count_;
    if (k < 0) k += count_;
    if (k == 0) return;
    const int32_t capacity = count_ + count_ / 2;
    const int32_t start = count_ / 4;
    T** block = NewBlock(capacity);
    for (int32_t i = 0; i < count_; ++i) block[start + i] = block_[start_ + (i + k) % count_];
    Free(block_);
    block_ = block;
    start_ = start;
    capacity_ = capacity;
  }
  void RotateRight(int32_t k) {
    // For 5 elements and k = 2 this is RotateLeft(3): 0 1 2 3 4 becomes 3 4 0 1 2. The count test
    // also keeps the remainder from dividing by zero.
    if (count_ >= 2) RotateLeft(count_ - k % count_);
  }

  // less(a, b) as for std::sort.
  template <class Less>
  void Sort(Less less) {
    Sort(0, count_ - 1, less);
  }
  template <class Less>
  void Sort(int32_t first, int32_t last, Less less) {
    first = std::max(first, 0);
    last = std::min(last, count_ - 1);
    if (first >= last) return;
    std::sort(block_ + start_ + first, block_ + start_ + last + 1,
              [&less](const T* a, const T* b) { return less(*a, *b); });
  }

  void Reserve(int32_t n) {
    n = std::max(n, count_);  // a smaller block would drop elements
    // The limit for shrinking lies well above the new block size, so counts that hover round one
    // value don't reallocate each time: n = 600 replaces a block of 4000 slots with one of 900,
    // which the same n then leaves alone.
    if (n > capacity_ || (n > 500 && n < capacity_ / 4)) {
      const int32_t capacity = n + n / 2;
      // A quarter of n stays free in front: n = 4 gives 6 slots with start 1, so one is free
      // before the four and one after.
      const int32_t start = n / 4;
      T** block = NewBlock(capacity);
      if (count_ > 0) std::memcpy(block + start, block_ + start_, size_t(std::min(count_, n)) * sizeof(T*));
      Free(block_);
      block_ = block;
      start_ = start;
      capacity_ = capacity;
    } else if (start_ + n > capacity_) {
      // There are enough slots in all, but not behind start_, as after many PopFirst calls. With 6
      // slots, start_ 4 and two elements, n = 3 slides them to slots 1 and 2. The old and new
      // places can overlap, hence memmove.
      const int32_t start = (capacity_ - n) / 2;
      std::memmove(block_ + start, block_ + start_, size_t(count_) * sizeof(T*));
      start_ = start;
    }
  }

  void Clear() noexcept {
    for (int32_t i = 0; i < count_; ++i) Destroy(block_[start_ + i]);
    ReleaseBlock();
  }

  // The pointer block, for code that checks where the elements sit.
  int32_t Start() const noexcept { return start_; }
  int32_t SlotCapacity() const noexcept { return capacity_; }
  T* const* Slots() const noexcept { return block_; }

  class Iterator {
   public:
    explicit Iterator(T* const* slot) : slot_(slot) {}
    T& operator*() const { return **slot_; }
    T* operator->() const { return *slot_; }
    Iterator& operator++() {
      ++slot_;
      return *this;
    }
    bool operator==(const Iterator& other) const = default;

   private:
    T* const* slot_;
  };
  // An empty array without a block gives two equal null iterators, so a range loop ends at once.
  Iterator begin() const noexcept { return Iterator(block_ ? block_ + start_ : nullptr); }
  Iterator end() const noexcept { return Iterator(block_ ? block_ + start_ + count_ : nullptr); }

 private:
  void CheckIndex(int32_t i) const {
    if (i < 0 || i >= count_) ArrayIndexStop(typeid(T), i, count_ - 1);
  }

  template <class... Args>
  static T* Make(Args&&... args) {
    void* raw = Allocate(sizeof(T));
    return ::new (raw) T(std::forward<Args>(args)...);
  }
  static void Destroy(T* element) noexcept {
    element->~T();
    Free(element);
  }
  static T Take(T* element) {
    // Moved out first, because Destroy frees the memory the element lives in.
    T value(std::move(*element));
    Destroy(element);
    return value;
  }
  static T** NewBlock(int32_t slots) {
    return static_cast<T**>(Allocate(size_t(slots) * sizeof(T*)));
  }
  void ReleaseBlock() noexcept {
    Free(block_);
    block_ = nullptr;
    count_ = start_ = capacity_ = 0;
  }
  void CopyFrom(const Array& other) {
    Reserve(other.count_);
    // The right side of an assignment is evaluated first, so count_ rises only once the copy
    // exists.
    for (int32_t i = 0; i < other.count_; ++i) block_[start_ + count_++] = Make(*other.block_[other.start_ + i]);
  }

  int32_t count_ = 0;
  int32_t start_ = 0;
  int32_t capacity_ = 0;
  T** block_ = nullptr;
};

}  // namespace qx
