// A render root with the scene's makers registered, for the scene tests.
#pragma once
#include "render/RenderUnitTestFixture.h"
#include "render/CMParser.h"
#include "render/CMTestModel.h"
#include "scene/RE_Build.h"
#include "support/TestSupport.h"

namespace scenetest {

class SceneTest : public rutest::RenderUnitTest {
 protected:
  void SetUp() override {
    RenderUnitTest::SetUp();
    RegisterSceneMakers();
  }
  // Transforms the whole tree as a frame does.
  void Transform() { root->SmartTransform(nullptr); }
  // The clean-up pass and the end of the frame.
  void EndFrame() {
    root->CleanAndRemoveZeroElementsFromChildsBRUList();
    root->PackChildLists();
    DestroyManager().Process();
  }
};

// A model of the given bytes written into the folder and loaded.
inline void LoadModel(const vltest::TempDir& dir, const std::string& name, const std::string& bytes,
                      CMTreeClass& tree) {
  dir.Write(name, bytes);
  std::string error;
  EXPECT_TRUE(tree.TryLoadFromFile(dir.File(name), error)) << error;
}

// A 100 x 100 plate in the z = 0 plane facing -z, its body in the geometry
// object "lowpoly", in one sphere of radius 80, written as "plate.cm" and loaded.
inline void LoadPlateModel(const vltest::TempDir& dir, CMTreeClass& tree) {
  cmtest::ModelBytes b;
  b.Scene("plate");
  b.GeomObject("lowpoly",
               {-50, -50, 0, 0, 0, -1, 0, 0, -50, 50, 0, 0, 0, -1, 0, 0, 50, 50, 0, 0, 0, -1, 0, 0,
                50, -50, 0, 0, 0, -1, 0, 0},
               {0, 1, 2, 0, 2, 3});
  CMHeaderClass& s = b.Named(CHUNK_BOUNDING_SPHERE, CM_HDR_BOUNDING_SPHERE, "bs_plate");
  cmtest::ModelBytes::Floats(s, 28, {0, 0, 0, 80, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
  LoadModel(dir, "plate.cm", b.Bytes(), tree);
}

}  // namespace scenetest
