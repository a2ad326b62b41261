// A test-side model writer built on the writer's chunk and string classes:
// any chunk kind, in any order, into a byte string.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "render/CM_Chunks.h"
#include "render/CM_Header.h"

namespace cmtest {

class ModelBytes {
 public:
  ModelBytes() { strings_.AddString(""); }
  uint32_t Str(const std::string& text) { return text.empty() ? 0 : strings_.AddString(text); }

  // Appends a chunk with its header zero-filled beyond the common words.
  CMHeaderClass& Chunk(uint32_t type, uint32_t headerSize = CM_COMMON_HEADER, uint32_t dataSize = 0) {
    auto c = std::make_unique<CMHeaderClass>();
    c->Init(&strings_, 1, "", dataSize, headerSize, type);
    chunks_.push_back(std::move(c));
    return *chunks_.back();
  }
  // A chunk whose names at +20 and +24 are set.
  CMHeaderClass& Named(uint32_t type, uint32_t headerSize, const std::string& name, const std::string& name2 = "",
                       uint32_t dataSize = 0) {
    uint32_t a = Str(name), b = Str(name2);
    CMHeaderClass& c = Chunk(type, headerSize, dataSize);
    c.SetU32(20, a);
    c.SetU32(24, b);
    return c;
  }
  // A chunk whose data part holds the given values (4 bytes each).
  template <class T>
  CMHeaderClass& WithData(uint32_t type, uint32_t headerSize, const std::vector<T>& values) {
    static_assert(sizeof(T) == 4 || sizeof(T) % 4 == 0);
    CMHeaderClass& c = Chunk(type, headerSize, static_cast<uint32_t>(values.size() * sizeof(T)));
    if (!values.empty()) std::memcpy(c.GetData(), values.data(), values.size() * sizeof(T));
    return c;
  }
  static void Floats(CMHeaderClass& c, uint32_t offset, std::initializer_list<float> values) {
    for (float f : values) {
      c.SetF32(offset, f);
      offset += 4;
    }
  }

  void Scene(const std::string& name = "") {
    CMHeaderClass& c = Chunk(CHUNK_SCENE, CM_HDR_SCENE);
    c.SetU32(20, Str(name));
  }
  // Vertices as 8 floats each, indices as words; the matrix is identity.
  void GeomObject(const std::string& name, const std::vector<float>& verts, const std::vector<uint32_t>& indices) {
    CMHeaderClass& g = Named(CHUNK_GEOMOBJECT, CM_HDR_GEOMOBJECT, name);
    Floats(g, 88, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    CMHeaderClass& v = WithData(CHUNK_VERTEX_LIST, CM_HDR_VERTEX_LIST, verts);
    v.SetU32(20, static_cast<uint32_t>(verts.size() / 8));
    v.SetU32(24, CM_VERTEX_SIZE);
    WithData(CHUNK_INDEX_LIST, CM_HDR_INDEX_LIST, indices).SetU32(20, static_cast<uint32_t>(indices.size()));
    Chunk(CHUNK_GEOMOBJECT_END);
  }

  // The chunks, then the string table and (unless left out) the end chunk.
  std::string Bytes(bool withStrings = true, bool withEnd = true) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    for (auto& c : chunks_) c->WriteToFile(f);
    if (withStrings) strings_.WriteToFile(f);
    if (withEnd) {
      CMHeaderClass e;
      e.Init(&strings_, 1, "", 0, CM_COMMON_HEADER, CHUNK_END_OF_FILE);
      e.WriteToFile(f);
    }
    std::fclose(f);
    std::string out(buf, len);
    std::free(buf);
    return out;
  }

 private:
  CMStringsClass strings_;
  std::vector<std::unique_ptr<CMHeaderClass>> chunks_;
};

// One triangle: three vertices (8 floats each).
inline std::vector<float> Triangle(float z = 0) {
  return {0, 0, z, 0, 0, 1, 0, 0, 1, 0, z, 0, 0, 1, 1, 0, 0, 1, z, 0, 0, 1, 0, 1};
}

// Offset of the n-th chunk (from 0) of a type, walking the chunks of a file; -1 when none.
inline long ChunkOffset(const std::string& bytes, uint32_t type, int n = 0) {
  size_t pos = 0;
  while (pos + 12 <= bytes.size()) {
    uint32_t h, d, t;
    std::memcpy(&h, bytes.data() + pos, 4);
    std::memcpy(&d, bytes.data() + pos + 4, 4);
    std::memcpy(&t, bytes.data() + pos + 8, 4);
    if (t == type && n-- == 0) return static_cast<long>(pos);
    if (h == 0) return -1;
    pos += static_cast<size_t>(h) + d;
  }
  return -1;
}

inline void PutU32(std::string& bytes, size_t offset, uint32_t v) { std::memcpy(bytes.data() + offset, &v, 4); }

}  // namespace cmtest
