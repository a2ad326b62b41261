/*
 * Turns the geometry objects of a loaded model tree into render objects. The first half works on
 * plain data: it finds the object by name, derives matrices, vertices, creation flags and morph
 * streams, and packs them into a setup struct. The second half is the maker that takes such a
 * struct and creates the buffers, indices and materials. The two meet only through the pointer
 * behind CMRenderObjectMaker, so InstallCMRenderObjectMaker must run before a new object can be
 * made. CreateRO remembers its results by name, while CreateMorphRO makes a new object on each
 * call.
 */
#include "render/CM_RenderObjects.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>
#include <utility>

#include "core/Errors.h"
#include "render/CMParser.h"
#include "render/CM_Chunks.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_GeometryHelpers.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Morph.h"
#include "core/misc.h"

namespace {

using Mat = D3DXMATRIX;

// Row-vector product: in Mul(a, b) the transform a applies first. Safe when
// the result is one of the operands.
Mat Mul(const Mat& a, const Mat& b) {
  Mat r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

// The inverse by Gauss-Jordan elimination; a singular matrix gives the identity.
Mat Inverse(const Mat& a) {
  // The left half starts as a, the right half as the identity. The row steps that turn the left
  // half into the identity turn the right half into the inverse.
  double w[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      w[r][c] = a.m[r][c];
      w[r][c + 4] = r == c ? 1.0 : 0.0;
    }
  for (int c = 0; c < 4; ++c) {
    // The row with the largest value in this column becomes the pivot row, which keeps rounding
    // errors small and avoids dividing by a zero that another row could replace.
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(w[r][c]) > std::fabs(w[pivot][c])) pivot = r;
    // Written as a negated comparison so that a NaN pivot also ends here, since every comparison
    // with NaN is false.
    if (!(std::fabs(w[pivot][c]) > 1e-12)) return Mat();
    std::swap(w[c], w[pivot]);
    // Copied first because the loop below changes w[c][c] itself.
    double d = w[c][c];
    for (double& x : w[c]) x /= d;
    // The column is cleared above and below the pivot, so no back substitution is needed
    // afterwards.
    for (int r = 0; r < 4; ++r)
      if (r != c) {
        // Held in a local because w[r][c] becomes 0 when k reaches c, while later columns still
        // need the old factor.
        double f = w[r][c];
        for (int k = 0; k < 8; ++k) w[r][k] -= f * w[c][k];
      }
  }
  Mat r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = static_cast<float>(w[i][j + 4]);
  return r;
}

// Only rows 0 to 2 count; row 3 holds the translation and would falsify the length.
float ColumnLength(const Mat& a, int c) {
  return std::sqrt(a.m[0][c] * a.m[0][c] + a.m[1][c] * a.m[1][c] + a.m[2][c] * a.m[2][c]);
}

// The three axis columns scaled to length 1 (a zero column stays as it is).
Mat NormalisedAxes(Mat a) {
  // The parameter is a copy, so the caller's matrix stays unchanged. Row 3 is not divided, so the
  // translation keeps its size.
  for (int c = 0; c < 3; ++c) {
    float len = ColumnLength(a, c);
    if (len > 0)
      for (int r = 0; r < 3; ++r) a.m[r][c] /= len;
  }
  return a;
}

// Appends the floats as raw bytes in memory order. The old size is taken before the resize because
// it is the offset where the new values start.
void PutFloats(std::vector<uint8_t>& out, std::initializer_list<float> values) {
  size_t at = out.size();
  out.resize(at + values.size() * 4);
  std::memcpy(out.data() + at, values.begin(), values.size() * 4);
}

// Position relative to the object's pivot, w = 1, normal (28 bytes).
CMMorphStream PositionStream(const GeomObjStruct& g, int index) {
  // The stride of 28 is seven floats of 4 bytes. Each object's own translation is subtracted, so
  // morph targets placed apart in the scene share one origin: x = 12 with a pivot x of 10 is
  // stored as 2.
  CMMorphStream s{index, g.name, 0x16, 28, {}};
  s.bytes.reserve(g.vertices.size() * 28);
  const float* t = g.matrix.m[3];
  for (const CMVertex& v : g.vertices) PutFloats(s.bytes, {v.x - t[0], v.y - t[1], v.z - t[2], 1.0f, v.nx, v.ny, v.nz});
  return s;
}

// Texture v coordinates are negated.
void PutTexCoords(std::vector<uint8_t>& out, const GeomObjStruct& g, size_t i) {
  // Adds 8 bytes, or 16 with a second texture set; the strides in CMBuildMorphSetup count on
  // exactly these sizes. The index must be valid in both lists.
  PutFloats(out, {g.vertices[i].u, -g.vertices[i].v});
  if (g.HasTexCoords2()) PutFloats(out, {g.texCoords2[i].u, -g.texCoords2[i].v});
}

// The geometry object of that name (ignoring case); none is reported.
const GeomObjStruct* ObjectOrReport(const CMTreeClass& tree, const std::string& name) {
  const GeomObjStruct* g = tree.GetGeomobject(name);
  if (!g) ReportError("CM.CreateRO: Object not found: " + name, "mhl");
  return g;
}

// Null means the error has already been reported, so callers just return null.
ICMRenderObjectMaker* Maker() {
  ICMRenderObjectMaker* m = CMRenderObjectMaker();
  if (!m) ReportError("CM.CreateRO: no render-object maker is installed", "mhl");
  return m;
}

}  // namespace

