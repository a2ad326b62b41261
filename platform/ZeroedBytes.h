// Memory that reads as zero until written, without being filled by us when
// it may not need it. By default the block is cleared by calloc, which skips
// the work for memory fresh from the system (cleared when first touched).
// Memory cleared on first use is cleared when first read or written, not when
// made, and only as far as it is used: a first use that overwrites all of it
// (a loader filling a texture level) skips the clearing, and a user of its
// start (a buffer a frame fills in part) clears that start. Owned; not
// copyable.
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
        clearedTo_(clearing == kFreshPages ? size_ : 0) {}

  // The memory to read or to write in part.
  uint8_t* data() { return DataUpTo(size_); }
  const uint8_t* data() const {
    ClearUpTo(size_);
    return data_.get();
  }
  // The memory, of which the bytes before end are to be read or written (those after it are not).
  uint8_t* DataUpTo(size_t end) {
    ClearUpTo(end);
    return data_.get();
  }
  // The memory for a writer that sets every byte of it: what it held before is not cleared.
  uint8_t* DataToOverwrite() {
    clearedTo_ = size_;
    return data_.get();
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  void ClearUpTo(size_t end) const {
    if (end > size_) end = size_;
    if (end <= clearedTo_) return;
    std::memset(data_.get() + clearedTo_, 0, end - clearedTo_);
    clearedTo_ = end;
  }
  std::unique_ptr<uint8_t, Free> data_;
  size_t size_ = 0;
  // Bytes before this are cleared or written; reading as zero does not change what the memory holds.
  mutable size_t clearedTo_ = 0;
};

}  // namespace platform
