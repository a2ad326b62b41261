// The loaded form of a model file's records. Every record is owned by its
// tree (CMTreeClass); names are owned copies.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3dx9math.h"

// One vertex as stored in the file (32 bytes).
struct CMVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
static_assert(sizeof(CMVertex) == 32);

struct CMTexCoord {
  float u, v;
};
static_assert(sizeof(CMTexCoord) == 8);

// A pair of names of a texture map.
struct CMMapNames {
  std::string name;
  std::string name2;
};
using DiffuseMapStruct = CMMapNames;
using SelfillumMapStruct = CMMapNames;
using OpacityMapStruct = CMMapNames;

struct CMAnimationRootStruct {
  std::string name, name2, name3;
  float startFrame = 0, endFrame = 0;
};

// One key of an animation track.
struct CMAnimationKEY {
  uint32_t unset1 = 0;
  uint32_t word4 = 0;
  float scaled[4] = {0, 0, 0, 0};  // the key's float at offset 8 times 0.01, four times
  uint32_t word12 = 0;
  uint32_t unset2 = 0;
  D3DXMATRIX matrix;
  float color[4] = {0, 0, 0, 0};
  float value = 0;
};

struct CMAnimationTrackStruct {
  std::string name, name2, name3;
  float startFrame = 0, endFrame = 0;
  uint32_t word36 = 0;
  uint32_t keyCount = 0;
  std::vector<CMAnimationKEY> AnimationKeys;
};

struct CMMaterialStruct {
  std::string name, name2;
  uint32_t word28 = 0;
  uint32_t ambient = 0, diffuse = 0, specular = 0;  // ARGB
  std::unique_ptr<DiffuseMapStruct> diffuseMap;
  std::unique_ptr<SelfillumMapStruct> selfillumMap;
  std::unique_ptr<OpacityMapStruct> opacityMap;
  uint32_t indexCount = 0;
  std::vector<uint32_t> indices;
};

struct GeomObjStruct {
  std::string name, name2, name3;
  D3DXVECTOR3 vector1, bboxMin, bboxMax, helperPos, vector5;
  D3DXMATRIX matrix;
  uint32_t vertexCount = 0;
  std::vector<CMVertex> vertices;
  std::vector<CMTexCoord> texCoords2;  // empty: no second texture channel
  std::unique_ptr<std::vector<CMMaterialStruct>> materials;  // null: none
  uint32_t color = 0;  // ARGB
  std::unique_ptr<CMAnimationRootStruct> animationRoot;
  std::unique_ptr<CMAnimationTrackStruct> animationTrack;
  uint32_t indexCount = 0;
  std::vector<uint32_t> indices;

  bool HasTexCoords2() const { return !texCoords2.empty(); }
};

struct CMHelperStruct {
  std::string name, name2, name3;
  D3DXVECTOR3 position;
  D3DXMATRIX matrix;
  std::unique_ptr<CMAnimationTrackStruct> animationTrack;
};

struct CMLightStruct {
  std::string name, name2, name3;
  D3DXVECTOR3 position;
  uint32_t word40 = 0;
  float color[4] = {0, 0, 0, 0};
  std::unique_ptr<CMAnimationTrackStruct> animationTrack;
};

struct BoundingSphereStruct {
  std::string name, name2, name3;
  D3DXVECTOR3 center;
  float radius = 0;
  D3DXMATRIX matrix;
};

struct CMCameraStruct {
  std::string name, name2, name3, name4;
  uint32_t words32[3] = {0, 0, 0};
  D3DXMATRIX matrix;
  uint32_t words104[3] = {0, 0, 0};
  float fov = 0;
  std::unique_ptr<CMAnimationTrackStruct> animationTrack;
};

struct CMShapeStruct {
  std::string name, name2, name3, name4;
  uint32_t words[6] = {0, 0, 0, 0, 0, 0};
  D3DXMATRIX matrix;
  uint32_t pointCount = 0;
  std::vector<D3DXVECTOR3> points;
};

// A named position made from a helper, a bounding sphere, a geometry object
// or a shape point.
struct CMUniversalHelperStruct {
  std::string name;
  D3DXVECTOR3 position;
  D3DXMATRIX matrix;
  float value = 0;
};

// Everything read from one file.
struct CMModelData {
  std::string sceneName;
  uint32_t sceneColor = 0;  // ARGB
  std::vector<std::string> strings;
  std::vector<GeomObjStruct> geomObjects;
  std::vector<CMHelperStruct> helpers;
  std::vector<CMLightStruct> lights;
  std::vector<BoundingSphereStruct> spheres;
  std::vector<CMCameraStruct> cameras;
  std::vector<CMShapeStruct> shapes;
  std::vector<CMUniversalHelperStruct> universalHelpers;
  std::unique_ptr<CMAnimationRootStruct> animationRoot;
  std::vector<CMAnimationTrackStruct> animationTracks;
};
