// A render root with the scene's makers registered, for the scene tests.
#pragma once
#include "render/RenderUnitTestFixture.h"
#include "scene/RE_Build.h"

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

inline D3DXVECTOR3 Translation(const D3DXMATRIX& m) { return {m._41, m._42, m._43}; }

}  // namespace scenetest
