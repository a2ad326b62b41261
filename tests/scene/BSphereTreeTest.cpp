// Bounding-sphere trees from models and their ".cm2" cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "render/CMParser.h"
#include "render/CMTestModel.h"
#include "scene/RE_BSphere.h"
#include "scene/RE_MeshGeometry.h"
#include "scene/SceneTestFixture.h"
#include "support/TestSupport.h"

namespace scenetest {
namespace {

// A corner triangle at x (8 floats per vertex).
std::vector<float> Triangle(float x) {
  return {x, 0, 0, 0, 0, 1, 0, 0, x + 1, 0, 0, 0, 0, 1, 0, 0, x, 1, 0, 0, 0, 1, 0, 0};
}

void Sphere(cmtest::ModelBytes& b, const std::string& name, float x, float r) {
  CMHeaderClass& c = b.Named(CHUNK_BOUNDING_SPHERE, CM_HDR_BOUNDING_SPHERE, name);
  cmtest::ModelBytes::Floats(c, 28, {x, 0, 0, r, 1, 0, 0, 0, 1, 0, 0, 0, 1, x, 0, 0});
}

class BSphereTreeTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // Two triangles, at x = 0 and x = 10; spheres round each and one far away.
    cmtest::ModelBytes b;
    b.Scene("m");
    std::vector<float> verts = Triangle(0);
    const std::vector<float> second = Triangle(10);
    verts.insert(verts.end(), second.begin(), second.end());
    b.GeomObject("lowpoly", verts, {0, 1, 2, 3, 4, 5});
    Sphere(b, "bs_a", 0, 2);
    Sphere(b, "bs_b", 10, 2);
    Sphere(b, "bs_empty", 50, 1);
    dir.Write("m.cm", b.Bytes());
    model = dir.File("m.cm");
    cache = model + "2";
  }

  struct Built {
    BSpheresContainerClass* container = nullptr;
    std::map<std::string, BSphereClass*> spheres;
  };
  // A unit's tree built from the model file as it is now.
  Built Build() {
    CMTreeClass tree;
    std::string error;
    EXPECT_TRUE(tree.TryLoadFromFile(model, error)) << error;
    rutest::TestUnit* u = Unit(root, "u");
    auto* lowpoly = new MeshGeometryClass(u, "lowpoly");
    lowpoly->LoadFromCM("lowpoly", tree);
    Built b;
    b.container = BuildBSphereTree(u, tree, lowpoly, false);
    lowpoly->Free();
    int32_t i = 0;
    while (BSphereClass* s = b.container->NextChildSphere(i)) b.spheres[s->GetBSName()] = s;
    return b;
  }
  // True when the cache loads and names every sphere.
  bool CacheIsWhole() {
    CMTreeClass t;
    std::string error;
    return t.TryLoadFromFile(cache, error) && t.GetGeomobject("bs_a") && t.GetGeomobject("bs_b") &&
           t.GetGeomobject("bs_empty");
  }

  vltest::TempDir dir;
  std::string model, cache;
};

TEST_F(BSphereTreeTest, ATreeIsBuiltCachedReloadedAndRebuiltWhenTheModelsDateChanges) {
  Built fresh = Build();
  EXPECT_EQ(fresh.container->GetBSName(), "main_sphere");
  ASSERT_EQ(fresh.spheres.size(), 3u);
  MeshGeometryClass* a = fresh.spheres["bs_b"]->GetMeshGeometry();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->GetVerticesCount(), 3);
  EXPECT_EQ(a->GetIndicesCount(), 3);
  // Stored relative to the sphere's centre (10, 0, 0).
  EXPECT_EQ(a->SourcePositions()[1], D3DXVECTOR3(1, 0, 0));
  // A fresh build keeps no mesh for a sphere no triangle passes through.
  EXPECT_EQ(fresh.spheres["bs_empty"]->GetMeshGeometry(), nullptr);
  ASSERT_TRUE(CacheIsWhole());
  EXPECT_EQ(CMFileDosDate(cache), CMFileDosDate(model));

  // From the cache, the empty sphere holds an empty mesh.
  Built cached = Build();
  ASSERT_NE(cached.spheres["bs_empty"]->GetMeshGeometry(), nullptr);
  EXPECT_EQ(cached.spheres["bs_empty"]->GetMeshGeometry()->GetVerticesCount(), 0);
  EXPECT_EQ(cached.spheres["bs_b"]->GetMeshGeometry()->SourcePositions()[1], D3DXVECTOR3(1, 0, 0));

  // A new model date: the cache is ignored and rewritten with that date.
  const int32_t newDate = CMFileDosDate(model) - (1 << 16);  // one day earlier
  ASSERT_TRUE(CMSetFileDosDate(model, newDate));
  Built rebuilt = Build();
  EXPECT_EQ(rebuilt.spheres["bs_empty"]->GetMeshGeometry(), nullptr);
  EXPECT_EQ(CMFileDosDate(cache), newDate);
}

