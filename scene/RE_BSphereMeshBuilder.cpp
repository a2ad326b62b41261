#include "scene/RE_BSphereMeshBuilder.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "core/logFile.h"
#include "render/CMParser.h"
#include "render/CM_Scene.h"
#include "scene/RE_BSphere.h"
#include "scene/RE_MeshGeometry.h"

namespace {

constexpr const char* kMainSphere = "main_sphere";
// The cache's digest: an object without vertices whose second name holds 16
// hexadecimal digits of a digest of the source mesh the cache was cut from
// and of every sphere's object as stored. A reader of models sees one more
// empty object; a cache whose digest does not match is cut again.
constexpr const char* kDigestObject = "cm2_digest";

// 64-bit FNV-1a over the bytes given.
class TDigest {
 public:
  void Add(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) hash_ = (hash_ ^ p[i]) * 1099511628211ull;
  }
  template <class T>
  void AddValue(const T& v) {
    Add(&v, sizeof v);
  }
  std::string Text() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIX64, hash_);
    return text;
  }

 private:
  uint64_t hash_ = 14695981039346656037ull;
};

// The source mesh: its positions, normals and indices.
void AddSource(TDigest& d, const MeshGeometryClass* source) {
  if (!source) return;
  const MeshGeometryClass::View v = source->GetSourceData();
  const int32_t n = source->GetVerticesCount();
  d.AddValue(n);
  for (int32_t i = 0; i < n; ++i) {
    d.AddValue(v.positions[i]);
    d.AddValue(v.normals[i]);
  }
  d.AddValue(v.indexCount);
  if (v.indexCount > 0) d.Add(v.indices, sizeof(uint32_t) * static_cast<size_t>(v.indexCount));
}

// One sphere's object as stored: its name, vertices and indices.
void AddStored(TDigest& d, const std::string& name, const std::vector<CMVertex>& vertices,
               const std::vector<uint32_t>& indices) {
  d.AddValue(static_cast<uint64_t>(name.size()));
  d.Add(name.data(), name.size());
  d.AddValue(static_cast<uint64_t>(vertices.size()));
  for (const CMVertex& v : vertices) {
    const float f[6] = {v.x, v.y, v.z, v.nx, v.ny, v.nz};
    d.Add(f, sizeof f);
  }
  d.AddValue(static_cast<uint64_t>(indices.size()));
  if (!indices.empty()) d.Add(indices.data(), sizeof(uint32_t) * indices.size());
}

// The spheres that carry meshes: the direct child spheres, or root alone.
template <class F>
void ForEachMeshSphere(BSphereClass* root, F&& f) {
  int32_t i = 0;
  BSphereClass* first = root->NextChildSphere(i);
  if (!first) return f(root);
  for (BSphereClass* s = first; s; s = root->NextChildSphere(i)) f(s);
}

// The sphere's mesh loaded from the cache's object; false when the object's
// indices name vertices it does not have.
bool LoadSphereMesh(BSphereClass* sphere, const CMTreeClass& cache, const std::string& name) {
  auto* g = new MeshGeometryClass(sphere, sphere->GetName());
  sphere->SetMeshGeometry(nullptr);
  sphere->SetMeshGeometry(g);
  g->LoadFromCM(name, cache);
  const auto n = static_cast<uint32_t>(g->GetVerticesCount());
  for (uint32_t ix : g->Indices())
    if (ix >= n) return false;
  return g->GetIndicesCount() % 3 == 0;
}

// The digest of a cache tree for the spheres under root, cut from source;
// empty when a sphere's object is missing.
std::string CacheDigest(BSphereClass* root, const CMTreeClass& cache, const MeshGeometryClass* source) {
  TDigest d;
  AddSource(d, source);
  bool whole = true;
  ForEachMeshSphere(root, [&](BSphereClass* s) {
    const GeomObjStruct* g = cache.GetGeomobject(s->GetBSName());
    if (g) AddStored(d, s->GetBSName(), g->vertices, g->indices);
    whole = whole && g;
  });
  return whole ? d.Text() : std::string();
}

void RemoveFile(const std::string& name) {
  std::error_code ec;
  std::filesystem::remove(name, ec);
}

CMGeomObjClass* ExportSphere(CMSceneClass& scene, BSphereClass* sphere) {
  auto* o = new CMGeomObjClass;
  o->Init(scene.GetStrings());
  o->SetNames(sphere->GetBSName(), "", "");
  const MeshGeometryClass* g = sphere->GetMeshGeometry();
  if (g && g->GetVerticesCount() > 0) {
    const MeshGeometryClass::View v = g->GetSourceData();
    const auto n = static_cast<uint32_t>(g->GetVerticesCount());
    o->SetVertices(n);
    for (uint32_t i = 0; i < n; ++i) o->SetVertex(i, v.positions[i], v.normals[i], 0, 0);
    o->SetIndices(static_cast<uint32_t>(v.indexCount));
    for (int32_t i = 0; i < v.indexCount; ++i) o->SetIndex(static_cast<uint32_t>(i), v.indices[i]);
  }
  return o;
}

}  // namespace

void BSMeshBuilderClass::Build(BSphereClass* root, const MeshGeometryClass* source) {
  if (LoadFromCache(root, source)) return;
  ForEachMeshSphere(root, [&](BSphereClass* s) { BuildSphereMesh(s, source); });
  if (!ExportBSphereGeometry(root, cacheFileName_, sourceDate_, source))
    WriteLog("BSMeshBuilderClass.Build: collision cache not written, built in memory: " + cacheFileName_);
}

