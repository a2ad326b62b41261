/*
 * Draws a sun's lens flare as a parent unit with a row of screen quads as its children. Load
 * builds the quads from Lua data, then sizes and colours them. On each draw the flare projects its
 * origin to the screen, hands that point and a spread value to the elements, and chooses whether
 * they brighten or dim by testing view and occlusion. The elements work out their own place on the
 * line through the screen centre, and their Tick carries out the fade over time. The flare
 * releases itself when its sun reports that it is gone.
 */
#include "scene/RE_Lensflare.h"

#include <algorithm>
#include <cmath>

#include "core/SettingsRecord.h"
#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "render/RE_Camera.h"
#include "render/CM_Chunks.h"
#include "render/CM_Records.h"
#include "render/RE_D3D.h"
#include "render/RE_GeometryHelpers.h"
#include "render/RE_RenderObject.h"
#include "render/RE_TEngine.h"
#include "render/RE_TextureMan.h"
#include "scene/RE_Environment.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_ShipsOps.h"
#include "scene/RE_Stars.h"
#include "core/LuaEval.h"

namespace {

// Near and far planes the flare passes to the camera for its own projection.
constexpr float kNear = 3.0f, kFar = 150000.0f;
// Depth test, lighting and depth writes off, clipping off.
constexpr uint64_t kLensStates = 0x2002A;
constexpr int32_t kLensTechnique = 60;
// An element whose alpha is not above this is not drawn.
constexpr float kMinAlpha = 0.00392156862745f;  // 1 / 255
// Tick gives an element this alpha whatever the fade, so fading shows in the colour channels
// alone.
constexpr float kFadeAlpha = 0.3f;

// A pre-transformed vertex (format 0x1C4: diffuse and specular colours).
struct LensVertex {
  float x, y, z, rhw;
  DWORD color, specular;
  float u, v;
};
// Vertices are written straight into the locked buffer, so the layout must stay at 16 bytes of
// position, 8 of colours and 8 of texture coordinates.
static_assert(sizeof(LensVertex) == 32);

}  // namespace

// ---- flare ----

void LensflareClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  SetName("Lensflare");
  _Include(BRU_BLENDED | BRU_LENSFLARE);
  baseSize_ = 600.0f;
  BeginFading(true);
}

int32_t LensflareClass::ElementCount() const { return Children() ? int32_t(Children()->size()) : 0; }

// Neither the index nor the cast is checked: i must lie below ElementCount, and the flare's
// children must be lens elements.
LensClass* LensflareClass::Element(int32_t i) const { return static_cast<LensClass*>((*Children())[size_t(i)]); }

// A null unit fails the test too, so the loops below report it and go on with the next element.
bool LensflareClass::CheckElement(TBaseRenderUnit* unit, const char* operation) {
  if (unit && unit->_Is(BRU_LENSFLARE)) return true;
  ReportError(std::string("LensflareClass.") + operation + ": not bru._Is(BRU_LENSFLARE); " + GetName(), "mhl");
  return false;
}

LensClass* LensflareClass::AddLens() {
  auto* lens = TBaseRenderUnit::Create<LensClass>(this);
  AddChild(lens);
  return lens;
}

void LensflareClass::Load(const BoundingSphereStruct& sphere, const std::string& light, DWORD color) {
  // 1. The elements of fx.<light>.lens, up to the first without a position.
  const std::string lens = "fx[" + LuaQuote(light) + "].lens";
  // Lua lists count from 1. A gap ends the list: with entries 1, 2 and 4 only the first two are
  // loaded.
  for (int n = 1; n <= kMaxElements; ++n) {
    const std::string entry = lens + "[" + std::to_string(n) + "]";
    const std::string p = EvalLuaString(entry + ".RelativePos");
    if (p.empty()) break;
    const std::string s = EvalLuaString(entry + ".RelativeSize");
    // A missing size or texture is reported, but the element is still added.
    if (s.empty()) ReportError("RelativeSize", "mhl");
    const std::string t = EvalLuaString(entry + ".texture");
    if (t.empty()) ReportError("texture", "mhl");
    LensClass* element = AddLens();
    element->SetRelativePos(ads2f(p, "1112"));
    element->SetRelativeSize(ads2f(s, "1113"));
    element->SetTexture(t);
    element->SetName(GetName() + "_" + GetHexID() + ".lensfx_" + element->GetHexID());
  }
  // 2.
  SetSize();
  SetOnlyBaseColor(color);
  // 3. Scaled by the sphere, at its centre.
  D3DXMATRIX m;
  GetTransformMatrix(m);
  // Only the upper 3x3 part is scaled; the translation row keeps its values.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.m[r][c] *= sphere.radius;
  SetBaseMatrix(m);
  SetPosition(sphere.center);
}