CMROCreation CMROCreationFromOptions(uint64_t options) {
  CMROCreation c;
  // The new bit is set whether or not the old one was. With both swaps a value of 20 (16 + 4)
  // becomes 24 and then 40 (32 + 8).
  if (options & CMRO_RS2_BIT4_TO_BIT8) c.renderStates2 = (c.renderStates2 & ~uint64_t(4)) | 8;
  if (options & CMRO_RS2_BIT16_TO_BIT32) c.renderStates2 = (c.renderStates2 & ~uint64_t(16)) | 32;
  if (options & CMRO_RS_EXTRA) {
    c.renderStates2 |= 1024;
    c.renderStates1 |= 2048;
  }
  // The default pool wins if both pool options are given; with neither, the managed pool is used.
  if (options & CMRO_POOL_DEFAULT) c.pool = CM_D3DPOOL_DEFAULT;
  else if (options & CMRO_POOL_SYSTEMMEM) c.pool = CM_D3DPOOL_SYSTEMMEM;
  else c.pool = CM_D3DPOOL_MANAGED;
  if (options & CMRO_USAGE_DYNAMIC) c.usage |= CM_D3DUSAGE_DYNAMIC;
  if (options & CMRO_USAGE_WRITEONLY) c.usage |= CM_D3DUSAGE_WRITEONLY;
  return c;
}

// Builds one matrix from the options and runs each vertex through it. The options act in a fixed
// order: inverse rotation, then pivot, then scale. CMRO_INVERSE_MATRIX replaces all three. Example
// without rotation: x = 12, pivot x = 10 and a column length of 2 give (12 - 10) / 2 = 1.
std::vector<CMVertex> CMPrepareVertices(const GeomObjStruct& g, uint64_t options) {
  std::vector<CMVertex> out = g.vertices;
  if (!(options & (CMRO_DIVIDE_SCALE | CMRO_SUBTRACT_PIVOT | CMRO_INVERSE_ROTATION | CMRO_INVERSE_MATRIX))) return out;
  const Mat& m = g.matrix;
  Mat inv = Inverse(m);
  // The steps below multiply onto t, so they rely on a default matrix being the identity.
  Mat t;
  bool turnNormals = false;
  Mat rot;
  if (options & CMRO_INVERSE_MATRIX) {
    t = inv;
  } else {
    if (options & CMRO_INVERSE_ROTATION) {
      // Normalising the inverse's axes takes the scale out, and clearing row 3 takes the
      // translation out. What is left can turn positions and normals alike without changing the
      // length of a normal when the axes are at right angles.
      rot = NormalisedAxes(inv);
      rot.m[3][0] = rot.m[3][1] = rot.m[3][2] = 0;
      t = Mul(t, rot);
      turnNormals = true;
    }
    if (options & CMRO_SUBTRACT_PIVOT) {
      Mat move;
      move.m[3][0] = -m.m[3][0];
      move.m[3][1] = -m.m[3][1];
      move.m[3][2] = -m.m[3][2];
      t = Mul(t, move);
    }
    // Dividing the whole column, row 3 included, makes the scale act after the move. With the
    // numbers above, column 0 becomes 0.5 with -5 in row 3, and 12 * 0.5 - 5 = 1. A column of
    // length 0 is skipped to avoid a division by zero.
    if (options & CMRO_DIVIDE_SCALE) {
      for (int c = 0; c < 3; ++c) {
        float s = ColumnLength(m, c);
        if (s > 0)
          for (int r = 0; r < 4; ++r) t.m[r][c] /= s;
      }
    }
  }
  for (CMVertex& v : out) {
    float p[4];
    for (int c = 0; c < 4; ++c) p[c] = v.x * t.m[0][c] + v.y * t.m[1][c] + v.z * t.m[2][c] + t.m[3][c];
    // Only a matrix whose last column is not 0, 0, 0, 1 gives another w. A w of 0 is left alone
    // because it cannot be divided by.
    if (p[3] != 0 && p[3] != 1) {
      for (int c = 0; c < 3; ++c) p[c] /= p[3];
    }
    v.x = p[0];
    v.y = p[1];
    v.z = p[2];
    // Normals follow only the rotation option; with the pivot, scale or full inverse options they
    // stay as stored. The results go through n because each component needs all three old ones.
    if (turnNormals) {
      float n[3];
      for (int c = 0; c < 3; ++c) n[c] = v.nx * rot.m[0][c] + v.ny * rot.m[1][c] + v.nz * rot.m[2][c];
      v.nx = n[0];
      v.ny = n[1];
      v.nz = n[2];
    }
  }
  return out;
}

