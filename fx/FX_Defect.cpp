/*
 * Puts a flat sprite on a unit's surface where something hit it and runs its colour through a
 * delay and then a life. CreateFromLua fills a template, CreateCopy passes the settings on with
 * full clocks, and SetFromDescStruct2 turns the collision data into a matrix local to the parent.
 * From then on SmartTransform derives the sprite's world orientation, Tick drives the colour and
 * the release, and RenderInList queues the mark with the root's sprite renderer, which reads it
 * through ISpriteRender.
 */
#include "fx/FX_Defect.h"

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/misc.h"
#include <utility>
#include "fx/FX_Spawn.h"
#include "render/RE_GeometryHelpers.h"
#include "render/RE_TEngine.h"
#include "scene/RE_CollisionInformator.h"
#include "core/LuaEval.h"
#include "core/RE_Pause.h"

void FXDefectClass::Init(TBaseRenderUnit* parent) {
  FXBaseClass::Init(parent);
  _Include(BRU_FX | BRU_BLENDED);
  mode_ = 4;
  distance_ = 0;
}

TBaseRenderUnit* FXDefectClass::CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) {
  TBaseRenderUnit* c = FXBaseClass::CreateCopy(cls, parent);
  auto* d = dynamic_cast<FXDefectClass*>(c);
  if (!d) return c;
  d->textureName_ = textureName_;
  d->start_ = start_, d->color_ = color_, d->end_ = end_;
  d->size_ = size_;
  // Both clocks start from the full times, so a copy does not inherit time already run off on its
  // source.
  d->total_ = d->remaining_ = total_;
  d->delay_ = d->delayRemaining_ = delay_;
  return c;
}

void FXDefectClass::CreateFromLua(const std::string& name) {
  FXBaseClass::CreateFromLua(name);
  const std::string entry = "fx[" + LuaQuote(name) + "]";
  auto value = [&](const char* key) { return EvalLuaString(entry + "." + key); };
  const std::string context = "FXDefectClass.CreateFromLua: " + name + ": ";
  textureName_ = value("texture");
  if (!textureName_.empty()) SetTexture(textureName_);
  total_ = remaining_ = ads2f(value("LifeTime"), context + "LifeTime");
  const std::string spawn = value("SpawnTime");
  delay_ = delayRemaining_ = spawn.empty() ? 0.0f : ads2f(spawn, context + "SpawnTime");
  size_ = ads2f(value("size"), context + "size");
  start_ = color_ = static_cast<uint32_t>(ads2i("$" + value("color"), context + "color"));
  const std::string c2 = value("color2");
  end_ = c2.empty() ? start_ : static_cast<uint32_t>(ads2i("$" + c2, context + "color2"));
  // Before its delay a mark shows its end colour.
  if (delay_ > 0) color_ = end_;
}

void FXDefectClass::SetFromDescStruct2(IEngineObject* configuration) {
  IBRUCollisionInfo* info = nullptr;
  if (!configuration ||
      configuration->QueryInterface(IID_IBRUCollisionInfo, reinterpret_cast<void**>(&info)) != S_OK || !info) {
    ReportError("FXDefectClass.SetFromDescStruct: _fConfig.QueryInterface IID_BRUCollisionInfom", "mhl");
    return;
  }
  // The factor multiplies the current size, so a second call on the same mark would scale it
  // again.
  if (auto* cfg = dynamic_cast<FXConfigDefectClass*>(configuration)) size_ *= cfg->GetSizeFactor();
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  // Point and normal are read in the hit unit's frame; with no unit they count as world
  // coordinates.
  if (TBaseRenderUnit* unit = info->GetCollidedUnit()) m = unit->WorldMatrix();
  D3DXVECTOR3 point, normal;
  info->GetCollisionPoint(point);
  info->GetCollisionNormal(normal);
  D3DXVECTOR4 p;
  D3DXVec3Transform(&p, &point, &m);
  D3DXVECTOR3 n;
  D3DXVec3TransformNormal(&n, &normal, &m);
  // The basis of the normal, with the first and third axes swapped: the
  // sprite's plane lies on the surface.
  D3DXMATRIX basis;
  MatrixGetBasisForDirVect(n, D3DXVECTOR3(1, 0, 0), basis);
  D3DXMATRIX o = basis;
  for (int col = 0; col < 3; ++col) std::swap(o.m[0][col], o.m[2][col]);
  o._41 = p.x, o._42 = p.y, o._43 = p.z;
  // Kept in the parent's frame, so that the mark stays on a hull that moves on.
  D3DXMATRIX local = o;
  if (TBaseRenderUnit* parent = Parent()) {
    D3DXMATRIX inverse;
    // Local times the parent's world matrix gives o again; if the parent's matrix has no inverse,
    // local stays equal to o.
    if (D3DXMatrixInverse(&inverse, nullptr, &parent->WorldMatrix())) D3DXMatrixMultiply(&local, &o, &inverse);
  }
  SetTransformMatrix(local);
  SmartTransform(Parent() ? &Parent()->WorldMatrix() : nullptr);
}

void FXDefectClass::SmartTransform(const D3DXMATRIX* parentMatrix) {
  TBaseRenderUnit::SmartTransform(parentMatrix);
  // The sprite lies on the hull: the world matrix with unit axes.
  orientation_ = WorldMatrix();
  for (int row = 0; row < 3; ++row) {
    D3DXVECTOR3 axis(orientation_.m[row][0], orientation_.m[row][1], orientation_.m[row][2]);
    const float length = D3DXVec3Length(&axis);
    // An axis of almost no length is left as it is, which avoids a division by zero.
    if (length > 1e-12f)
      for (int col = 0; col < 3; ++col) orientation_.m[row][col] /= length;
  }
}

void FXDefectClass::Tick(float ms) {
  if (GamePaused()) return;
  const float dt = ms * 0.001f;
  // Delay and life run one after the other: with a delay of 2 s and 0.5 s of it left, the blend
  // factor is 0.25; life is untouched until the delay is used up.
  if (delayRemaining_ > 0) {
    // Fading in: from the end colour to the start colour as the delay runs out.
    color_ = LerpColor(start_, end_, delay_ > 0 ? delayRemaining_ / delay_ : 0.0f);
    delayRemaining_ -= dt;
  } else {
    // With 1 s left of 4 the factor is 0.75, near the end colour.
    color_ = LerpColor(start_, end_, total_ > 0 ? 1 - remaining_ / total_ : 1.0f);
    remaining_ -= dt;
    if (remaining_ < 0) MarkForRelease();
  }
  FXBaseClass::Tick(ms);
}

void FXDefectClass::RenderInList(uint16_t layer, uint16_t pass) {
  if (_Is(BRU_MARKEDFORRELEASE) || IsSkippedInPass(pass) || GetLayer() != layer) return;
  TEngineClass* root = EngineRoot();
  if (!root || GetRoot() != root) return;
  RenderOpsClass* ops = root->SpriteOps();
  if (SpritesRendererDRClass* dr = ops ? ops->GetSpritesRendererDR() : nullptr) dr->AddClient(this);
}
