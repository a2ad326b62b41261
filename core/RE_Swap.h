// A ring of render objects handed out in turn.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class TEngineObject;

class SwapManagerClass {
 public:
  explicit SwapManagerClass(std::string name) : name_(std::move(name)) {}
  SwapManagerClass(const SwapManagerClass&) = delete;
  SwapManagerClass& operator=(const SwapManagerClass&) = delete;

  void Add(TEngineObject* ro) { ring_.push_back(ro); }
  // The objects in turn: 0, 1, ..., n - 1, 0, ...
  TEngineObject* GetNextObj();
  template <class T>
  T* GetNext() {
    return static_cast<T*>(GetNextObj());
  }
  // Frees every object of the ring (the ring is left empty).
  void FreeObjects();
  // Frees the manager, not the objects.
  void FreeManager() { delete this; }

  size_t Count() const { return ring_.size(); }
  const std::string& Name() const { return name_; }

 private:
  ~SwapManagerClass() = default;
  std::vector<TEngineObject*> ring_;
  int32_t next_ = 0;
  std::string name_;
};
