// The sample scene's ship and station carry their helpers and sphere trees,
// cut from their low-poly bodies and cached next to their models.
#include "render/CMParser.h"
#include "render/GoldenFrameFixture.h"
#include "scene/RE_BSphere.h"
#include "scene/RE_MeshGeometry.h"

namespace {

using SampleSceneTrees = vltest::GoldenFrameFixture;

TEST_F(SampleSceneTrees, ShipAndStationGetHelpersAndCachedSphereTrees) {
  BuildSampleScene(root);
  const struct {
    const char* unit;
    const char* helper;
    size_t spheres;
  } cases[] = {{"ship", "MUZZLE_L", 4}, {"station", "dock_front", 9}};
  for (const auto& c : cases) {
    TBaseRenderUnit* u = root->FindChildBRU(c.unit);
    ASSERT_NE(u, nullptr) << c.unit;
    TBaseRenderUnit* h = nullptr;
    EXPECT_TRUE(u->GetHelper(c.helper, h)) << c.unit;
    BSpheresContainerClass* tree = BSContainerOf(u);
    ASSERT_NE(tree, nullptr) << c.unit;
    size_t n = 0, withTriangles = 0;
    int32_t i = 0;
    while (BSphereClass* s = tree->NextChildSphere(i)) {
      ++n;
      const MeshGeometryClass* g = s->GetMeshGeometry();
      if (g && g->GetIndicesCount() > 0) ++withTriangles;
    }
    EXPECT_EQ(n, c.spheres) << c.unit;
    EXPECT_EQ(withTriangles, c.spheres) << c.unit;  // every sample sphere holds part of the body
    const std::string model = DataRoot + "models/" + c.unit + ".cm";
    EXPECT_EQ(CMFileDosDate(model + "2"), CMFileDosDate(model)) << c.unit;
  }
}

}  // namespace