void LensflareClass::SetElementsPosition(const D3DXVECTOR3& point) {
  for (int32_t i = 0; i < ElementCount(); ++i) Element(i)->SetPosition(point);
}

// The value is only stored in the elements; it moves them at the next SetElementsPosition.
void LensflareClass::SetRelativeDelta2(float value) {
  if (ElementCount() == 0) {
    ReportError("LensflareClass.SetRelativeDelta2: ChildsBRU.Count=0, (there is no element to set , " + GetName(),
                "mhl");
    WriteLog("LensflareClass.SetRelativeDelta2: ChildsBRU.Count=0 (there is no element to set ), " + GetName());
    return;
  }
  for (int32_t i = 0; i < ElementCount(); ++i)
    if (CheckElement(Element(i), "SetRelativeDelta2")) Element(i)->SetDelta(value);
}

// Changes the colour the fade starts from, so the elements show it after their next Tick.
void LensflareClass::SetOnlyBaseColor(DWORD color) {
  if (ElementCount() == 0) {
    ReportError("LensflareClass.SetOnlyBaseColor: ChildsBRU.Count=0, (there is no element to set base color, " +
                    GetName(),
                "mhl");
    WriteLog("LensflareClass.SetOnlyBaseColor: ChildsBRU.Count=0 (there is no element to set base color), " +
             GetName());
    return;
  }
  for (int32_t i = 0; i < ElementCount(); ++i)
    if (CheckElement(Element(i), "SetOnlyBaseColor")) Element(i)->SetBaseColor(color);
}

// Each element multiplies the base by its relative size: 600 with a relative size of 0.5 gives a
// quad 300 wide.
void LensflareClass::SetSize() {
  for (int32_t i = 0; i < ElementCount(); ++i)
    if (CheckElement(Element(i), "SetSize")) Element(i)->SetSizeFromBase(baseSize_);
}

// Sets only the direction of the fade, so calling it on each draw does not restart a fade under
// way.
void LensflareClass::BeginFading(bool on) {
  for (int32_t i = 0; i < ElementCount(); ++i)
    if (CheckElement(Element(i), "BeginFading")) Element(i)->BeginFading(on);
}

// Tests the line from the camera to the flare against bounding spheres and stops at the first hit.
// Without an environment or a camera nothing counts as hiding the flare.
bool LensflareClass::IsOccluded() {
  // 1.
  TEnvironmentClass* env = RE_GetEnvironment();
  if (!env) return false;
  // 2.
  IRenderCamera* camera = GetCamera();
  if (!camera) return false;
  D3DXVECTOR3 a, b;
  camera->GetPosition(a);
  GetPosition(b);
  // 3. Planet bodies (not their blended layers).
  for (TBaseRenderUnit* u : env->ListUnitsWithFlags(BRU_PLANET))
    if (!u->_Is(BRU_BLENDED) && u->IntersectsBSpheres(a, b)) return true;
  // 4. The ships of the render root.
  IBRUComponent* ops = nullptr;
  TEngineClass* root = EngineRoot();
  if (root && root->GetGameOps(ops))
    if (auto* game = dynamic_cast<GameOpsClass*>(ops))
      for (TBaseRenderUnit* u : game->GetShipsOps()->GetShips(BRU_TURRET | BRU_SHIP | BRU_SHIPPART))
        if (u && u->_Is(BRU_TURRET | BRU_SHIP | BRU_SHIPPART) && u->IntersectsBSpheres(a, b)) return true;
  return false;
}

