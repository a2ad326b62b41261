/*
 * Draws the trail behind a moving source in one of two ways. Without a particle template, Tick
 * ages a list of points and adds one at the source, and RenderSelf turns the list into a ribbon of
 * quads that faces the camera. With a template, it drops particles at even spacing along the path
 * instead. BRU_JETSTATE2 marks a jet that is ending: it lets go of its source, lays nothing more
 * and is released once fewer than two points remain.
 */
#include "fx/FX_Jet.h"

#include <cmath>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/RE_Swap.h"
#include "core/misc.h"
#include "fx/FX_Particles.h"
#include "core/GameIniTable.h"
#include "render/RE_Camera.h"
#include "render/RE_D3D.h"
#include "render/RE_QuadsRenderer.h"
#include "render/RE_RenderObject.h"
#include "render/RE_TextureMan.h"
#include "scene/RE_DynamicPosition.h"
#include "core/LuaEval.h"
#include "core/RE_Pause.h"

namespace {
float Length(const D3DXVECTOR3& v) { return D3DXVec3Length(&v); }
}  // namespace

void FXJetClass::Init(TBaseRenderUnit* parent) {
  FXBaseClass::Init(parent);
  dropSpacing_ = 200;
  baseLife_ = life_ = 100;
  thickness_ = 10;
  _Include(BRU_FX | BRU_BLENDED | BRU_JET);
  points_.clear();
  added_ = 0;
  baseSpawnInterval_ = spawnInterval_ = 0.3f;
  SetSortValue(0.99f);
  lastDrop_ = D3DXVECTOR3(0, 0, 0);
  dropDistance_ = 0;
  SetPositionSourceObject(nullptr);
  particleTemplate_ = nullptr;
  particleName_.clear();
  textureName_.clear();
  color_ = 0x80FFFFFF;
}

void FXJetClass::MakeRibbon() {
  // Four ribbon render objects handed out in turn: a jet drawn several times
  // a frame never overwrites the buffer being drawn. Made when the jet first
  // draws (the pool holds hundreds of jets that may never draw).
  ribbon_ = new SwapManagerClass("jet");
  for (int i = 0; i < 4; ++i) ribbon_->Add(MakeQuadRO(kRibbonQuads, QuadBlend::Additive, "jet"));
}

void FXJetClass::FreeRibbon() {
  if (!ribbon_) return;
  ribbon_->FreeObjects();
  ribbon_->FreeManager();
  ribbon_ = nullptr;
}

void FXJetClass::Free() {
  DropSource();
  FreeRibbon();
  FXBaseClass::Free();
}

void FXJetClass::DropSource() {
  if (auto* s = dynamic_cast<TEngineObject*>(PositionSource())) s->Release();
  SetPositionSourceObject(nullptr);
}

bool FXJetClass::DiscardBRU() {
  DropSource();
  points_.clear();
  // A jet resting in the pool holds no buffers.
  FreeRibbon();
  // Read before the base call, which gives the jet back to its slot.
  const bool pooled = PoolSlot() != nullptr;
  // The unit's children and parts go; a pooled jet returns to its slot there
  // and is not released by the caller.
  FXBaseClass::DiscardBRU();
  if (!pooled) return true;
  --LiveBRUCount();
  return false;
}

TBaseRenderUnit* FXJetClass::CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) {
  TBaseRenderUnit* c = FXBaseClass::CreateCopy(cls, parent);
  auto* j = dynamic_cast<FXJetClass*>(c);
  if (!j) return c;
  j->SetName(GetName());
  j->baseLife_ = j->life_ = life_;
  j->color_ = color_;
  j->textureName_ = textureName_;
  j->thickness_ = thickness_;
  j->baseSpawnInterval_ = j->spawnInterval_ = spawnInterval_;
  // The particle template is looked up once, on the template, and shared.
  if (!particleName_.empty() && !particleTemplate_) particleTemplate_ = FindFXTemplate(this, particleName_);
  j->particleName_ = particleName_;
  j->particleTemplate_ = particleTemplate_;
  return c;
}

