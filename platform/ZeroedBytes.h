// Memory that reads as zero until written, without being filled by us when
// it may not need it. By default a large block comes from the system's
// untouched pages, which are cleared only when first touched, so the parts
// a loader overwrites are written once and the parts nobody writes cost
// nothing. Memory cleared on first use is cleared when first read or written
// in part, not when made: a first use that overwrites all of it (a loader
// filling a texture level) skips the clearing. Owned; not copyable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {

class ZeroedBytes {
 public:
  enum Clearing { kFreshPages, kOnFirstUse };

  ZeroedBytes() = default;
  // size bytes reading as zero; empty (data() null) when there is no memory for them.
  explicit ZeroedBytes(size_t size, Clearing clearing = kFreshPages)
      : data_(size ? static_cast<uint8_t*>(clearing == kFreshPages ? std::calloc(size, 1) : std::malloc(size))
                   : nullptr),
        size_(data_ ? size : 0),
        cleared_(clearing == kFreshPages) {}

  // The memory to read or to write in part.
  uint8_t* data() {
    Clear();
    return data_.get();
  }
  const uint8_t* data() const {
    Clear();
    return data_.get();
  }
  // The memory for a writer that sets every byte of it: what it held before is not cleared.
  uint8_t* DataToOverwrite() {
    cleared_ = true;
    return data_.get();
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  void Clear() const {
    if (cleared_) return;
    if (data_) std::memset(data_.get(), 0, size_);
    cleared_ = true;
  }
  std::unique_ptr<uint8_t, Free> data_;
  size_t size_ = 0;
  mutable bool cleared_ = true;  // reading as zero does not change what the memory holds
};

}  // namespace platform
