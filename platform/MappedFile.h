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

// Bytes held in memory as a file that nothing can change or replace (an
// anonymous file, sealed once written): Path() opens them for reading as any
// file name does, for as long as the object lives.
class SealedBytesFile {
 public:
  SealedBytesFile() = default;
  SealedBytesFile(const SealedBytesFile&) = delete;
  SealedBytesFile& operator=(const SealedBytesFile&) = delete;
  ~SealedBytesFile();

  // False with the system's reason.
  bool Create(const std::string& bytes, std::string* error);
  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace platform
