// Collision meshes: loading, the per-frame world copy, collapsing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "render/CMParser.h"
#include "render/CMTestModel.h"
#include "render/RE_FrameCounter.h"
#include "scene/RE_MeshGeometry.h"
#include "scene/SceneTestFixture.h"
#include "support/TestSupport.h"

namespace scenetest {
namespace {

// Checks collision meshes through their public calls: loading from a model, the world-space copy
// made for a frame, the removal of dropped triangles and unused vertices, and the in-range answer
// for the index list. Geometries come either from a small model built in memory or from hand-given
// vertex arrays, whose points differ only in x so that a moved vertex can be told by its number.
// The transform tests share the global render frame number and advance it by hand, because the
// world copy is renewed only when that number changes. Each test frees the meshes it makes.
std::vector<D3DXVECTOR3> Points(std::initializer_list<float> xs) {
  std::vector<D3DXVECTOR3> p;
  for (float x : xs) p.emplace_back(x, 0, 0);
  return p;
}

class MeshGeometryTest : public SceneTest {
 protected:
  // A geometry of one model object (vertices as 8 floats each).
  MeshGeometryClass* Loaded(TBaseRenderUnit* owner, const std::vector<float>& verts,
                            const std::vector<uint32_t>& indices) {
    // The model tree is local and gone when this returns, so the tests read the geometry without
    // it. The caller owns the result and must call Free on it.
    cmtest::ModelBytes b;
    b.Scene("m");
    b.GeomObject("lowpoly", verts, indices);
    CMTreeClass tree;
    LoadModel(dir, "m.cm", b.Bytes(), tree);
    auto* g = new MeshGeometryClass(owner, "lowpoly");
    EXPECT_EQ(g->LoadFromCM("lowpoly", tree), 0);
    EXPECT_EQ(g->LoadFromCM("missing", tree), 1);  // nothing changes
    return g;
  }
  vltest::TempDir dir;
};

TEST_F(MeshGeometryTest, TheWorldCopyIsTransformedOncePerFrame) {
  rutest::TestUnit* u = Unit(root, "u");
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, 10, 0, 0);
  u->SetTransformMatrix(m);
  Transform();
  // Each normal is given with length 2, so the unit normal expected below shows that it is
  // normalised as well as turned.
  MeshGeometryClass* g = Loaded(u, {1, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0}, {0, 1, 2});
  ++RenderFrameNumber();
  MeshGeometryClass::View v = g->GetTransformedData();
  EXPECT_EQ(v.positions[0], D3DXVECTOR3(11, 0, 0));
  // Normals turn without the translation and keep unit length.
  EXPECT_EQ(v.normals[0], D3DXVECTOR3(0, 0, 1));
  // The owner moves within the same frame: the first result stands.
  D3DXMatrixTranslation(&m, 20, 0, 0);
  u->SetTransformMatrix(m);
  Transform();
  v = g->GetTransformedData();
  EXPECT_EQ(v.positions[0], D3DXVECTOR3(11, 0, 0));
  // Only the new frame number lets the owner's second move through: source x 1 plus 20 gives 21.
  ++RenderFrameNumber();
  v = g->GetTransformedData();
  EXPECT_EQ(v.positions[0], D3DXVECTOR3(21, 0, 0));
  // The radius is that of the source vertices, each 1 from the origin; the owner's shift of 20
  // does not enter it.
  EXPECT_FLOAT_EQ(g->GetMaxRadius(), 1);
  g->Free();
}

// The owner stands at x = 10, yet the given point stays at 5 instead of becoming 15.
TEST_F(MeshGeometryTest, GivenVertexDataIsNeverTransformed) {
  rutest::TestUnit* u = Unit(root, "u");
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, 10, 0, 0);
  u->SetTransformMatrix(m);
  Transform();
  auto* g = new MeshGeometryClass(u, "given");
  g->SetVertexData(Points({5}), Points({1}), Points({0}), Points({0}));
  ++RenderFrameNumber();
  EXPECT_EQ(g->GetTransformedData().positions[0], D3DXVECTOR3(5, 0, 0));
  g->Free();
}