// Collects the objects that serve as detail levels of name, in the tree's order and not sorted by
// distance. Asked for "tree", the object "tree" gives 100, "tree_lod_250" gives 250, and
// "tree_lod_x" is reported and left out.
std::vector<CMLodChoice> CMSelectLODs(const std::vector<GeomObjStruct>& objects, const std::string& name) {
  std::vector<CMLodChoice> out;
  for (const GeomObjStruct& g : objects) {
    // This test comes first, so an object asked for by its full name gets 100 even if that name
    // carries a distance of its own.
    if (TextEquals(g.name, name)) {
      out.push_back({name, 100.0f});
      continue;
    }
    size_t lod = g.name.find("_lod_");
    // The asked name may stand anywhere in the object's name, so "tree" also picks
    // "oldtree_lod_50". This search, unlike the lookup in ObjectOrReport, minds upper and lower
    // case.
    if (lod == std::string::npos || (g.name + "_lod_").find(name) == std::string::npos) continue;
    // 5 is the length of "_lod_", so i starts at the first character after it.
    size_t i = lod + 5;
    double distance = 0;
    size_t digits = 0;
    // Reading stops at the first character that is not a digit: "tree_lod_250b" gives 250. The
    // cast is needed because isdigit must not be given a negative char.
    for (; i < g.name.size() && std::isdigit(static_cast<unsigned char>(g.name[i])); ++i, ++digits)
      distance = distance * 10 + (g.name[i] - '0');
    if (digits == 0) {
      ReportError("count=0 in lod name: " + g.name, "mhl");
      continue;
    }
    out.push_back({g.name, static_cast<float>(distance)});
  }
  return out;
}

// Streams 0 to 6 have the layout PositionStream writes: position at 0, the constant 1 at 12 as the
// blend weight, normal at 16. The usage index equals the stream number, which keeps the seven sets
// apart. The 0xFF entry ends the list as Direct3D expects. The list is built once, on the first
// call.
const std::vector<CMDeclElement>& CMMorphDeclaration() {
  static const std::vector<CMDeclElement> decl = [] {
    std::vector<CMDeclElement> d;
    for (uint8_t s = 0; s < 7; ++s) {
      d.push_back({s, 0, CM_DECLTYPE_FLOAT3, 0, CM_DECLUSAGE_POSITION, s});
      d.push_back({s, 12, CM_DECLTYPE_FLOAT1, 0, CM_DECLUSAGE_BLENDWEIGHT, s});
      d.push_back({s, 16, CM_DECLTYPE_FLOAT3, 0, CM_DECLUSAGE_NORMAL, s});
    }
    d.push_back({7, 0, CM_DECLTYPE_FLOAT2, 0, CM_DECLUSAGE_TEXCOORD, 7});
    d.push_back({0xFF, 0, CM_DECLTYPE_UNUSED, 0, 0, 0});
    return d;
  }();
  return decl;
}

