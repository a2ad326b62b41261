/*
 * Maps a file in one step and unmaps it on destruction, so pointers from Data must not outlive the
 * object.
 */
#include "platform/MappedFile.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>

#include "platform/RegularFile.h"

namespace platform {

MappedFile::~MappedFile() {
  if (mapped_) munmap(const_cast<uint8_t*>(data_), size_);
}

bool MappedFile::Open(const std::string& path, std::string* error) {
  RegularFile file;
  if (!file.Open(path, error)) return false;
  // mmap refuses a length of zero; mapped_ stays false, so the destructor has nothing to undo.
  if (file.Size() == 0) return true;
  // Populated at once: one call maps every page of the cached file.
  void* p = mmap(nullptr, file.Size(), PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.Descriptor(), 0);
  if (p == MAP_FAILED) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  data_ = static_cast<const uint8_t*>(p);
  size_ = file.Size();
  mapped_ = true;
  return true;
}

}  // namespace platform
