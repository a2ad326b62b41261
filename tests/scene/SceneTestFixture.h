// A render root with the scene's makers registered, for the scene tests.
#pragma once
#include "render/RenderUnitTestFixture.h"
#include "render/CMParser.h"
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

}  // namespace scenetest