void LensflareClass::RenderSelf() {
  if (!d3dd) return;
  IRenderCamera* camera = GetCamera();
  const D3DVIEWPORT9* vp = GetViewportRect();
  if (!camera || !vp) return;
  // 1.
  d3dd->SetTransform(D3DTS_WORLD, &WorldMatrix());
  camera->ApplyTransforms(false, nullptr, nullptr, kNear, kFar);
  D3DXVECTOR3 eye, dir;
  camera->GetPosition(eye);
  camera->GetDirection(dir);
  D3DXMATRIX view, proj, wv, wvp;
  // Read back after ApplyTransforms, so that the projection below uses the flare's own near and
  // far planes.
  d3dd->GetTransform(D3DTS_VIEW, &view);
  d3dd->GetTransform(D3DTS_PROJECTION, &proj);
  // 2. The flare's origin in clip space.
  D3DXMatrixMultiply(&wv, &WorldMatrix(), &view);
  D3DXMatrixMultiply(&wvp, &wv, &proj);
  // The fourth row of the product is the origin (0, 0, 0, 1) transformed, so no separate vector
  // transform is needed.
  const float x = wvp._41, y = wvp._42, w = wvp._44;
  // 3.
  D3DXVECTOR3 position;
  GetPosition(position);
  // Positive when the flare lies in front of the eye, and 1 when it is straight ahead.
  const float f = Vec3CosAngleCopy(position - eye, dir);
  // 4. A point on the eye's plane has no screen point: it counts as off the screen.
  const float width = float(vp->Width), height = float(vp->Height);
  const bool projected = w != 0.0f;
  // Clip space runs from -1 to 1 with y upwards, while the screen has y downwards: x/w = 0 on a
  // width of 1920 gives 960, and y/w = 0.5 on a height of 1080 gives 270.
  const float sx = projected ? (x / w + 1) * width * 0.5f : -1.0f;
  const float sy = projected ? (1 - y / w) * height * 0.5f : -1.0f;
  SetElementsPosition(D3DXVECTOR3(sx * InterfaceScaleX, sy * InterfaceScaleY, 0));
  // 5.
  if (f > 0) {
    SetVisible(true);
    // The spread grows from 1.5 straight ahead to nearly 3 at the side; a cosine of 0.5 gives
    // 2.25. Behind the eye the last value stays.
    SetRelativeDelta2(3 - f * 1.5f);
  }
  // 6. The occlusion test runs only for a sun on the screen.
  const bool visible = f > 0 && float(vp->X) < sx && sx < float(vp->X) + width && float(vp->Y) < sy &&
                       sy < float(vp->Y) + height && !IsOccluded();
  // 7.
  BeginFading(visible);
  PreRender();
}

void LensflareClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  // The sun is compared as the same base pointer type as the sender. The pointer is cleared so
  // that it does not outlive the sun.
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS && sun_ && sender == static_cast<IEngineObject*>(sun_)) {
    sun_ = nullptr;
    MarkForRelease();
  }
  TBaseRenderUnit::Message(sender, code, param);
}

// ---- element ----

void LensClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  _Include(BRU_BLENDED | BRU_LENSFLARE);
  ro_ = new TRenderObject();
  ro_->Init(D3DPOOL_MANAGED, kLensStates, 0, RO_SCREENQUAD, 0, 1, 0);
  ROMaterialClass* m = ro_->GetMaterial(0);
  m->SetTexturingTechnique(kLensTechnique);
  m->SetTwoSided(true);
  m->SetPrimitiveCount(2);
  TextureManager().LoadTexture("Fx/lens.bmp", 1, texture_, false, D3DFMT_UNKNOWN);
  m->SetStageTexture(0, texture_);
  // Placeholder corners; RenderSelf writes the real ones before it draws.
  SetQuad(0xFFFFFFFF, -1, 1, 1, -1);
  // Seconds for a full fade. Tick divides by it, so it must not be zero.
  fadeTime_ = 0.3f;
  fade_ = 0;
  direction_ = 1.0f;
  size_ = 600;
  // Turns the direction set above, so a new element brightens from fade 0.
  BeginFading(true);
  std::fill(current_, current_ + 4, 1.0f);
  relativePos_ = 0;
  delta_ = 1.5f;
  relativeSize_ = 1;
}

