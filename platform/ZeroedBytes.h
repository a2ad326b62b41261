// Memory that reads as zero until written, without being filled by us: a
// large block comes from the system's untouched pages, which are cleared
// only when first touched, so the parts a loader overwrites are written once
// and the parts nobody writes cost nothing. Owned; not copyable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {

class ZeroedBytes {
 public:
  ZeroedBytes() = default;
  // size bytes reading as zero; empty (data() null) when there is no memory for them.
  explicit ZeroedBytes(size_t size)
      : data_(size ? static_cast<uint8_t*>(std::calloc(size, 1)) : nullptr), size_(data_ ? size : 0) {}

  uint8_t* data() { return data_.get(); }
  const uint8_t* data() const { return data_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Free> data_;
  size_t size_ = 0;
};

// Memory that reads as zero until written, cleared on its first use rather
// than when it is made, so that a first use that overwrites all of it (a
// loader filling a texture level) writes it once. Owned; not copyable.
class LazyZeroedBytes {
 public:
  LazyZeroedBytes() = default;
  // size bytes reading as zero; empty (data() null) when there is no memory for them.
  explicit LazyZeroedBytes(size_t size)
      : data_(size ? static_cast<uint8_t*>(std::malloc(size)) : nullptr), size_(data_ ? size : 0) {}

  // The memory to read or to write in part.
  uint8_t* data() {
    if (!cleared_ && data_) std::memset(data_.get(), 0, size_);
    cleared_ = true;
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
  std::unique_ptr<uint8_t, Free> data_;
  size_t size_ = 0;
  bool cleared_ = false;
};

}  // namespace platform
