// Memory that reads as zero until written, without being filled by us: a
// large block comes from the system's untouched pages, which are cleared
// only when first touched, so the parts a loader overwrites are written once
// and the parts nobody writes cost nothing. Owned; not copyable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

}  // namespace platform
