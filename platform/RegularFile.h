// A regular file opened for reading without waiting for a writer: a reader
// that checks the file (its kind, its size) and reads it through one
// RegularFile checks and reads the same file, whatever takes its name in
// between.
#pragma once
#include <cstddef>
#include <string>

namespace platform {

class RegularFile {
 public:
  RegularFile() = default;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile() { Close(); }

  // Opens the file; false with the system's reason. Anything but a regular
  // file (a pipe, a device, a folder) is refused without waiting for a writer.
  bool Open(const std::string& path, std::string* error);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The open file's descriptor (borrowed: it stays the RegularFile's); -1 when closed.
  int Descriptor() const { return fd_; }
  // The file's size when it was opened.
  size_t Size() const { return size_; }
  // The file's bytes from its start, read once into bytes; false with the
  // reason when they cannot be read or are more than most (the file grew
  // past it since it was opened).
  bool ReadAll(std::string& bytes, size_t most, std::string* error) const;

 private:
  int fd_ = -1;
  size_t size_ = 0;
};

}  // namespace platform