// Gathers all that a morph object needs as data, without touching the device. The setup keeps
// plain pointers to tree and g, so both must outlive it.
CMMorphSetup CMBuildMorphSetup(const CMTreeClass& tree, const GeomObjStruct& g, uint8_t materialFlags,
                               uint64_t options) {
  CMMorphSetup s;
  s.tree = &tree;
  s.object = &g;
  s.factory = g.HasTexCoords2() ? CMROFactoryKind::LightMap : CMROFactoryKind::Generic;
  s.materialFlags = materialFlags;
  s.sourceFile = tree.GetFileName();
  s.objectName = g.name;
  s.matrix = NormalisedAxes(g.matrix);
  s.bboxMin = g.bboxMin;
  s.bboxMax = g.bboxMax;
  s.vertexCount = g.vertexCount;
  const float* pivot = g.matrix.m[3];
  // The result stream holds whole vertices: 28 bytes of position and normal plus 8 or 16 of
  // texture coordinates, hence 36 or 44. It starts as a copy of the base object and carries index
  // -1, outside the numbering of the source streams.
  if (options & CMRO_MORPH_RESULT) {
    s.kindFlags = CM_RO_KIND_MORPH_RESULT;
    bool two = g.HasTexCoords2();
    CMMorphStream r{-1, "Result", two ? 0x216u : 0x116u, two ? 44u : 36u, {}};
    r.bytes.reserve(g.vertices.size() * r.stride);
    for (size_t i = 0; i < g.vertices.size(); ++i) {
      const CMVertex& v = g.vertices[i];
      PutFloats(r.bytes, {v.x - pivot[0], v.y - pivot[1], v.z - pivot[2], 1.0f, v.nx, v.ny, v.nz});
      PutTexCoords(r.bytes, g, i);
    }
    s.streams.push_back(std::move(r));
  } else {
    s.kindFlags = CM_RO_KIND_MORPH_DECL;
    s.useDeclaration = true;
  }
  // The object itself is stream 0, its targets follow, and the texture coordinates take the next
  // free number: with two targets, the streams are 0, 1, 2 and 3.
  int next = 0;
  s.streams.push_back(PositionStream(g, next++));
  // Targets are chosen by vertex count alone, because morphing pairs vertices by their position in
  // the list. An unrelated object with the same count is taken as well.
  for (const GeomObjStruct& other : tree.GeomObjects())
    if (!TextEquals(other.name, g.name) && other.vertexCount == g.vertexCount)
      s.streams.push_back(PositionStream(other, next++));
  bool two = g.HasTexCoords2();
  CMMorphStream tex{next, g.name, two ? 0x200u : 0x100u, two ? 16u : 8u, {}};
  tex.bytes.reserve(g.vertices.size() * tex.stride);
  for (size_t i = 0; i < g.vertices.size(); ++i) PutTexCoords(tex.bytes, g, i);
  s.streams.push_back(std::move(tex));
  return s;
}

// Returns a reference so that the installer can assign through it. The pointer is null until then.
ICMRenderObjectMaker*& CMRenderObjectMaker() {
  static ICMRenderObjectMaker* maker = nullptr;
  return maker;
}

// The name must exist in the tree even when a render object for it is already registered, as the
// lookup comes first.
TRenderObject* CMTreeClass::CreateRO(const std::string& name, uint8_t materialFlags, uint64_t options) {
  const GeomObjStruct* g = ObjectOrReport(*this, name);
  if (!g) return nullptr;
  // A name already made returns the same object, and the flags and options of the later call have
  // no effect.
  for (const auto& e : roRegistry_)
    if (TextEquals(e.name, name)) return e.ro;
  ICMRenderObjectMaker* maker = Maker();
  if (!maker) return nullptr;
  CMROSetup s;
  s.tree = this;
  s.object = g;
  // Cube mode takes precedence over a second texture set.
  s.factory = cubeMode_ ? CMROFactoryKind::CubeMode
                        : g->HasTexCoords2() ? CMROFactoryKind::LightMap : CMROFactoryKind::Generic;
  s.materialFlags = materialFlags;
  s.creation = CMROCreationFromOptions(options);
  s.sourceFile = fileName_;
  s.objectName = g->name;
  s.bboxMin = g->bboxMin;
  s.bboxMax = g->bboxMax;
  s.matrix = g->matrix;
  s.vertices = CMPrepareVertices(*g, options);
  s.vertexCount = g->vertexCount;
  TRenderObject* ro = maker->MakeRenderObject(s);
  // A failed creation is not registered, so the next call tries again. The entry also keeps the
  // maker that made the object.
  if (ro) roRegistry_.push_back({name, ro, maker});
  return ro;
}

