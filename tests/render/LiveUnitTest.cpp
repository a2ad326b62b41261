// Render units named by script handles: live while they exist and are not released.
#include "core/Handles.h"
#include "render/RenderUnitTestFixture.h"

namespace rutest {
namespace {

using LiveUnitTest = RenderUnitTest;

TEST_F(LiveUnitTest, AHandleNamesALiveUnitUntilTheUnitIsReleased) {
  TestUnit* u = Unit(root, "ship");
  const uint32_t h = HandleRegistry().HandleOf(u);
  auto* plain = new TEngineObject();
  const uint32_t other = HandleRegistry().HandleOf(plain);
  EXPECT_TRUE(TEngineClass::IsLiveBRU(h));
  EXPECT_FALSE(TEngineClass::IsLiveBRU(other));  // not a render unit
  EXPECT_FALSE(TEngineClass::IsLiveBRU(0));
  EXPECT_FALSE(TEngineClass::IsLiveBRU(h + 1000));
  plain->Free();
  u->MarkForRelease();
  root->CleanAndRemoveZeroElementsFromChildsBRUList();
  EXPECT_FALSE(TEngineClass::IsLiveBRU(h));  // queued for the end of the frame
  DestroyManager().Process();
  EXPECT_FALSE(TEngineClass::IsLiveBRU(h));  // freed
}

}  // namespace
}  // namespace rutest