void BSMeshBuilderClass::BuildSphereMesh(BSphereClass* sphere, const MeshGeometryClass* source) {
  MeshGeometryClass* clone = source->CreateCopy(sphere);
  sphere->SetMeshGeometry(clone);
  const D3DXVECTOR3 c = sphere->GetCenter();
  const float r = sphere->GetSphereRadius();
  std::vector<uint32_t> ix = clone->Indices();
  const std::vector<D3DXVECTOR3>& p = clone->SourcePositions();
  const size_t n = p.size();
  bool kept = false;
  size_t i = 0;
  D3DXVECTOR3 hit;
  // Whole triangles only; a triangle naming a missing vertex is dropped.
  for (; i + 2 < ix.size(); i += 3) {
    const uint32_t a = ix[i], b = ix[i + 1], d = ix[i + 2];
    const bool valid = a < n && b < n && d < n;
    if (valid && (SectionIntersectsSphere(p[a], p[b], c, r, hit) || SectionIntersectsSphere(p[b], p[d], c, r, hit) ||
                  SectionIntersectsSphere(p[a], p[d], c, r, hit))) {
      kept = true;
      continue;
    }
    ix[i] = ix[i + 1] = ix[i + 2] = MeshGeometryClass::kMeshDropped;
  }
  for (; i < ix.size(); ++i) ix[i] = MeshGeometryClass::kMeshDropped;
  if (!kept) {
    sphere->ClearMeshGeometry();
    return;
  }
  clone->SetIndices(std::move(ix));
  clone->Collapse();
  clone->ResetTransformedPositions();
  clone->MoveSourcePositions(-c);
}

bool BSMeshBuilderClass::LoadFromCache(BSphereClass* root, const MeshGeometryClass* source) {
  std::error_code ec;
  if (!std::filesystem::exists(cacheFileName_, ec)) return false;
  CMTreeClass cache;
  std::string error;
  // A damaged cache goes and is built again.
  if (!cache.TryLoadFromFile(cacheFileName_, error)) {
    WriteLog("BSMeshBuilderClass.LoadFromCache: " + cacheFileName_ + " refused: " + error);
    RemoveFile(cacheFileName_);
    return false;
  }
  if (cache.GetFileDate() != sourceDate_) return false;
  // Sound in structure but not what was cut from this source: cut again.
  const GeomObjStruct* digest = cache.GetGeomobject(kDigestObject);
  if (!digest || digest->name2 != CacheDigest(root, cache, source)) {
    WriteLog("BSMeshBuilderClass.LoadFromCache: " + cacheFileName_ + " refused: its digest does not match");
    RemoveFile(cacheFileName_);
    return false;
  }
  bool whole = true;
  if (cache.GetGeomobject(kMainSphere)) whole = LoadSphereMesh(root, cache, kMainSphere);
  int32_t i = 0;
  for (BSphereClass* s = root->NextChildSphere(i); s && whole; s = root->NextChildSphere(i))
    whole = cache.GetGeomobject(s->GetBSName()) && LoadSphereMesh(s, cache, s->GetBSName());
  if (!whole) {
    WriteLog("BSMeshBuilderClass.LoadFromCache: " + cacheFileName_ + " refused: a sphere's mesh is missing or damaged");
    RemoveFile(cacheFileName_);
  }
  return whole;
}

bool ExportBSphereGeometry(BSphereClass* root, const std::string& fileName, int32_t date,
                           const MeshGeometryClass* source) {
  CMSceneClass scene;
  scene.GetStrings()->AddString("");
  std::vector<std::pair<std::string, uint32_t>> expected;  // name, index count
  TDigest digest;
  AddSource(digest, source);
  ForEachMeshSphere(root, [&](BSphereClass* s) {
    CMGeomObjClass* o = ExportSphere(scene, s);
    expected.emplace_back(o->name, o->IndexCount());
    AddStored(digest, o->name, o->Vertices(), o->Indices());
    scene.AddGeomObj(o);
  });
  const std::string digestText = digest.Text();
  auto* d = new CMGeomObjClass;
  d->Init(scene.GetStrings());
  d->SetNames(kDigestObject, digestText, "");
  scene.AddGeomObj(d);
  // Several programs may build the same cache at once: each writes its own temporary file.
  const std::string temp = fileName + ".tmp" + std::to_string(std::random_device{}());
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = scene.WriteToFile(f);
  ok = std::fclose(f) == 0 && ok;
  // Read back: the file must load and hold every sphere's object whole.
  if (ok) {
    CMTreeClass check;
    std::string error;
    ok = check.TryLoadFromFile(temp, error);
    for (const auto& [name, count] : expected) {
      const GeomObjStruct* g = ok ? check.GetGeomobject(name) : nullptr;
      ok = g && g->indexCount == count;
      if (!ok) break;
    }
    // The digest read back is the one of what was read back.
    const GeomObjStruct* stored = ok ? check.GetGeomobject(kDigestObject) : nullptr;
    ok = stored && stored->name2 == digestText && CacheDigest(root, check, source) == digestText;
  }
  ok = ok && CMSetFileDosDate(temp, date);
  std::error_code ec;
  if (ok) std::filesystem::rename(temp, fileName, ec);
  if (!ok || ec) {
    RemoveFile(temp);
    return false;
  }
  return true;
}
