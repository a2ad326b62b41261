/*
 * Builds the chunks of a model file in memory and writes them out. A chunk is one zero-filled
 * buffer of header and data. Naming it through Init adds a string to the given table, so that
 * table is complete only after the last Init. Write errors are reported and returned, but the
 * remaining chunks are still attempted.
 */
#include "render/CM_Header.h"

#include <cstring>

#include "core/Errors.h"
#include "render/CM_Chunks.h"

void CMShowError(const std::string& text) { ReportError(text, ""); }

void CMHeaderClass::Allocate(uint32_t version, uint32_t nameId, uint32_t dataSize, uint32_t headerSize,
                             uint32_t chunkType) {
  headerSize_ = headerSize < CM_COMMON_HEADER ? CM_COMMON_HEADER : headerSize;
  dataSize_ = dataSize;
  buf_.assign(static_cast<size_t>(headerSize_) + dataSize_, 0);
  SetU32(0, headerSize_);
  SetU32(4, dataSize_);
  SetU32(8, chunkType);
  SetU32(12, version);
  SetU32(16, nameId);
}

bool CMHeaderClass::Init(CMStringsClass* strings, uint32_t version, const std::string& name, uint32_t dataSize,
                         uint32_t headerSize, uint32_t chunkType) {
  if (!strings) {
    CMShowError("CMHeaderClass.Init: _fStr= nil");
    return false;
  }
  strings_ = strings;
  Allocate(version, strings->AddString(name), dataSize, headerSize, chunkType);
  return true;
}

void CMHeaderClass::SetU32(uint32_t offset, uint32_t value) {
  // A word that would not fit wholly inside the header is ignored: with a 28-byte header, offset
  // 24 is written and 25 is not.
  if (offset + 4 <= headerSize_) std::memcpy(buf_.data() + offset, &value, 4);
}

void CMHeaderClass::SetF32(uint32_t offset, float value) {
  if (offset + 4 <= headerSize_) std::memcpy(buf_.data() + offset, &value, 4);
}

bool CMHeaderClass::WriteToFile(FILE* file) {
  if (!file || buf_.empty() || std::fwrite(buf_.data(), 1, buf_.size(), file) != buf_.size()) {
    CMShowError("CMHeaderClass.WriteToFile: error writing data");
    return false;
  }
  return true;
}

bool CMFileStream::WriteToFile(FILE* file) {
  bool ok = true;
  // The write stands left of &&, so it runs even after an earlier failure has cleared ok.
  for (auto& c : chunks_) ok = c->WriteToFile(file) && ok;
  return ok;
}

uint32_t CMStringsClass::AddString(const std::string& text) {
  if (text.empty() && count_ > 0) return 0;
  auto chunk = std::make_unique<CMHeaderClass>();
  // A string chunk does not name itself: its name_id is the empty string's.
  chunk->Allocate(1, 0, static_cast<uint32_t>(text.size() + 1), CM_COMMON_HEADER, CHUNK_STRING);
  chunk->strings_ = this;
  // "ab" gets 3 data bytes; the last stays zero from Allocate and ends the string.
  std::memcpy(chunk->GetData(), text.data(), text.size());
  stream_.Add(std::move(chunk));
  return count_++;
}

bool CMStringsClass::WriteToFile(FILE* file) {
  CMHeaderClass begin, end;
  begin.Allocate(1, 0, 0, CM_COMMON_HEADER, CHUNK_STRING_LIST_BEGIN);
  end.Allocate(1, 0, 0, CM_COMMON_HEADER, CHUNK_STRING_LIST_END);
  bool ok = begin.WriteToFile(file);
  ok = stream_.WriteToFile(file) && ok;
  return end.WriteToFile(file) && ok;
}