void FXJetClass::CreateFromLua(const std::string& name) {
  FXBaseClass::CreateFromLua(name);
  const std::string entry = "fx[" + LuaQuote(name) + "]";
  auto value = [&](const char* key) { return EvalLuaString(entry + "." + key); };
  // A missing number or colour keeps the value from Init, such as a life of 100 or a thickness of
  // 10.
  if (std::string v = value("lifetime"); !v.empty()) baseLife_ = life_ = ads2f(v, "SetLifeTime");
  if (std::string v = value("color"); !v.empty()) color_ = static_cast<uint32_t>(ads2i("$" + v, "FXJetClass.CreateFromLua: color"));
  textureName_ = value("texture");
  if (!textureName_.empty()) SetTexture(textureName_);
  if (std::string v = value("thickness"); !v.empty()) thickness_ = ads2f(v, "FXJetClass.CreateFromLua: Thickness");
  if (std::string v = value("spawntimer_sec"); !v.empty())
    baseSpawnInterval_ = spawnInterval_ = ads2f(v, "SetSpawnTimeDelta");
  const int32_t n = ads2i(ScriptLength(entry + ".particles"), "FXJetClass.CreateFromLua: " + name);
  // With more than one entry the name stays empty, so the jet falls back to a ribbon.
  if (n > 1) {
    ReportError("FXJetClass.CreateFromLua: " + name + ": particle can be one only", "mhl");
    return;
  }
  if (n == 1) particleName_ = EvalLuaString(entry + ".particles[1]");
}

void FXJetClass::SetFromDescStruct(const FXDescrStruct* d) {
  if (!d) return;
  if (PParent) SetViewport(PParent->GetViewport());
  DropSource();
  if (d->jet.carrier) SetPositionSourceObject(DynamicPositionClass::Init(this, "", d->jet.carrier));
  // Without this the first drop distance would be measured from the origin instead of from the
  // source.
  if (IDynamicTargetPosition* s = PositionSource()) s->GetPosition(lastDrop_);
}

void FXJetClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  if (code == EM_TARGET_LOST && PositionSource() && sender == dynamic_cast<IEngineObject*>(PositionSource())) {
    DropSource();
    // Losing the target does not end the jet at once: the flag lets the points already laid age
    // out first.
    _Include(BRU_JETSTATE2);
    return;
  }
  FXBaseClass::Message(sender, code, param);
}

void FXJetClass::Tick(float ms) {
  if (IniParamInt("nozzlesEnable") == 0 || GamePaused()) return;
  TBaseRenderUnit::Tick(ms);
  LeaveNozzle();
  if (particleTemplate_) ParticleStep(ms);
  else {
    Age(ms);
    RibbonStep();
  }
  // A jet that is no longer drawn (its ship gone from view with the nozzle)
  // goes all the same once its points have aged out.
  if (Spent()) MarkForRelease();
}

void FXJetClass::LeaveNozzle() {
  if (_Is(BRU_JETSTATE2) && PositionSource()) DropSource();
}

// Fewer than two points give no segment to draw. With a particle template no points are laid, so
// the jet is spent as soon as its source is gone.
bool FXJetClass::Spent() const { return _Is(BRU_JETSTATE2) && points_.size() < 2 && !PositionSource(); }

void FXJetClass::Age(float ms) {
  const float alpha = ColorAlpha(color_);
  for (Point& pt : points_) {
    // The fade goes into the RGB part and alpha is forced to full, as the additive ribbon gets
    // fainter by getting darker.
    pt.color = ScaleColorRGB(color_, alpha * LifeFraction(pt.total, pt.remaining)) | 0xFF000000u;
    pt.remaining -= ms * 0.001f;
  }
  // The whole list is searched because AddPoint can shorten a point's life, so the oldest need not
  // expire first.
  std::erase_if(points_, [](const Point& pt) { return !(pt.remaining > 0); });
}

void FXJetClass::RibbonStep() {
  IDynamicTargetPosition* s = PositionSource();
  if (!s) return;
  D3DXVECTOR3 p(0, 0, 0), v(0, 0, 0);
  s->GetPosition(p);
  s->GetVelocity(v);
  AddPoint(p, p, v);
}

