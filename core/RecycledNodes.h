// Node recycling for standard containers: the handle registry's entries come
// and go with every pooled bullet.
#pragma once
#include <algorithm>
#include <cstddef>
#include <new>

// A node-based container's allocator that keeps every single node given back
// for the next one taken (of the same type), so a map whose entries come and
// go costs no heap once it has held as many at once. The kept nodes are never
// given back to the heap; they stay reachable from the free list.
template <class T>
class TRecycledNodes {
 public:
  using value_type = T;
  TRecycledNodes() = default;
  template <class U>
  TRecycledNodes(const TRecycledNodes<U>&) {}
  T* allocate(std::size_t n) {
    if (n == 1 && free_) {
      Block* b = free_;
      free_ = b->next;
      return reinterpret_cast<T*>(b);
    }
    return static_cast<T*>(::operator new(std::max(n * sizeof(T), sizeof(Block))));
  }
  void deallocate(T* p, std::size_t n) {
    if (n != 1) return ::operator delete(p);
    free_ = new (p) Block{free_};
  }
  template <class U>
  bool operator==(const TRecycledNodes<U>&) const {
    return true;
  }

 private:
  struct Block {
    Block* next;
  };
  inline static Block* free_ = nullptr;
};