void LensClass::SetQuad(DWORD color, float top, float right, float bottom, float left) {
  void* data = nullptr;
  // If the buffer cannot be locked, the quad keeps its earlier corners.
  if (!ro_ || ro_->LockVertices(data, 0, 4, 0) != D3D_OK || !data) return;
  auto* v = static_cast<LensVertex*>(data);
  v[0] = {left, bottom, 0.9f, 1.0f, color, 0, 0, 0};
  v[1] = {left, top, 0.9f, 1.0f, color, 0, 0, 1};
  v[2] = {right, bottom, 0.9f, 1.0f, color, 0, 1, 0};
  v[3] = {right, top, 0.9f, 1.0f, color, 0, 1, 1};
  ro_->UnlockVertices();
}

void LensClass::SetPosition(const D3DXVECTOR3& point) {
  TBaseRenderUnit::SetPosition(point);
  const D3DVIEWPORT9* vp = GetViewportRect();
  // Without a viewport the point stands in for the centre, so the element is not shifted along the
  // line.
  const D3DXVECTOR3 c = vp ? D3DXVECTOR3(float(vp->Width) * 0.5f, float(vp->Height) * 0.5f, 0) : point;
  D3DXMATRIX m;
  GetTransformMatrix(m);
  D3DXVECTOR3 q(m._41, m._42, 0);
  // A factor of 0 leaves the element on the sun, 1 puts it at the centre and more carries it
  // beyond. With the sun at (100, 100), centre (400, 300), relative position 0.5 and delta 1.5 the
  // factor is 1.5 and the element lands at (550, 400).
  q += (c - q) * (relativePos_ * 2 * delta_);
  m._41 = q.x;
  m._42 = q.y;
  SetTransformMatrix(m);
  SetWorldPosition(q);
}

void LensClass::RenderSelf() {
  const float half = size_ / 2;
  const float cx = WorldMatrix()._41, cy = WorldMatrix()._42;
  // Screen y grows downwards, so the top edge is the smaller value. The corners are rewritten on
  // each draw because position, size and colour may have changed.
  SetQuad(CMColorToARGB(current_), cy - half, cx + half, cy + half, cx - half);
  if (current_[3] > kMinAlpha && ro_) ro_->Draw();
}

void LensClass::Tick(float ms) {
  TBaseRenderUnit::Tick(ms);
  // Uses the fade from before this tick's step, so the colour follows one tick behind: a fade of
  // 0.15 out of 0.3 halves the base colour.
  const float k = fade_ / fadeTime_;
  for (int i = 0; i < 4; ++i) current_[i] = base_[i] * k;
  current_[3] = kFadeAlpha;
  // A direction of -1 raises the fade and 1 lowers it; 30 ms move it by 0.03, so a full fade takes
  // 300 ms. The clamp holds it at either end.
  fade_ = std::clamp(fade_ - ms * 0.001f * direction_, 0.0f, fadeTime_);
}

void LensClass::BeginFading(bool on) {
  if (on) {
    _Include(BRU_LENSELEMENT);
    direction_ = -1.0f;
  } else {
    _Include(BRU_LENSPART);
    direction_ = 1.0f;
  }
}

void LensClass::SetBaseColor(DWORD color) { CMARGBToColor(color, base_); }

void LensClass::SetTexture(const std::string& name) {
  TextureManager().LoadTexture("Fx/" + name, 1, texture_, false, D3DFMT_UNKNOWN);
  if (ro_) ro_->GetMaterial(0)->SetStageTexture(0, texture_);
}

// The element frees the render object it created in Init; the texture pointer is only dropped
// here.
void LensClass::Free() {
  if (ro_) ro_->Free();
  ro_ = nullptr;
  texture_ = nullptr;
  TBaseRenderUnit::Free();
}
