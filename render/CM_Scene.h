// The model file writer: geometry objects and the scene that writes them in
// the order the reader expects (scene chunk, objects, string table, end).
// The collision caches (.cm2) and the sample models are written with it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "platform/d3dx9math.h"
#include "render/CM_Header.h"
#include "render/CM_Records.h"

class CMGeomObjClass : public TEngineObject {
 public:
  const char* ClassName() const override { return "CMGeomObjClass"; }
  void Init(CMStringsClass* strings) { strings_ = strings; }
  void SetNames(const std::string& name, const std::string& name2, const std::string& name3);
  // Allocates the arrays; an array already there is reported and replaced.
  void SetVertices(uint32_t count);
  void SetIndices(uint32_t count);
  // Writes one element; an index beyond the count set is reported and ignored.
  void SetVertex(uint32_t index, const D3DXVECTOR3& position, const D3DXVECTOR3& normal, float u, float v);
  void SetIndex(uint32_t index, uint32_t value);
  // The object chunk, its vertex list, its index list and its end chunk.
  bool WriteToFile(FILE* file);

  uint32_t VertexCount() const { return static_cast<uint32_t>(vertices_.size()); }
  uint32_t IndexCount() const { return static_cast<uint32_t>(indices_.size()); }
  const std::vector<CMVertex>& Vertices() const { return vertices_; }
  const std::vector<uint32_t>& Indices() const { return indices_; }

  std::string name, name2, name3;
  // Vector 1, bounding-box minimum, bounding-box maximum, helper position, vector 5.
  D3DXVECTOR3 vectors[5];
  // Only the 3 x 3 rotation and scale part is written.
  D3DXMATRIX matrix;
  uint32_t color = 0;  // ARGB

 private:
  CMStringsClass* strings_ = nullptr;
  std::vector<CMVertex> vertices_;
  std::vector<uint32_t> indices_;
  bool hasVertices_ = false, hasIndices_ = false;
};

class CMSceneClass {
 public:
  CMSceneClass();
  ~CMSceneClass();
  CMSceneClass(const CMSceneClass&) = delete;
  CMSceneClass& operator=(const CMSceneClass&) = delete;

  CMStringsClass* GetStrings() { return strings_.get(); }
  // The scene takes the object over and frees it with itself.
  void AddGeomObj(CMGeomObjClass* obj) { objects_.push_back(obj); }
  // Writes the file through a temporary file that replaces it only when
  // everything was written; false (and errors in the log) otherwise.
  bool SaveToFile(const std::string& fileName);
  bool WriteToFile(FILE* file);

  std::string sceneName;
  uint32_t sceneColor = 0;  // ARGB

 private:
  std::string fileName_;
  std::unique_ptr<CMStringsClass> strings_;
  std::vector<CMGeomObjClass*> objects_;
};