TEST_F(BSphereTreeTest, ADamagedCacheIsRefusedAndRebuiltWithoutAReport) {
  Build();
  std::string whole = dir.Read("m.cm2");
  // A cache with the model's date whose "bs_a" names a vertex it lacks.
  cmtest::ModelBytes bad;
  bad.Scene("m");
  bad.GeomObject("bs_a", Triangle(0), {0, 1, 3});
  bad.GeomObject("bs_b", Triangle(0), {0, 1, 2});
  bad.GeomObject("bs_empty", {}, {});
  // The same without "bs_empty".
  cmtest::ModelBytes missing;
  missing.Scene("m");
  missing.GeomObject("bs_a", Triangle(0), {0, 1, 2});
  missing.GeomObject("bs_b", Triangle(0), {0, 1, 2});
  // The cache as written with a sphere's vertex (1, 0, 0), normal (0, 0, 1)
  // moved to x = 2: its structure stays sound.
  const float vertex[8] = {1, 0, 0, 0, 0, 1, 0, 0};
  std::string moved = whole;
  const size_t at = moved.find(std::string(reinterpret_cast<const char*>(vertex), sizeof vertex));
  ASSERT_NE(at, std::string::npos);
  const float two = 2;
  moved.replace(at, sizeof two, reinterpret_cast<const char*>(&two), sizeof two);
  // A sound cache of every sphere that carries no digest.
  cmtest::ModelBytes undigested;
  undigested.Scene("m");
  undigested.GeomObject("bs_a", Triangle(0), {0, 1, 2});
  undigested.GeomObject("bs_b", Triangle(5), {0, 1, 2});
  undigested.GeomObject("bs_empty", {}, {});
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"truncated", whole.substr(0, whole.size() / 2)},
      {"index beyond the vertices", bad.Bytes()},
      {"a sphere missing", missing.Bytes()},
      {"a vertex moved", moved},
      {"no digest", undigested.Bytes()},
  };
  for (const auto& c : cases) {
    dir.Write("m.cm2", c.bytes);
    ASSERT_TRUE(CMSetFileDosDate(cache, CMFileDosDate(model)));
    Built b;
    EXPECT_EQ(vltest::FirstReport([&] { b = Build(); }), "") << c.name;
    // Built afresh (the empty sphere keeps no mesh) and cached whole again.
    EXPECT_EQ(b.spheres["bs_empty"]->GetMeshGeometry(), nullptr) << c.name;
    EXPECT_EQ(b.spheres["bs_a"]->GetMeshGeometry()->GetVerticesCount(), 3) << c.name;
    EXPECT_EQ(b.spheres["bs_b"]->GetMeshGeometry()->SourcePositions()[1], D3DXVECTOR3(1, 0, 0)) << c.name;
    EXPECT_TRUE(CacheIsWhole()) << c.name;
    EXPECT_EQ(dir.Read("m.cm2"), whole) << c.name;
  }
}

// A model changed under the same date (copied back with its old date, say):
// the cache cut from the old mesh does not match it and is cut again.
TEST_F(BSphereTreeTest, ACacheCutFromAnotherMeshOfTheSameDateIsCutAgain) {
  Build();
  const int32_t date = CMFileDosDate(model);
  cmtest::ModelBytes b;
  b.Scene("m");
  std::vector<float> verts = Triangle(0);
  const std::vector<float> second = Triangle(9.5f);  // the second triangle moved
  verts.insert(verts.end(), second.begin(), second.end());
  b.GeomObject("lowpoly", verts, {0, 1, 2, 3, 4, 5});
  Sphere(b, "bs_a", 0, 2);
  Sphere(b, "bs_b", 10, 2);
  Sphere(b, "bs_empty", 50, 1);
  dir.Write("m.cm", b.Bytes());
  ASSERT_TRUE(CMSetFileDosDate(model, date));
  Built rebuilt = Build();
  const std::vector<D3DXVECTOR3>& p = rebuilt.spheres["bs_b"]->GetMeshGeometry()->SourcePositions();
  EXPECT_NE(std::find(p.begin(), p.end(), D3DXVECTOR3(-0.5f, 0, 0)), p.end());  // the moved corner
  EXPECT_EQ(rebuilt.spheres["bs_empty"]->GetMeshGeometry(), nullptr);  // cut afresh
}

TEST_F(BSphereTreeTest, ACacheThatCannotBeWrittenLeavesTheTreeBuiltInMemory) {
  // The cache's name is taken by a folder that cannot be removed.
  std::filesystem::create_directory(cache);
  dir.Write("m.cm2/keep", "x");
  Built b = Build();
  EXPECT_EQ(b.spheres["bs_a"]->GetMeshGeometry()->GetVerticesCount(), 3);
  EXPECT_TRUE(std::filesystem::is_directory(cache));
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(SectionIntersectsSphere, SegmentsAgainstOneSphere) {
  const D3DXVECTOR3 c(0, 0, 0);
  const float r = 1;
  const struct {
    const char* name;
    D3DXVECTOR3 a, b;
    bool hit;
    D3DXVECTOR3 at;
  } cases[] = {
      {"A inside gives A", {0.5f, 0, 0}, {5, 0, 0}, true, {0.5f, 0, 0}},
      {"B inside gives B", {5, 0, 0}, {0, 0.5f, 0}, true, {0, 0.5f, 0}},
      {"through the centre enters on A's side", {-3, 0, 0}, {3, 0, 0}, true, {-1, 0, 0}},
      {"a point outside", {3, 0, 0}, {3, 0, 0}, false, {}},
      {"the line passes by", {-3, 2, 0}, {3, 2, 0}, false, {}},
      {"both ends beyond r*sqrt(2) on one side", {-3, 0.5f, 0}, {-2, 0.5f, 0}, false, {}},
      // The tolerance: the point lies along the line from B through A.
      {"one end within r*sqrt(2) on one side", {-1.2f, 0, 0}, {-5, 0, 0}, true, {1, 0, 0}},
  };
  for (const auto& k : cases) {
    D3DXVECTOR3 h(9, 9, 9);
    EXPECT_EQ(SectionIntersectsSphere(k.a, k.b, c, r, h), k.hit) << k.name;
    if (k.hit) {
      EXPECT_NEAR(h.x, k.at.x, 1e-5) << k.name;
      EXPECT_NEAR(h.y, k.at.y, 1e-5) << k.name;
    }
  }
}

}  // namespace
}  // namespace scenetest
