/*
 * Collects geometry objects in memory and writes them as a run of chunks, each built in a
 * CMHeaderClass whose fields sit at fixed byte offsets. An object refers to the string table given
 * to its Init, which must be the scene's own for the names to be found in the file. Names enter
 * that table while the chunks are being written, so the table can only follow the objects. A
 * failed chunk does not stop the scene; the result is carried in a flag that decides whether the
 * temporary file replaces the target.
 */
#include "render/CM_Scene.h"

#include <cstring>
#include <filesystem>

#include "render/CM_Chunks.h"

void CMGeomObjClass::SetNames(const std::string& n1, const std::string& n2, const std::string& n3) {
  name = n1;
  name2 = n2;
  name3 = n3;
}

void CMGeomObjClass::SetVertices(uint32_t count) {
  // The flag, not the array's size, records an earlier call, so a second call is reported even if
  // the first asked for 0 vertices.
  if (hasVertices_) CMShowError("CMGeomObjClass.SetVertices: pverts<>nil");
  vertices_.assign(count, CMVertex{});
  hasVertices_ = true;
}

void CMGeomObjClass::SetIndices(uint32_t count) {
  if (hasIndices_) CMShowError("CMGeomObjClass.SetIndices: pinds<>nil");
  indices_.assign(count, 0);
  hasIndices_ = true;
}

void CMGeomObjClass::SetVertex(uint32_t index, const D3DXVECTOR3& p, const D3DXVECTOR3& n, float u, float v) {
  if (index >= vertices_.size()) {
    CMShowError("CMGeomObjClass.SetVertex: index " + std::to_string(index) + " beyond " +
                std::to_string(vertices_.size()));
    return;
  }
  vertices_[index] = {p.x, p.y, p.z, n.x, n.y, n.z, u, v};
}

void CMGeomObjClass::SetIndex(uint32_t index, uint32_t value) {
  if (index >= indices_.size()) {
    CMShowError("CMGeomObjClass.SetIndex: index " + std::to_string(index) + " beyond " +
                std::to_string(indices_.size()));
    return;
  }
  indices_[index] = value;
}

namespace {
void PutColor(CMHeaderClass& c, uint32_t offset, uint32_t argb) {
  float rgba[4];
  CMARGBToColor(argb, rgba);
  for (int i = 0; i < 4; ++i) c.SetF32(offset + 4 * i, rgba[i]);
}
}  // namespace

bool CMGeomObjClass::WriteToFile(FILE* file) {
  bool ok = true;
  {
    CMHeaderClass c;
    if (!c.Init(strings_, 1, "", 0, CM_HDR_GEOMOBJECT, CHUNK_GEOMOBJECT)) return false;
    c.SetU32(20, strings_->AddString(name));
    c.SetU32(24, strings_->AddString(name2));
    // Five vectors of 12 bytes fill offsets 28 to 87, so the matrix rows start at 88 and end
    // before 124.
    for (int i = 0; i < 5; ++i) {
      c.SetF32(28 + 12 * i, vectors[i].x);
      c.SetF32(32 + 12 * i, vectors[i].y);
      c.SetF32(36 + 12 * i, vectors[i].z);
    }
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) c.SetF32(88 + 12 * r + 4 * k, matrix.m[r][k]);
    PutColor(c, 136, color);
    // The write stands before "&& ok" so that it still runs after an earlier failure.
    ok = c.WriteToFile(file) && ok;
  }
  {
    CMHeaderClass c;
    c.Init(strings_, 1, "", VertexCount() * CM_VERTEX_SIZE, CM_HDR_VERTEX_LIST, CHUNK_VERTEX_LIST);
    c.SetU32(20, VertexCount());
    c.SetU32(24, CM_VERTEX_SIZE);
    // The chunk was sized with CM_VERTEX_SIZE and the copy uses sizeof(CMVertex); the two must
    // stay equal.
    if (!vertices_.empty()) std::memcpy(c.GetData(), vertices_.data(), vertices_.size() * sizeof(CMVertex));
    ok = c.WriteToFile(file) && ok;
  }
  {
    CMHeaderClass c;
    c.Init(strings_, 1, "", IndexCount() * CM_INDEX_SIZE, CM_HDR_INDEX_LIST, CHUNK_INDEX_LIST);
    c.SetU32(20, IndexCount());
    if (!indices_.empty()) std::memcpy(c.GetData(), indices_.data(), indices_.size() * sizeof(uint32_t));
    ok = c.WriteToFile(file) && ok;
  }
  {
    CMHeaderClass c;
    c.Init(strings_, 1, "", 0, CM_COMMON_HEADER, CHUNK_GEOMOBJECT_END);
    ok = c.WriteToFile(file) && ok;
  }
  return ok;
}

CMSceneClass::CMSceneClass() : strings_(std::make_unique<CMStringsClass>()) {}

CMSceneClass::~CMSceneClass() {
  // Objects go first: the string table they point to is a member and is destroyed after this body.
  for (auto* o : objects_) o->Free();
}

bool CMSceneClass::WriteToFile(FILE* file) {
  bool ok = true;
  {
    CMHeaderClass c;
    c.Init(strings_.get(), 1, "", 0, CM_HDR_SCENE, CHUNK_SCENE);
    c.SetU32(20, strings_->AddString(sceneName));
    PutColor(c, 24, sceneColor);
    ok = c.WriteToFile(file) && ok;
  }
  for (auto* o : objects_) ok = o->WriteToFile(file) && ok;
  ok = strings_->WriteToFile(file) && ok;
  CMHeaderClass eof;
  eof.Init(strings_.get(), 1, "", 0, CM_COMMON_HEADER, CHUNK_END_OF_FILE);
  return eof.WriteToFile(file) && ok;
}

bool CMSceneClass::SaveToFile(const std::string& fileName) {
  fileName_ = fileName;
  std::string temp = fileName + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    CMShowError("CMSceneClass.SaveToFile: cannot create " + temp);
    return false;
  }
  bool ok = WriteToFile(f);
  // Closing flushes buffered data, so a full disk may show up only here.
  if (std::fclose(f) != 0) {
    CMShowError("CMHeaderClass.WriteToFile: error writing data");
    ok = false;
  }
  std::error_code ec;
  if (ok) {
    std::filesystem::rename(temp, fileName, ec);
    if (ec) {
      CMShowError("CMSceneClass.SaveToFile: cannot replace " + fileName + ": " + ec.message());
      ok = false;
    }
  }
  if (!ok) std::filesystem::remove(temp, ec);
  return ok;
}
