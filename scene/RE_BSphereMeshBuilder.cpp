#include "scene/RE_BSphereMeshBuilder.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

#include "core/logFile.h"
#include "render/CMParser.h"
#include "render/CM_Scene.h"
#include "scene/RE_BSphere.h"
#include "scene/RE_MeshGeometry.h"

namespace {

constexpr const char* kMainSphere = "main_sphere";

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
  if (LoadFromCache(root)) return;
  ForEachMeshSphere(root, [&](BSphereClass* s) { BuildSphereMesh(s, source); });
  if (!ExportBSphereGeometry(root, cacheFileName_, sourceDate_))
    WriteLog("BSMeshBuilderClass.Build: collision cache not written, built in memory: " + cacheFileName_);
}

void BSMeshBuilderClass::BuildSphereMesh(BSphereClass* sphere, const MeshGeometryClass* source) {
  MeshGeometryClass* clone = source->CreateCopy(sphere);
  sphere->SetMeshGeometry(clone);
  const D3DXVECTOR3 c = sphere->GetCenter();
  const float r = sphere->GetSphereRadius();
  std::vector<uint32_t>& ix = clone->Indices();
  std::vector<D3DXVECTOR3>& p = clone->SourcePositions();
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
  clone->Collapse();
  clone->ResetTransformedPositions();
  for (D3DXVECTOR3& v : clone->SourcePositions()) v -= c;
}

bool BSMeshBuilderClass::LoadFromCache(BSphereClass* root) {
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

bool ExportBSphereGeometry(BSphereClass* root, const std::string& fileName, int32_t date) {
  CMSceneClass scene;
  scene.GetStrings()->AddString("");
  std::vector<std::pair<std::string, uint32_t>> expected;  // name, index count
  ForEachMeshSphere(root, [&](BSphereClass* s) {
    CMGeomObjClass* o = ExportSphere(scene, s);
    expected.emplace_back(o->name, o->IndexCount());
    scene.AddGeomObj(o);
  });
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