void FXJetClass::AddPoint(const D3DXVECTOR3& q, const D3DXVECTOR3& p, const D3DXVECTOR3& v) {
  if (points_.size() >= kMaxPoints || !PositionSource()) return;
  if (particleTemplate_) {
    DropParticle(q, p, v);
    return;
  }
  Point pt;
  pt.position = q;
  pt.color = points_.empty() ? (color_ & 0x00FFFFFFu) : color_;
  const float speed2 = D3DXVec3LengthSq(&v);
  // The time the source needed from q to p is taken off the life: life 2, 50 behind at speed 100
  // gives 0.5, so 1.5 remain. At a speed of 0.01 or less the point gets no life and goes at the
  // next Age, so a resting source leaves no trail.
  const float t = speed2 <= 1e-4f ? life_ : Length(p - q) / std::sqrt(speed2);
  pt.total = life_;
  pt.remaining = life_ - t;
  points_.push_back(pt);
  ++added_;
}

void FXJetClass::ParticleStep(float ms) {
  IDynamicTargetPosition* s = PositionSource();
  D3DXVECTOR3 p(0, 0, 0), v(0, 0, 0);
  if (s) {
    s->GetPosition(p);
    s->GetVelocity(v);
  }
  Age(ms);
  TBaseRenderUnit* nozzle = nullptr;
  if (!s || !s->GetUnit(nozzle) || !nozzle || !nozzle->_Is(BRU_VISIBLE)) return;
  dropSpacing_ = thickness_ * 0.5f;
  const D3DXVECTOR3 d = p - lastDrop_;
  const float len = Length(d);
  if (len < dropSpacing_) return;
  // With thickness 10 the spacing is 5; a move of 23 drops four particles, at 5, 10, 15 and 20,
  // and the last 3 count towards the next step. A move of 100 or more is taken as a jump:
  // lastDrop_ goes to the source and nothing is dropped.
  if (_Is(BRU_JETSTATE1) && len < 100) {
    const auto n = static_cast<int>(len / dropSpacing_);
    const D3DXVECTOR3 step = d * (dropSpacing_ / len);
    const D3DXVECTOR3 from = lastDrop_;
    for (int k = 1; k <= n; ++k) {
      lastDrop_ = from + step * static_cast<float>(k);
      DropParticle(lastDrop_, p, v);
    }
  } else {
    lastDrop_ = p;
  }
}

void FXJetClass::DropParticle(const D3DXVECTOR3& q, const D3DXVECTOR3& p, const D3DXVECTOR3& v) {
  const float speed = Length(v);
  if (speed == 0 || !particleTemplate_) return;
  // A particle laid behind the source is born older: 10 behind at speed 50 costs 0.2 s, so those
  // of one batch expire in the order of the path.
  const float t = Length(p - q) / speed;
  if (!(t < baseLife_)) return;
  FXDescrStruct d;
  d.particle.position = q;
  auto* particle = dynamic_cast<FXParticleClass*>(SpawnEffect(particleTemplate_, &d));
  if (!particle) return;
  particle->SetColor(color_);
  particle->SetEndColor(0);
  particle->SetLifeTime(baseLife_ - t);
  particle->SetSizeFactor(thickness_ / 2);
}

// Turns the points, newest first, into pairs of corners in view space. Short or sideless records
// are only flagged at first and erased before the corners are made. The smoothing loop runs from
// the oldest record back, so each average uses its neighbour's segment before that one is
// smoothed.
void FXJetClass::BuildRibbon(const D3DXMATRIX& toView, std::vector<Record>& out) const {
  out.clear();
  for (auto it = points_.rbegin(); it != points_.rend(); ++it) {
    Record r{};
    D3DXVec3TransformCoord(&r.position, &it->position, &toView);
    r.color = it->color;
    out.push_back(r);
  }
  // 1. Segments; short ones drop their record.
  for (size_t i = 0; i < out.size(); ++i) {
    if (i + 1 < out.size()) out[i].segment = out[i + 1].position - out[i].position;
    else out[i].segment = i > 0 ? out[i - 1].segment : D3DXVECTOR3(0, 0, 0);
    // In a run of points each under 10 apart only the last record survives; the oldest record is
    // not tested.
    if (i + 1 < out.size() && Length(out[i].segment) < 10) out[i].dropped = true;
  }
  // 2. Each segment is smoothed with the previous one.
  for (size_t i = out.size(); i-- > 1;) out[i].segment = (out[i].segment + out[i - 1].segment) * 0.5f;
  // 3-4. Sides across the view axis, kept on one side of the ribbon.
  const D3DXVECTOR3 axis(0, 0, -1);
  // Points into out, so nothing may be erased from it during this loop.
  const Record* prev = nullptr;
  for (Record& r : out) {
    if (r.dropped) continue;
    D3DXVec3Cross(&r.side, &axis, &r.segment);
    const float l = Length(r.side);
    if (l < 0.001f) {
      r.dropped = true;
      continue;
    }
    r.side /= l;
    r.halfWidth = thickness_;
    // Without the flip the two edges would swap places and the ribbon would cross itself.
    if (prev && D3DXVec3Dot(&r.side, &prev->side) < 0) r.side = -r.side;
    prev = &r;
  }
  // 5. Corners.
  std::erase_if(out, [](const Record& r) { return r.dropped; });
  for (Record& r : out) {
    r.corner1 = r.position + r.side * r.halfWidth;
    r.corner2 = r.position - r.side * r.halfWidth;
  }
}

