// The 3D cursor: far along the camera's centre ray, and never cleaned away.
#include "physics/CA_BaseCamera.h"
#include "render/GoldenFrameFixture.h"
#include "scene/RE_Cursor.h"

namespace {

using CursorTest = vltest::GoldenFrameFixture;

// The cursor's distance and bearing from the eye are checked apart, for a sideways, a downward and
// a slanted view.
TEST_F(CursorTest, TheCursorLiesFarOnTheCentreRayWhicheverWayTheCameraTurns) {
  CursorClass* cursor = CreateCursor(root);
  EXPECT_EQ(root->GetCursor(), cursor);
  EXPECT_EQ(cursor->GetName(), "cursor");
  EXPECT_FALSE(cursor->_Is(BRU_OPAQUE) || cursor->_Is(BRU_BLENDED));
  // The engine camera is a global, so the old one is kept and restored at the end.
  IRenderCamera* saved = GameEngineCamera();
  GameEngineCamera() = camera_;
  const D3DXVECTOR3 eye(10, 20, 30);
  // Each look vector has length 1, since 0.36 + 0.64 = 1, so the target lies 100 ahead.
  for (const D3DXVECTOR3& look : {D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 0, -1), D3DXVECTOR3(0.6f, 0.8f, 0)}) {
    camera_->SetPosAndTarget(eye, eye + look * 100.0f);
    Frame();
    cursor->SmartTransform(nullptr);
    D3DXVECTOR3 at, dir;
    cursor->GetPosition(at);
    camera_->GetDirection(dir);
    D3DXVECTOR3 offset = at - eye;
    // Near ten million a float steps by whole units, hence the tolerance of 5.
    EXPECT_NEAR(D3DXVec3Length(&offset), 9999999.0f, 5.0f);
    D3DXVec3Normalize(&offset, &offset);
    D3DXVec3Normalize(&dir, &dir);
    EXPECT_NEAR(D3DXVec3Dot(&offset, &dir), 1.0f, 1e-4) << look.x << "," << look.y << "," << look.z;
  }
  GameEngineCamera() = saved;
}

TEST_F(CursorTest, TheCleanUpPassLeavesTheCursorAChildOfTheRoot) {
  CursorClass* cursor = CreateCursor(root);
  // The mark would normally doom a child; the clean-up must clear it and keep the cursor listed.
  cursor->MarkForRelease();
  root->CleanAndRemoveZeroElementsFromChildsBRUList();
  root->PackChildLists();
  EXPECT_FALSE(cursor->_Is(BRU_MARKEDFORRELEASE));
  EXPECT_EQ(root->FindChildBRU("cursor"), cursor);
}

}  // namespace