// Each level goes through CreateRO and is registered under its own name, so a repeated call
// returns the same objects. A level that could not be made stays in the list with a null render
// object.
std::vector<LodStruct> CMTreeClass::CreateLODs(const std::string& name, uint64_t options) {
  std::vector<LodStruct> out;
  for (const CMLodChoice& c : CMSelectLODs(data_.geomObjects, name))
    out.push_back({c.name, c.distance, CreateRO(c.name, 0, options)});
  return out;
}

// The result is not put in roRegistry_, so two calls with the same name give two objects.
TRenderObject* CMTreeClass::CreateMorphRO(const std::string& name, uint8_t materialFlags, uint64_t options) {
  const GeomObjStruct* g = ObjectOrReport(*this, name);
  if (!g) return nullptr;
  ICMRenderObjectMaker* maker = Maker();
  if (!maker) return nullptr;
  return maker->MakeMorphRenderObject(CMBuildMorphSetup(*this, *g, materialFlags, options));
}

// ---- The render-object side: models become TRenderObjects ----


namespace {

constexpr DWORD kFVFTex1 = 274, kFVFTex2 = 530;  // position, normal, one or two texture sets

#pragma pack(push, 1)
// The first 32 bytes form the vertex with one texture set and all 40 the one with two, so a single
// struct serves both formats by copying only stride bytes. The packing keeps that true.
struct TexVertex {
  float x, y, z, nx, ny, nz, u, v, u2, v2;
};
#pragma pack(pop)

// Position, normal and u copied, v negated; the second set from the second list.
void FillModelVertices(TRenderObject* ro, const CMROSetup& s) {
  const bool two = s.factory == CMROFactoryKind::LightMap;
  const DWORD fvf = two ? kFVFTex2 : kFVFTex1;
  const UINT stride = FVFGetVertexSize(fvf);
  // The smaller of the stated count and the real list length, so the loop cannot read past the
  // list.
  const UINT n = static_cast<UINT>(std::min<size_t>(s.vertexCount, s.vertices.size()));
  IVertexBuffer* vb = nullptr;
  BuffersManager().GetVB(n, fvf, s.creation.pool, s.creation.usage, nullptr, vb);
  // The buffer must be attached before the lock, which goes through the render object. An object
  // without vertices still gets here but is not locked.
  ro->SetVertexBuffer(vb);
  void* data = nullptr;
  if (n == 0 || ro->LockVertices(data, 0, n, D3DLOCK_NOOVERWRITE) != D3D_OK || !data) return;
  auto* out = static_cast<uint8_t*>(data);
  for (UINT i = 0; i < n; ++i) {
    const CMVertex& v = s.vertices[i];
    TexVertex t{v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, -v.v, 0, 0};
    // Vertices beyond the end of the second list keep 0, 0 as their second set.
    if (two && i < s.object->texCoords2.size()) {
      t.u2 = s.object->texCoords2[i].u;
      t.v2 = -s.object->texCoords2[i].v;
    }
    std::memcpy(out + size_t(i) * stride, &t, stride);
  }
  ro->UnlockVertices();
}

// The box of the render object as 36 vertices facing away from its centre.
void FillCubeVertices(TRenderObject* ro) {
  // The y and z of the box are exchanged: a minimum of (1, 2, 3) becomes (1, 3, 2). BBoxMin and
  // BBoxMax must already be set, which NewModelRO does.
  const D3DXVECTOR3 mn(ro->BBoxMin.x, ro->BBoxMin.z, ro->BBoxMin.y);
  const D3DXVECTOR3 mx(ro->BBoxMax.x, ro->BBoxMax.z, ro->BBoxMax.y);
  D3DXVECTOR3 corners[36];
  BuildBoxTriangles(mn, mx, corners);
  const D3DXVECTOR3 centre = (mn + mx) * 0.5f;
  IVertexBuffer* vb = nullptr;
  BuffersManager().GetVB(36, kFVFTex1, CM_D3DPOOL_DEFAULT, 0, nullptr, vb);
  ro->SetVertexBuffer(vb);
  void* data = nullptr;
  if (ro->LockVertices(data, 0, 36, 0) != D3D_OK || !data) return;
  auto* out = static_cast<uint8_t*>(data);
  for (int i = 0; i < 36; ++i) {
    D3DXVECTOR3 n;
    // Each normal points from the centre through its corner and not straight out of the face, so
    // the triangles meeting at a corner share one normal there.
    Vec3NormalizeTo(corners[i] - centre, n);
    TexVertex t{corners[i].x, corners[i].y, corners[i].z, n.x, n.y, n.z, 0, 0, 0, 0};
    std::memcpy(out + size_t(i) * 32, &t, 32);
  }
  ro->UnlockVertices();
}

// An index naming no vertex of the object is reported before anything is
// made: the draw would read beyond the object's vertices.
bool IndicesInRange(const GeomObjStruct& g, uint32_t vertexCount) {
  // An object without material groups passes, as it has no group indices to draw. With 8 vertices
  // the indices 0 to 7 pass and 8 is reported.
  if (!g.materials) return true;
  for (const CMMaterialStruct& group : *g.materials) {
    // The same limit as in SetModelMaterials, so exactly the indices handed on later are the ones
    // tested.
    const size_t n = std::min<size_t>(group.indexCount, group.indices.size());
    for (size_t i = 0; i < n; ++i)
      if (group.indices[i] >= vertexCount) {
        ReportError("CMParser.CreateRO: index " + std::to_string(group.indices[i]) + " beyond the " +
                        std::to_string(vertexCount) + " vertices of " + g.name,
                    "mhl");
        return false;
      }
  }
  return true;
}

// One material per material group, read by its name with "checker" standing in.
void SetModelMaterials(TRenderObject* ro, const GeomObjStruct& g, CMROFactoryKind factory) {
  // The box has its own 36 vertices, three to a triangle, so the indices simply count from 0 to
  // 35. The object's material groups are not used.
  if (factory == CMROFactoryKind::CubeMode) {
    ROMaterialClass* m = ro->AddMaterial();
    std::vector<uint32_t> seq(36);
    for (uint32_t i = 0; i < 36; ++i) seq[i] = i;
    CMFillIndices(m, seq.data(), 36);
    m->SetColors(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0);
    m->SetTexturingTechnique(10);
    return;
  }
  if (!g.materials) return;
  for (const CMMaterialStruct& group : *g.materials) {
    ROMaterialClass* m = ro->AddMaterial();
    m->SetMaterialFromLua(group.name.empty() ? "checker" : group.name, "checker");
    CMFillIndices(m, group.indices.data(),
                  static_cast<uint32_t>(std::min<size_t>(group.indexCount, group.indices.size())));
  }
}

// The common fields of a render object made from a geometry object.
template <class Setup>
TRenderObject* NewModelRO(const Setup& s) {
  // Works for both setup structs, which must therefore share these field names. The caller
  // receives the new object and has to fill in its buffers and VertexCount.
  auto* ro = new TRenderObject();
  ro->Init(s.creation.pool, s.creation.renderStates2, s.creation.renderStates1, 0, 0, 0, s.creation.usage);
  ro->SourceFile = s.sourceFile;
  ro->ObjectName = s.objectName;
  ro->SetMaxName(s.objectName);
  ro->PrimitiveType = static_cast<D3DPRIMITIVETYPE>(s.primitiveType);
  ro->BBoxMin = s.bboxMin;
  ro->BBoxMax = s.bboxMax;
  ro->Matrix = s.matrix;
  ro->FirstWord = 0;
  ro->VertexWord = s.vertexCount;
  return ro;
}

// Turns the setup structs into real render objects; null is returned only when an index is out of
// range.
class TRenderObjectMaker : public ICMRenderObjectMaker {
 public:
  TRenderObject* MakeRenderObject(const CMROSetup& s) override {
    const bool cube = s.factory == CMROFactoryKind::CubeMode;
    const auto vertices = static_cast<uint32_t>(std::min<size_t>(s.vertexCount, s.vertices.size()));
    // Cube mode skips the test because it never uses the object's own indices.
    if (!cube && !IndicesInRange(*s.object, vertices)) return nullptr;
    TRenderObject* ro = NewModelRO(s);
    if (s.factory == CMROFactoryKind::CubeMode) FillCubeVertices(ro);
    else FillModelVertices(ro, s);
    SetModelMaterials(ro, *s.object, s.factory);
    IVertexBuffer* vb = nullptr;
    ro->GetVertexBuffer(vb);
    ro->VertexCount = cube ? 36 : s.vertexCount;
    // The size in bytes: a stride of 40 with 100 vertices gives 4000. It is 0 without a buffer.
    ro->DataSizeWord = vb ? vb->GetStride() * ro->VertexCount : 0;
    return ro;
  }

