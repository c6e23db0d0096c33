// LinkedList<T>: doubly linked list of owned values. New nodes are linked at
// the newest end; iteration runs from the oldest to the newest node.
#pragma once

#include "corelib/out_of_memory.h"

#include <cstdint>
#include <new>
#include <utility>

namespace qx {

// first_ and last_ are null exactly when count_ is 0. Each value has its own node, so references
// and iterators stay valid until that node is erased.
template <class T>
class LinkedList {
  struct Node {
    template <class... Args>
    explicit Node(Args&&... args) : value(std::forward<Args>(args)...) {}
    T value;
    Node* next = nullptr;  // newer
    Node* prev = nullptr;  // older
  };

 public:
  class Iterator {
   public:
    explicit Iterator(Node* node) : node_(node) {}
    T& operator*() const { return node_->value; }
    T* operator->() const { return &node_->value; }
    Iterator& operator++() {
      node_ = node_->next;
      return *this;
    }
    bool operator==(const Iterator& other) const = default;

   private:
    friend class LinkedList;
    Node* node_;
  };

  LinkedList() noexcept = default;
  LinkedList(const LinkedList& other) {
    for (const T& value : other) Append(value);
  }
  LinkedList(LinkedList&& other) noexcept
      : count_(std::exchange(other.count_, 0)),
        first_(std::exchange(other.first_, nullptr)),
        last_(std::exchange(other.last_, nullptr)) {}
  // Taking the list by value makes one operator serve copy and move: after the swap, the
  // parameter's destructor frees the old nodes, and self-assignment works.
  LinkedList& operator=(LinkedList other) noexcept {
    std::swap(count_, other.count_);
    std::swap(first_, other.first_);
    std::swap(last_, other.last_);
    return *this;
  }
  ~LinkedList() { Clear(); }

  int32_t Count() const noexcept { return count_; }
  bool IsEmpty() const noexcept { return count_ == 0; }
  T* Oldest() noexcept { return first_ ? &first_->value : nullptr; }
  T* Newest() noexcept { return last_ ? &last_->value : nullptr; }

  template <class... Args>
  T& Emplace(Args&&... args) {
    // The storage comes from Allocate, so Erase must call the destructor and Free itself.
    Node* node = ::new (Allocate(sizeof(Node))) Node(std::forward<Args>(args)...);
    // In an empty list last_ is null, so the next line sets first_; otherwise it links the former
    // newest node to this one.
    node->prev = last_;
    (last_ ? last_->next : first_) = node;
    last_ = node;
    ++count_;
    return node->value;
  }
  T& Append(const T& value) { return Emplace(value); }
  T& Append(T&& value) { return Emplace(std::move(value)); }

  // Unlinks and destroys the node; returns the iterator to the next newer one.
  Iterator Erase(Iterator at) noexcept {
    // The iterator must refer to a live node of this list; end() holds null. Erasing B from A, B,
    // C links A and C to each other, while erasing A moves first_ to B.
    Node* node = at.node_;
    Node* next = node->next;
    (node->prev ? node->prev->next : first_) = node->next;
    (node->next ? node->next->prev : last_) = node->prev;
    --count_;
    node->~Node();
    Free(node);
    return Iterator(next);
  }

  // Each Erase moves first_ to the next node, so the loop ends with both ends null and the count
  // 0.
  void Clear() noexcept {
    while (first_) Erase(Iterator(first_));
  }

  Iterator begin() const noexcept { return Iterator(first_); }
  Iterator end() const noexcept { return Iterator(nullptr); }

 private:
  int32_t count_ = 0;
  Node* first_ = nullptr;
  Node* last_ = nullptr;
};

}  // namespace qx
