// Render objects from a model's geometry objects: what the model side works
// out (options, factory choice, prepared vertices, level-of-detail lists and
// morph streams) and the one small interface through which the render-object
// side makes the objects. The model side never touches a render object; the
// render-object side never reads the model file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx9math.h"
#include "render/CM_Records.h"

class CMTreeClass;
class TRenderObject;

// Creation options of CMTreeClass.CreateRO and its siblings (low 32 bits).
enum : uint64_t {
  CMRO_DIVIDE_SCALE = 1,         // vertices: divide by the object's scale
  CMRO_SUBTRACT_PIVOT = 2,       // vertices: subtract the object's pivot
  CMRO_INVERSE_ROTATION = 4,     // vertices and normals: inverse rotation of the object matrix
  CMRO_INVERSE_MATRIX = 8,       // positions: the whole inverse matrix (overrides 1, 2 and 4)
  CMRO_RS2_BIT4_TO_BIT8 = 16,
  CMRO_RS2_BIT16_TO_BIT32 = 32,
  CMRO_RS_EXTRA = 64,            // bit 1024 in the second set, bit 2048 in the first
  CMRO_POOL_DEFAULT = 128,
  CMRO_POOL_SYSTEMMEM = 256,
  CMRO_USAGE_DYNAMIC = 512,
  CMRO_USAGE_WRITEONLY = 1024,
  CMRO_MORPH_RESULT = 0x20000000,  // CreateMorphRO: build the "Result" stream
};

// Numeric values the device layer understands.
constexpr uint32_t CM_D3DPOOL_DEFAULT = 0, CM_D3DPOOL_MANAGED = 1, CM_D3DPOOL_SYSTEMMEM = 2;
constexpr uint32_t CM_D3DUSAGE_WRITEONLY = 0x8, CM_D3DUSAGE_DYNAMIC = 0x200;
constexpr uint32_t CM_D3DPT_TRIANGLELIST = 4;
constexpr uint64_t CM_RS2_START = 0x10015;
constexpr uint32_t CM_RO_KIND_MORPH_RESULT = 0x20000000, CM_RO_KIND_MORPH_DECL = 0x10000000;
constexpr uint32_t CM_MORPH_VERTEX_DATA_MARKER = 0xABCDEF00;

// Pool, usage and the two render-state flag sets of a set of options. The
// second set is what the object draws with (lit geometry, and what options
// 16, 32 and 64 turn), the first what is put back after it.
struct CMROCreation {
  uint32_t pool = CM_D3DPOOL_MANAGED;
  uint32_t usage = 0;
  uint64_t renderStates1 = 0;
  uint64_t renderStates2 = CM_RS2_START;
};
CMROCreation CMROCreationFromOptions(uint64_t options);

enum class CMROFactoryKind { Generic, LightMap, CubeMode };

// The object's vertices prepared by the low option bits, as a copy: the
// tree's own vertices are never changed.
std::vector<CMVertex> CMPrepareVertices(const GeomObjStruct& object, uint64_t options);

// Everything a render object of one geometry object is made from.
struct CMROSetup {
  const CMTreeClass* tree = nullptr;
  const GeomObjStruct* object = nullptr;
  CMROFactoryKind factory = CMROFactoryKind::Generic;
  uint8_t materialFlags = 0;  // handed unchanged to the factory's material step
  CMROCreation creation;
  std::string sourceFile;     // the tree's file name
  std::string objectName;     // also the max name
  uint32_t primitiveType = CM_D3DPT_TRIANGLELIST;
  D3DXVECTOR3 bboxMin, bboxMax;
  D3DXMATRIX matrix;
  std::vector<CMVertex> vertices;  // prepared; the factory fills the vertex data from these
  uint32_t vertexCount = 0;        // first vertex 0; data size = stride of the buffer x count
};

// One vertex stream of a morph render object.
struct CMMorphStream {
  int index = 0;  // -1: the "Result" stream
  std::string name;
  uint32_t fvf = 0;
  uint32_t stride = 0;
  std::vector<uint8_t> bytes;  // stride x vertex count
};

// One element of the vertex declaration used without a "Result" stream.
struct CMDeclElement {
  uint16_t stream, offset;
  uint8_t type, method, usage, usageIndex;
};
enum : uint8_t {
  CM_DECLTYPE_FLOAT1 = 0, CM_DECLTYPE_FLOAT2 = 1, CM_DECLTYPE_FLOAT3 = 2, CM_DECLTYPE_UNUSED = 17,
  CM_DECLUSAGE_POSITION = 0, CM_DECLUSAGE_BLENDWEIGHT = 1, CM_DECLUSAGE_NORMAL = 3, CM_DECLUSAGE_TEXCOORD = 5,
};
// Streams 0 to 6: POSITION n, BLENDWEIGHT n, NORMAL n; stream 7: TEXCOORD 7; the end marker.
const std::vector<CMDeclElement>& CMMorphDeclaration();

struct CMMorphSetup {
  const CMTreeClass* tree = nullptr;
  const GeomObjStruct* object = nullptr;
  CMROFactoryKind factory = CMROFactoryKind::Generic;  // never cube mode
  uint8_t materialFlags = 0;
  CMROCreation creation;  // managed pool, usage 0
  std::string sourceFile;
  std::string objectName;
  uint32_t primitiveType = CM_D3DPT_TRIANGLELIST;
  D3DXMATRIX matrix;  // the object matrix with its axis columns normalised
  D3DXVECTOR3 bboxMin, bboxMax;
  uint32_t vertexCount = 0;
  uint32_t kindFlags = 0;          // CM_RO_KIND_MORPH_RESULT or CM_RO_KIND_MORPH_DECL
  bool useDeclaration = false;     // CMMorphDeclaration() when there is no "Result" stream
  std::vector<CMMorphStream> streams;  // in the order to hand to the morpher
  uint32_t vertexDataSize = CM_MORPH_VERTEX_DATA_MARKER;
};
CMMorphSetup CMBuildMorphSetup(const CMTreeClass& tree, const GeomObjStruct& object, uint8_t materialFlags,
                               uint64_t options);

// Level-of-detail selection: the objects named like the asked name, or like
// it with "_lod_" and a switch distance, in file order. An "_lod_" name
// without digits is reported ("mhl").
struct CMLodChoice {
  std::string name;
  float distance = 0;
};
std::vector<CMLodChoice> CMSelectLODs(const std::vector<GeomObjStruct>& objects, const std::string& name);

// One entry of CMTreeClass.CreateLODs.
struct LodStruct {
  std::string name;
  float distance = 0;
  TRenderObject* ro = nullptr;
};

// The render-object side: makes a render object from a setup (creates it,
// runs the factory's vertex and material steps or fills the morph streams,
// sets the fields the setup names) and frees those the trees own. Installed
// once at start-up; it outlives every tree.
class ICMRenderObjectMaker {
 public:
  virtual ~ICMRenderObjectMaker() = default;
  virtual TRenderObject* MakeRenderObject(const CMROSetup& setup) = 0;
  virtual TRenderObject* MakeMorphRenderObject(const CMMorphSetup& setup) = 0;
  virtual void ReleaseRenderObject(TRenderObject* ro) = 0;
};
ICMRenderObjectMaker*& CMRenderObjectMaker();