TEST_F(MeshGeometryTest, CollapseMovesTheHighestUsedVertexIntoTheLowestHole) {
  struct Case {
    std::vector<uint32_t> indices;
    std::vector<uint32_t> expectedIndices;
    std::vector<float> expectedX;
  } cases[] = {
      // Only vertices 1 and 4 are named: 4 moves to slot 0.
      {{1, 4, 1, MeshGeometryClass::kMeshDropped, MeshGeometryClass::kMeshDropped, MeshGeometryClass::kMeshDropped},
       {1, 0, 1},
       {4, 1}},
      // Every triangle dropped: the mesh becomes empty.
      {{MeshGeometryClass::kMeshDropped, MeshGeometryClass::kMeshDropped, MeshGeometryClass::kMeshDropped}, {}, {}},
      // Nothing to move.
      {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}},
  };
  // In the first case the used vertices are 1 and 4 and the lowest hole is 0, so the vertex with x
  // = 4 lands in slot 0 and index 4 becomes 0. The dropped triple leaves the list and two vertices
  // remain. In the last case vertices 3 and 4 are unused and are simply cut off, so five become
  // three.
  for (const Case& c : cases) {
    auto* g = new MeshGeometryClass(nullptr, "m");
    g->SetVertexData(Points({0, 1, 2, 3, 4}), Points({0, 1, 2, 3, 4}), Points({0, 0, 0, 0, 0}),
                     Points({0, 0, 0, 0, 0}));
    // Indices go in after the vertices, since SetVertexData empties the index list.
    g->SetIndices(c.indices);
    g->Collapse();
    EXPECT_EQ(g->Indices(), c.expectedIndices);
    // A wrong count stops the test here, before the loop reads positions by index.
    ASSERT_EQ(g->GetVerticesCount(), static_cast<int32_t>(c.expectedX.size()));
    for (size_t i = 0; i < c.expectedX.size(); ++i) EXPECT_EQ(g->SourcePositions()[i].x, c.expectedX[i]);
    g->Free();
  }
}

TEST_F(MeshGeometryTest, AnIndexEqualToTheVertexCountIsInvalid) {
  auto* g = new MeshGeometryClass(nullptr, "m");
  g->SetVertexData(Points({0, 1, 2}), Points({0, 1, 2}), Points({0, 0, 0}), Points({0, 0, 0}));
  // Three vertices allow indices 0 to 2, so 3 is the first bad value.
  g->SetIndices({0, 1, 3});
  EXPECT_EQ(vltest::FirstReport([&] { g->CheckForValid("test"); }),
            "MeshGeometryClass.CheckForValid: : pindices[i]>=verticesCount, test");
  EXPECT_EQ(vltest::FirstReport([&] { g->Collapse(); }), "MeshGeometryClass.Collapse: pindices[i] > verticesCount: 3");
  g->Free();
}

// Collision reads a list known to be in range without checking each index,
// so every way the list or the vertices change works the answer out again.
TEST_F(MeshGeometryTest, WhetherEveryIndexNamesAVertexFollowsEachChange) {
  cmtest::ModelBytes model;
  model.Scene("m");
  model.GeomObject("lowpoly", {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0}, {0, 1, 2});
  CMTreeClass tree;
  LoadModel(dir, "m.cm", model.Bytes(), tree);
  auto* g = new MeshGeometryClass(nullptr, "m");
  const std::vector<D3DXVECTOR3> five = Points({0, 1, 2, 3, 4});
  const uint32_t dropped = MeshGeometryClass::kMeshDropped;
  MeshGeometryClass* copy = nullptr;
  // The steps run in order on the same mesh, each starting from what the last one left. Index 3,
  // for example, is out of range only because the model load cut the five vertices to three. The
  // dropped marker counts as out of range until Collapse removes it.
  const struct {
    const char* step;
    std::function<void()> run;
    bool inRange;
  } steps[] = {
      {"a new mesh", [] {}, true},
      {"vertices given", [&] { g->SetVertexData(five, five, five, five); }, true},
      {"an index equal to the vertex count", [&] { g->SetIndices({0, 1, 5}); }, false},
      {"a copy of that list", [&] { copy = g->CreateCopy(nullptr); }, false},
      {"a model's three vertices and list loaded", [&] { g->LoadFromCM("lowpoly", tree); }, true},
      {"an index past the model's vertices", [&] { g->SetIndices({0, 1, 3}); }, false},
      {"vertices given again, which empties the list", [&] { g->SetVertexData(five, five, five, five); }, true},
      {"the last vertex named", [&] { g->SetIndices({0, 1, 4}); }, true},
      {"dropped triangles marked", [&] { g->SetIndices({1, 4, 1, dropped, dropped, dropped}); }, false},
      {"collapsed", [&] { g->Collapse(); }, true},
      {"a copy of that list", [&] { copy = g->CreateCopy(nullptr); }, true},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    if (copy) copy->Free();
    // Cleared so that a step making no copy is checked on the mesh itself and not on a freed copy.
    copy = nullptr;
    s.run();
    EXPECT_EQ((copy ? copy : g)->IndicesInRange(), s.inRange);
  }
  // The last step makes a copy, which the loop has no further turn to free.
  if (copy) copy->Free();
  g->Free();
}

}  // namespace
}  // namespace scenetest