  // Creates one Direct3D buffer per stream and hands it to the morpher. A stream whose buffer
  // cannot be created is reported and left out, and the object is still returned with the others.
  TRenderObject* MakeMorphRenderObject(const CMMorphSetup& s) override {
    if (!IndicesInRange(*s.object, s.vertexCount)) return nullptr;
    TRenderObject* ro = NewModelRO(s);
    ro->VertexCount = s.vertexCount;
    ro->SetFlags(static_cast<uint64_t>(s.kindFlags));
    if (s.useDeclaration) {
      std::vector<D3DVERTEXELEMENT9> decl;
      for (const CMDeclElement& e : CMMorphDeclaration())
        decl.push_back({e.stream, e.offset, e.type, e.method, e.usage, e.usageIndex});
      ro->SetVertexDeclaration(decl.data());
    }
    for (const CMMorphStream& st : s.streams) {
      IDirect3DVertexBuffer9* vb = nullptr;
      // Without a device the result is E_FAIL, so that case takes the same path as a failed
      // creation.
      HRESULT hr = d3dd ? d3dd->CreateVertexBuffer(static_cast<UINT>(st.bytes.size()), 0, st.fvf, D3DPOOL_MANAGED,
                                                   &vb, nullptr)
                        : E_FAIL;
      if (hr != D3D_OK) CheckHR(hr, "CMParser: d3dd.CreateVertexBuffer(): " + s.objectName, "mhl");
      if (hr != D3D_OK || !vb) continue;
      void* data = nullptr;
      hr = vb->Lock(0, 0, &data, 0);
      if (hr != D3D_OK) CheckHR(hr, "CMParser.LockVB MSS " + s.objectName, "mhl");
      if (hr == D3D_OK && data) {
        std::memcpy(data, st.bytes.data(), st.bytes.size());
        if (const HRESULT uhr = vb->Unlock(); uhr != D3D_OK) CheckHR(uhr, "CMParser.LockVB MSS " + s.objectName, "mhl");
      }
      ro->Morpher()->AddVertexStream(st.index, s.vertexCount, st.name, nullptr, vb, st.stride);
      vb->Release();  // the stream holds its own reference
    }
    SetModelMaterials(ro, *s.object, s.factory);
    ro->Morpher()->SetSource(s.sourceFile, s.tree);
    ro->DataSizeWord = s.vertexDataSize;
    return ro;
  }

