#include "scene/RE_Cursor.h"

#include "render/RE_Camera.h"
#include "render/RE_GeometryHelpers.h"
#include "render/RE_TEngine.h"

namespace {
// The centre of the 1024 x 768 interface screen.
constexpr float kCentreX = 512, kCentreY = 384;
}  // namespace

void CursorClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  _Exclude(BRU_OPAQUE | BRU_BLENDED);
  SetName("cursor");
  IBRUComponent* ops = nullptr;
  GetGameOps(ops);
}

bool CursorClass::DiscardBRU() {
  // Only the clean-up pass of marked units is refused; a root that goes takes it along.
  if (!_Is(BRU_MARKEDFORRELEASE)) return TBaseRenderUnit::DiscardBRU();
  _Exclude(BRU_MARKEDFORRELEASE);
  if (TEngineClass* root = EngineRoot()) root->AddChild(this);
  return false;
}

void CursorClass::SmartTransform(const D3DXMATRIX* parentWorld) {
  if (IRenderCamera* cam = GameEngineCamera()) {
    D3DXVECTOR3 eye, dir, up, far;
    cam->GetEyePosition(eye);
    cam->GetDirection(dir);
    cam->GetUpVector(up);
    if (ScreenPointToRay(far, eye, dir, kCentreX, kCentreY, up)) {
      SetPosition(far);
      SetWorldPosition(far);
    }
  }
  TBaseRenderUnit::SmartTransform(parentWorld);
}

CursorClass* CreateCursor(TEngineClass* root) {
  auto* cursor = TBaseRenderUnit::Create<CursorClass>(root);
  root->AddChild(cursor);
  root->SetCursor(cursor);
  return cursor;
}