void FXJetClass::RenderSelf() {
  lastQuads_ = 0;
  if (_Is(BRU_JETSTATE2)) {
    LeaveNozzle();
    if (Spent()) {
      MarkForRelease();
      return;
    }
    _Exclude(BRU_JETSTATE1);
    if (particleTemplate_) ParticleStep(0);
  }
  if (points_.size() < 2 || !d3dd) return;
  if (!ribbon_) MakeRibbon();
  if (!ribbon_) {
    ReportError("FXJetClass.RenderSelf: FXJetROSwap=nil", "mhl");
    return;
  }
  auto* ro = ribbon_->GetNext<TRenderObject>();
  ROMaterialClass* m = ro->GetMaterial(0);
  m->SetStageTexture(0, GetTexture());
  // The scene's transforms are saved here and put back at the end; a return added in between would
  // leave the ribbon's in force.
  D3DXMATRIX view, world, proj, camView, identity;
  d3dd->GetTransform(D3DTS_VIEW, &view);
  d3dd->GetTransform(D3DTS_WORLD, &world);
  d3dd->GetTransform(D3DTS_PROJECTION, &proj);
  GetViewMatrix(camView);
  D3DXMATRIX toView = WorldMatrix() * camView;
  d3dd->SetTransform(D3DTS_WORLD, &identity);
  d3dd->SetTransform(D3DTS_VIEW, &identity);
  D3DXMATRIX p2 = proj;
  // Unit scale on both axes; the sign of the scene's projection (its mirror)
  // is kept so the ribbon lands on the same side as its nozzle.
  p2._11 = std::copysign(1.0f, proj._11);
  p2._22 = std::copysign(1.0f, proj._22);
  d3dd->SetTransform(D3DTS_PROJECTION, &p2);
  if (!particleTemplate_) {
    std::vector<Record> records;
    BuildRibbon(toView, records);
    // Set to zero first, so a failed lock draws nothing instead of the buffer's old contents.
    m->SetPrimitiveCount(0);
    void* data = nullptr;
    // Five records give four quads, 16 vertices and 8 triangles; above the cap it is the oldest
    // part that is cut off.
    const size_t quads = records.size() < 2 ? 0 : std::min<size_t>(records.size() - 1, kRibbonQuads);
    if (quads && ro->LockVertices(data, 0, static_cast<UINT>(quads * 4), 0) == D3D_OK && data) {
      auto* v = static_cast<QuadVertex*>(data);
      // Newest first: record i + 1 is the older of the pair.
      for (size_t i = 0; i < quads; ++i) {
        const Record &newer = records[i], &older = records[i + 1];
        const D3DXVECTOR3 c[4] = {older.corner1, older.corner2, newer.corner2, newer.corner1};
        for (int k = 0; k < 4; ++k) {
          v[i * 4 + k].x = c[k].x;
          v[i * 4 + k].y = c[k].y;
          v[i * 4 + k].z = c[k].z;
          v[i * 4 + k].color = newer.color;
        }
      }
      ro->UnlockVertices();
      m->SetPrimitiveCount(static_cast<int32_t>(quads * 2));
      lastQuads_ = static_cast<uint32_t>(quads);
    }
    PreRender();
    if (m->GetPrimitiveCount() > 0 && _Is(BRU_VISIBLE)) ro->Draw();
  }
  d3dd->SetTransform(D3DTS_VIEW, &view);
  d3dd->SetTransform(D3DTS_WORLD, &world);
  d3dd->SetTransform(D3DTS_PROJECTION, &proj);
}