  // Null is accepted. The object is given back through its own Free and not with delete.
  void ReleaseRenderObject(TRenderObject* ro) override {
    if (ro) ro->Free();
  }
};

}  // namespace

// A count of 0 returns at once and leaves the material without a new index buffer or primitive
// count.
void CMFillIndices(ROMaterialClass* m, const uint32_t* indices, uint32_t count) {
  if (count == 0) return;
  bool wide = false;
  // A single index above 65535 makes the whole buffer 32 bits wide; 65535 itself still fits in 16.
  for (uint32_t i = 0; i < count; ++i) wide = wide || indices[i] > 0xFFFF;
  IIndexBuffer* ib = nullptr;
  BuffersManager().GetIB(count, wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16, CM_D3DPOOL_MANAGED, ib);
  m->SetIB(ib);
  void* data = nullptr;
  if (m->LockIndices(data, count) == D3D_OK && data) {
    // SetIndex is called on the buffer that was created with the chosen format, so this loop needs
    // no case for the two widths.
    for (uint32_t i = 0; i < count; ++i) ib->SetIndex(data, i, indices[i]);
    m->UnlockIndices();
  }
  ib->UpdateMinMax();
  // Three indices make a triangle, so 36 give 12; one or two left over are dropped.
  m->SetPrimitiveCount(static_cast<int32_t>(count / 3));
}

// The maker is static, so the stored pointer stays valid after this returns, and a second call
// stores the same pointer again.
void InstallCMRenderObjectMaker() {
  static TRenderObjectMaker maker;
  CMRenderObjectMaker() = &maker;
}
