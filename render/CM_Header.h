// The model file writer's building blocks: one chunk held in memory, an
// ordered stream of chunks, and the string table being built.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class CMStringsClass;

// The writer's errors go to the error log; writing goes on.
void CMShowError(const std::string& text);

// One chunk: header followed by data, zero-filled at creation.
class CMHeaderClass {
 public:
  // Allocates the chunk and writes the five common words; the name is
  // registered in the string table for name_id. False (and an error) without
  // a string table.
  bool Init(CMStringsClass* strings, uint32_t version, const std::string& name, uint32_t dataSize,
            uint32_t headerSize, uint32_t chunkType);
  uint8_t* GetHeader() { return buf_.data(); }
  uint8_t* GetData() { return buf_.data() + headerSize_; }
  uint32_t HeaderSize() const { return headerSize_; }
  uint32_t DataSize() const { return dataSize_; }
  // Little-endian words of the header, by byte offset.
  void SetU32(uint32_t offset, uint32_t value);
  void SetF32(uint32_t offset, float value);
  // Writes header and data in one write; false (and an error) when short.
  bool WriteToFile(FILE* file);

 private:
  friend class CMStringsClass;
  void Allocate(uint32_t version, uint32_t nameId, uint32_t dataSize, uint32_t headerSize, uint32_t chunkType);
  CMStringsClass* strings_ = nullptr;
  uint32_t headerSize_ = 0;
  uint32_t dataSize_ = 0;
  std::vector<uint8_t> buf_;
};

// Chunks written in the order added.
class CMFileStream {
 public:
  void Add(std::unique_ptr<CMHeaderClass> chunk) { chunks_.push_back(std::move(chunk)); }
  bool WriteToFile(FILE* file);
  size_t Count() const { return chunks_.size(); }

 private:
  std::vector<std::unique_ptr<CMHeaderClass>> chunks_;
};

// The string table: ids in order of registration from 0. The empty string
// is registered only while the table is empty; afterwards it is id 0.
// Non-empty texts are never merged.
class CMStringsClass {
 public:
  uint32_t AddString(const std::string& text);
  uint32_t Count() const { return count_; }
  // The list begin chunk, every string chunk, the list end chunk.
  bool WriteToFile(FILE* file);

 private:
  CMFileStream stream_;
  uint32_t count_ = 0;
};
