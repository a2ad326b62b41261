// A whole file mapped read-only into memory: readers that walk a file's
// bytes see the page cache itself instead of a copy of it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Maps the file; false with the system's reason. An empty file maps to no
  // bytes; anything but a regular file (a pipe, a device, a folder) is refused
  // without waiting for a writer.
  bool Open(const std::string& path, std::string* error);
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;
};

}  // namespace platform
