/*
 * Flies one tracer per shot in a straight line, tests it for a hit after each move and draws it as
 * a quad, unless a trail mesh stands in for it. CreateFromLua fills a template; FireBullet spawns
 * a copy of it, which SetFromDescStruct2 aims and hands to the global updater. From then on _Tick
 * ages, moves and tests the particle, until Hit or the end of its life marks the bullet for
 * release. The particle holds the position that counts, and the render unit gets a copy of it.
 * Bullets draw one after another through one shared render object, whose primitive count goes back
 * to zero each time.
 */
#include "fx/FX_Bullet.h"

#include <cmath>
#include <random>

#include "core/Errors.h"
#include "core/GameChance.h"
#include "core/Handles.h"
#include "core/LuaAdapter.h"
#include "core/misc.h"
#include "fx/FX_Spawn.h"
#include "core/GameIniTable.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_GeometryHelpers.h"
#include "render/RE_QuadsRenderer.h"
#include "render/RE_RenderObject.h"
#include "render/RE_TEngine.h"
#include "scene/RE_BSCollise.h"
#include "scene/RE_CollisionInformator.h"
#include "scene/RE_DynamicPosition.h"
#include "scene/RE_GameOps.h"
#include "core/LuaEval.h"
#include "core/RE_Pause.h"

namespace {

constexpr int32_t kBulletTechnique = 60;  // added onto the scene
constexpr uint32_t kWhite = 0xFFFFFFFF;

// The quad corners in the order of the two triangles, with their texture coordinates.
constexpr int kCornerOrder[6] = {0, 1, 2, 2, 3, 0};
constexpr float kCornerUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

TRenderObject*& SharedRO() {
  static TRenderObject* ro = nullptr;
  return ro;
}

float RandomShare() {
  static GameGenerator<std::minstd_rand> rng{11};
  return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng());
}

bool Paused() { return GamePaused(); }

// Position sources made for the bullet have it as their carrier and go
// with it: dropping one only forgets it.
void ForgetSource(IDynamicTargetPosition*& s) { s = nullptr; }

}  // namespace

TRenderObject* FXBulletClass::SharedRenderObject() {
  TRenderObject*& ro = SharedRO();
  if (ro) return ro;
  ro = new TRenderObject();
  ro->Init(D3DPOOL_SYSTEMMEM, kQuadSetStates, kQuadRestoreStates, 0, 0, 0, 0);
  ro->SetName("bullets");
  ro->AddMaterial();
  ro->PrimitiveType = D3DPT_TRIANGLELIST;
  ro->ElementCount = kMaxPrimitives;
  IVertexBuffer* vb = nullptr;
  // ElementCount counts triangles while the buffer counts vertices: 1000 triangles take 3000
  // vertices, room for 500 quads of six vertices each.
  const UINT vertices = kMaxPrimitives * 3;
  BuffersManager().GetVB(vertices, kQuadVertexFVF, D3DPOOL_SYSTEMMEM, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, nullptr,
                         vb);
  ro->SetVertexBuffer(vb);
  ro->VertexCount = vertices;
  // Quad corner templates: white, with their texture coordinates.
  void* p = nullptr;
  if (vb && ro->LockVertices(p, 0, vertices, 0) == D3D_OK && p) {
    auto* v = static_cast<QuadVertex*>(p);
    for (UINT i = 0; i < vertices; ++i) {
      const int c = kCornerOrder[i % 6];
      v[i] = QuadVertex{0, 0, 0, kWhite, kCornerUV[c][0], kCornerUV[c][1]};
    }
    ro->UnlockVertices();
  }
  ROMaterialClass* m = ro->GetMaterial(0);
  m->SetTexturingTechnique(kBulletTechnique);
  m->SetTwoSided(true);
  m->SetPrimitiveCount(0);
  return ro;
}

// The pointer is cleared with the object because SharedRenderObject makes a new one only when it
// finds null.
void FXBulletClass::FreeSharedRenderObject() {
  if (TRenderObject* ro = SharedRO()) ro->Free();
  SharedRO() = nullptr;
}

void FXBulletClass::Init(TBaseRenderUnit* parent) {
  FXBaseClass::Init(parent);
  _Include(BRU_BLENDED | BRU_BILLBOARD);
  // Loading, moving and drawing dereference particle_ without a test, so it has to exist from here
  // on.
  particle_ = std::make_unique<KineticParticleClass>();
  particle_->startColor = particle_->color = kWhite;
  frames_.reset();
  frame_ = 0;
  length_ = 1;
  lengthFrom_ = lengthTo_ = 1;
  initiator_ = target_ = nullptr;
  collision_ = nullptr;
  bursts_ = std::make_shared<std::vector<BurstData>>();
  meshTemplate_ = nullptr;
  meshName_.clear();
  GameOpsOf(this);
}

void FXBulletClass::DropSources() {
  ForgetSource(initiator_);
  ForgetSource(target_);
}

void FXBulletClass::Free() {
  DropSources();
  // The bullet owns the data of its last hit: Hit frees an older one when a new one replaces it,
  // and the last is freed here.
  if (collision_) collision_->Free();
  collision_ = nullptr;
  FXBaseClass::Free();
}

HRESULT FXBulletClass::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IBRUCollisionInfo) {
    *out = nullptr;
    if (!collision_) return E_NOINTERFACE;
    *out = collision_->CreateCollisionInformator(this);
    return *out ? S_OK : E_NOINTERFACE;
  }
  return FXBaseClass::QueryInterface(iid, out);
}

void FXBulletClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  if (code == EM_TARGET_LOST && sender) {
    // The followed object is gone: the source that followed it goes.
    if (target_ && sender->GetSelf() == dynamic_cast<IEngineObject*>(target_)->GetSelf()) ForgetSource(target_);
    if (initiator_ && sender->GetSelf() == dynamic_cast<IEngineObject*>(initiator_)->GetSelf()) ForgetSource(initiator_);
  }
  FXBaseClass::Message(sender, code, param);
}

TBaseRenderUnit* FXBulletClass::CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) {
  TBaseRenderUnit* c = FXBaseClass::CreateCopy(cls, parent);
  auto* b = dynamic_cast<FXBulletClass*>(c);
  if (!b) return c;
  b->SetName(GetName());
  b->frames_ = frames_;
  b->bursts_ = bursts_;
  b->particle_ = particle_->Copy();
  b->startSpeed_ = startSpeed_;
  // The factor is drawn once per copy. With a template length of 40, a range of 0.5 to 1.5 and a
  // share of 0.25 it is 0.5 + 0.25 * 1 = 0.75, so this shot is 30 long. The default range of 1 to
  // 1 leaves the length unchanged.
  b->length_ = (lengthFrom_ + RandomShare() * (lengthTo_ - lengthFrom_)) * length_;
  // The templates named by the template are looked up once, on it, and shared.
  if (!meshName_.empty() && !meshTemplate_) meshTemplate_ = FindFXTemplate(this, meshName_);
  // The copies share this list, so filling templ here serves them too. An entry that stays null is
  // looked up again at the next copy, and Hit passes over it.
  for (BurstData& burst : *bursts_)
    if (!burst.templ) burst.templ = FindFXTemplate(this, burst.id);
  b->meshName_ = meshName_;
  b->meshTemplate_ = meshTemplate_;
  return c;
}

void FXBulletClass::CreateFromLua(const std::string& name) {
  FXBaseClass::CreateFromLua(name);
  const std::string entry = "fx[" + LuaQuote(name) + "]";
  auto value = [&](const std::string& key) { return EvalLuaString(entry + "." + key); };
  auto number = [&](const char* key, const std::string& context) {
    const std::string v = value(key);
    return ads2f(v, context + ": " + v + " for " + name);
  };
  if (std::string t = value("texture"); !t.empty()) SetTexture(t);
  if (std::string seq = value("textures"); !seq.empty()) frames_ = LoadTextureSequence(*this, seq, "FXBulletClass");
  KineticParticleClass& k = *particle_;
  if (std::string v = value("startsize"); !v.empty()) k.startSize = ads2f(v, "LoadBulletsTable: StartSize :" + name);
  k.size = k.startSize;
  if (std::string v = value("endsize"); !v.empty()) k.endSize = ads2f(v, "LoadBulletsTable: EndSize: " + name);
  // Velocity, lifetime and len are converted even when the script gives no value, whereas an empty
  // size, range or colour entry leaves the default standing.
  startSpeed_ = number("velocity", "FXKineticClass.CreateFromLua: QueueParticleStartVelocity");
  k.SetLifeTime(number("lifetime", "FXKineticClass.CreateFromLua: lifetime"));
  length_ = number("len", "FXKineticClass.CreateFromLua: len");
  if (!value("rnd_length_from").empty()) lengthFrom_ = number("rnd_length_from", "FXKineticClass.CreateFromLua: rnd_length_from");
  if (!value("rnd_length_to").empty()) lengthTo_ = number("rnd_length_to", "FXKineticClass.CreateFromLua: rnd_length_to");
  if (std::string v = value("color"); !v.empty())
    k.startColor = k.color = static_cast<uint32_t>(ads2i("$" + v, "FXKineticClass.CreateFromLua: color: " + v + " for " + name));
  meshName_ = value("mesh");
  if (IniParamInt("poorfx") != 0) return;
  const int32_t count = ads2i(ScriptLength(entry + ".bursts"),
                              "FXBulletClass.CreateFromLua: script_GetVar(length(fx." + name + ".bursts))");
  for (int32_t i = 1; i <= count; ++i) {
    const std::string at = entry + ".bursts[" + std::to_string(i) + "]";
    const std::string id = EvalLuaString(at + ".id");
    // The first entry without an id ends the list, whatever length the script reports: ids at 1, 2
    // and 4 give two bursts.
    if (id.empty()) break;
    const float size = ads2f(EvalLuaString(at + ".size"), "script_GetVar(fx." + name + ".bursts[" + std::to_string(i) + "].size)");
    bursts_->push_back({id, nullptr, size});
  }
}

void FXBulletClass::SetFromDescStruct2(IEngineObject* configuration) {
  if (!configuration) return;
  DropSources();
  void* p = nullptr;
  if (configuration->QueryInterface(IID_IFXInitiator, &p) != S_OK || !p) {
    ReportError("1", "mhl");
    return;
  }
  initiator_ = static_cast<IDynamicTargetPosition*>(p);
  p = nullptr;
  if (configuration->QueryInterface(IID_IFXTarget, &p) != S_OK || !p) {
    ReportError("2", "mhl");
    return;
  }
  target_ = static_cast<IDynamicTargetPosition*>(p);
  TBaseRenderUnit* shooter = nullptr;
  if (!initiator_->GetUnit(shooter) || !shooter) {
    ReportError("FXBulletClass.SetFromDescStruct: not FInitiator.GetObject(TObject(bru))", "mhl");
    return;
  }
  // The shot's carrier is the firing ship: its detector leaves that ship out.
  TBaseRenderUnit* ship = nullptr;
  if (GameOpsClass* ops = GameOpsOf(shooter); ops && ops->GetParentShip(ship)) SetPositionSource(ship);
  KineticParticleClass& k = *particle_;
  D3DXVECTOR3 from(0, 0, 0), to(0, 0, 0), shooterVelocity(0, 0, 0);
  initiator_->GetPosition(from);
  target_->GetPosition(to);
  initiator_->GetVelocity(shooterVelocity);
  D3DXVECTOR3 dir = to - from;
  const float len = D3DXVec3Length(&dir);
  k.position = from;
  TBaseRenderUnit::SetPosition(from);
  // The negated comparison also catches a distance that is not a number, which would slip past a
  // plain test for a small length.
  if (!(len > 1e-6f)) {
    // A target on the muzzle gives no direction: the shot is not fired.
    k.velocity = D3DXVECTOR3(0, 0, 0);
    MarkForRelease();
    return;
  }
  dir /= len;
  k.direction = dir;
  // Only the shooter's speed counts, not its heading: a ship drifting sideways at 50 and a
  // template velocity of 300 give a shot of 350 straight along dir.
  k.velocity = dir * (D3DXVec3Length(&shooterVelocity) + startSpeed_);
  if (GlobalUpdater()) GlobalUpdater()->AddClient(this);
  FXDescrStruct d;
  d.sound.positionSource = initiator_;
  SpawnSounds(EngineRoot(), &d);
  // Resting objects in the whole flight are found now.
  if (GameOpsClass* ops = GameOpsOf(this))
    ops->GetCollDetector()->FindStaticCollisions(k.velocity, CollisionCandidates(), k.totalLife);
  if (meshTemplate_) {
    FXDescrStruct m;
    m.mesh.target = this;
    m.mesh.destination = nullptr;
    target_->GetUnit(m.mesh.destination);
    m.mesh.directed = 1;
    if (TBaseRenderUnit* trail = SpawnEffect(meshTemplate_, &m)) SetFrameSkipTree(trail, 1);
  }
}

// Both positions must change together: GetPosition and drawing read the particle's, and a move of
// the unit alone would be overwritten by the next _Tick.
void FXBulletClass::SetPosition(const D3DXVECTOR3& v) {
  TBaseRenderUnit::SetPosition(v);
  particle_->position = v;
}

ITextureNode* FXBulletClass::CurrentTexture() const {
  if (frames_ && frame_ >= 0 && static_cast<size_t>(frame_) < frames_->size()) return (*frames_)[static_cast<size_t>(frame_)];
  return GetTexture();
}

void FXBulletClass::_Tick(float ms) {
  // A bullet that has struck may still be ticked before it is removed; without the release test it
  // would move on and could strike again.
  if (Paused() || _Is(BRU_MARKEDFORRELEASE)) return;
  KineticParticleClass& k = *particle_;
  k.Age(ms * 0.001f);
  k.UpdateSize();
  k.UpdateColor();
  const float f = k.lifeFraction;
  if (frames_ && !frames_->empty()) {
    k.color = ScaleColorRGB(k.startColor, 1 - f) | 0xFF000000u;
    // The frame follows the share of life used up: 5 frames and a life fraction of 0.25 give 4 *
    // 0.75 = 3. Scaling by size - 1 keeps the index on the last frame at death instead of one past
    // it.
    frame_ = static_cast<int32_t>(std::lround(static_cast<float>(frames_->size() - 1) * (1 - f)));
  }
  k.Move();
  TBaseRenderUnit::SetPosition(k.position);
  GetEventConditions().Poll();
  CollDataClass* data = nullptr;
  if (GameOpsClass* ops = GameOpsOf(this); ops && ops->GetCollDetector()->CheckCollision(ms, data) && data) Hit(data);
  // Expiry is looked at after the collision test, so a hit in the last step of a bullet's life
  // still counts.
  if (!(k.remainingLife > 0)) {
    MarkForRelease();
    k.color = 0;
  }
}

void FXBulletClass::Hit(CollDataClass* data) {
  // Should the detector hand back the object already held, freeing it would leave collision_
  // dangling, hence the comparison.
  if (collision_ && collision_ != data) collision_->Free();
  collision_ = data;
  TBaseRenderUnit* hit = data->GetOtherUnit();
  if (hit) {
    if (IniParamInt("poorfx") == 0)
      for (const BurstData& burst : *bursts_) {
        if (!burst.templ) continue;
        TBaseRenderUnit* helper = hit->AddHelper("coll", data->localPoint);
        if (!helper) continue;
        TBaseRenderUnit* spawned = SpawnAt(burst.templ, helper, static_cast<int32_t>(std::lround(burst.size)));
        if (spawned) helper->AttachKiller(spawned);
      }
    // The bullet moves to the point of impact before the events fire, so a handler that asks for
    // its position gets that point and not the end of the step.
    SetPosition(data->point);
    FireCollisionEvents(this, hit);
  }
  particle_->color = 0;
  // A shot strikes once: flying on, it would strike what it hit again from
  // inside every frame.
  MarkForRelease();
}

// ---- Owner effects ----

namespace {

// The effect template a handle names; null for anything else.
TBaseRenderUnit* TemplateOfHandle(int32_t handle) {
  // The handle is a plain integer that could name some other engine object, so only one found
  // among the effect templates is accepted.
  TEngineObject* o = HandleRegistry().Resolve(static_cast<uint32_t>(handle));
  return IsFXTemplate(o) ? dynamic_cast<TBaseRenderUnit*>(o) : nullptr;
}

TBaseRenderUnit* UnitOf(IDynamicTargetPosition* source) {
  TBaseRenderUnit* u = nullptr;
  return source && source->GetUnit(u) ? u : nullptr;
}

}  // namespace

void FXBulletClass::SpawnOwnerEffect(int32_t handle, TBaseRenderUnit* target, bool smoke) {
  TBaseRenderUnit* templ = TemplateOfHandle(handle);
  if (!templ || !EngineRoot()) return;
  FXDescrStruct d;
  d.burst.target = target;
  if (smoke) d.smoke.target = target;
  EngineRoot()->SpawnEffect(templ, &d);
}

void FXBulletClass::SetOwnerValueA(int32_t templ) { SpawnOwnerEffect(templ, UnitOf(initiator_), true); }

void FXBulletClass::SetOwnerValueB(int32_t templ) {
  if (IniParamInt("poorfx") != 1) SpawnOwnerEffect(templ, UnitOf(initiator_), false);
}

void FXBulletClass::SetOwnerValueC(int32_t templ) {
  if (IniParamInt("poorfx") != 1) SpawnOwnerEffect(templ, UnitOf(target_), false);
}

void FXBulletClass::SetOwnerValues(int32_t a, int32_t b, int32_t c) {
  // With poorfx at 1 the whole set is dropped, A included, although SetOwnerValueA called on its
  // own makes no such test.
  if (IniParamInt("poorfx") == 1) return;
  FXBaseClass::SetOwnerValues(a, b, c);
}

void FXBulletClass::SmartTransform(const D3DXMATRIX* parentWorld) {
  // The matrix is rebuilt from the particle on each call, with the position in the fourth row as
  // D3DX expects, and must be set before the base method works with it.
  D3DXMATRIX m;
  MatrixGetBasisForDirVect(particle_->direction, D3DXVECTOR3(1, 0, 0), m);
  m._41 = particle_->position.x;
  m._42 = particle_->position.y;
  m._43 = particle_->position.z;
  SetTransformMatrix(m);
  TBaseRenderUnit::SmartTransform(parentWorld);
}

void FXBulletClass::QuadCorners(const D3DXMATRIX& view, D3DXVECTOR3 (&c)[4]) const {
  const KineticParticleClass& k = *particle_;
  const D3DXVECTOR3 worldEnd = k.position + k.direction * length_;
  D3DXVECTOR3 start, end;
  D3DXVec3TransformCoord(&start, &k.position, &view);
  D3DXVec3TransformCoord(&end, &worldEnd, &view);
  const D3DXVECTOR3 d = end - start;
  D3DXVECTOR3 w(0, 0, 0);
  // The vector (d.y, -d.x) lies across the flight as seen on screen. Dividing by the world length
  // narrows the quad as the shot turns towards the viewer: with length 40 and size 20, a side-on d
  // of (40, 0) gives w = (0, -10), and a foreshortened (20, 0) gives (0, -5). A length of zero
  // skips the division.
  if (length_ > 0) w = D3DXVECTOR3(d.y / length_, -d.x / length_, 0) * (k.size * 0.5f);
  const float wl = D3DXVec3Length(&w);
  if (wl < kMinHalfWidth) {
    // A shot seen end-on has no sideways direction: any direction across
    // the view does, so the quad lies across the x axis.
    w = wl > 1e-6f ? w * (kMinHalfWidth / wl) : D3DXVECTOR3(kMinHalfWidth, 0, 0);
  }
  c[0] = start + w;
  c[1] = start - w;
  c[2] = end - w;
  c[3] = end + w;
}

bool FXBulletClass::AddQuad(TRenderObject* ro, const D3DXMATRIX& view) {
  ROMaterialClass* m = ro ? ro->GetMaterial(0) : nullptr;
  if (!m) return false;
  const int32_t count = m->GetPrimitiveCount();
  // Room for both triangles, checked before anything is written.
  if (count < 0 || static_cast<uint32_t>(count) + 2 > ro->ElementCount) {
    ReportError("FXBulletClass.AddQuad: _ro.CP_MaxElements<=_ro.PrimitivesCount[1]", "mhl");
    return false;
  }
  D3DXVECTOR3 c[4];
  QuadCorners(view, c);
  void* p = nullptr;
  if (ro->LockVertices(p, static_cast<UINT>(count) * 3, 6, 0) != D3D_OK || !p) return false;
  auto* v = static_cast<QuadVertex*>(p);
  for (int i = 0; i < 6; ++i) {
    const int corner = kCornerOrder[i];
    v[i] = QuadVertex{c[corner].x, c[corner].y, c[corner].z, particle_->color, kCornerUV[corner][0],
                      kCornerUV[corner][1]};
  }
  ro->UnlockVertices();
  m->SetPrimitiveCount(count + 2);
  return true;
}

void FXBulletClass::RenderSelf() {
  PreRender();
  if (meshTemplate_ || !d3dd) return;
  TRenderObject* ro = SharedRenderObject();
  ROMaterialClass* m = ro->GetMaterial(0);
  D3DXMATRIX view, camView;
  // The device's view is saved because the corners are already in view space and are drawn with
  // another matrix in its place. Without the restore at the end, whatever is drawn next would
  // inherit that matrix.
  d3dd->GetTransform(D3DTS_VIEW, &view);
  GetViewMatrix(camView);
  m->SetStageTexture(0, CurrentTexture());
  if (AddQuad(ro, camView)) {
    static const D3DXMATRIX identity;
    d3dd->SetTransform(D3DTS_WORLD, &identity);
    d3dd->SetTransform(D3DTS_VIEW, &identity);
    ro->Draw();
  }
  // Each bullet draws exactly its own two triangles.
  m->SetPrimitiveCount(0);
  m->SetStageTexture(0, nullptr);
  d3dd->SetTransform(D3DTS_VIEW, &view);
}

FXBulletClass* FireBullet(TBaseRenderUnit* templ, TBaseRenderUnit* start, const std::string& helper,
                          TBaseRenderUnit* target) {
  if (!dynamic_cast<FXBulletClass*>(templ) || !start || !target) return nullptr;
  FXConfigBulletClass* cfg = FXConfigurator().CreateBulletConfig();
  cfg->SetData(start, helper, target);
  auto* bullet = dynamic_cast<FXBulletClass*>(templ->SpawnEffect2(cfg));
  // A refused shot still exists until it is released, so the mark has to be tested as well;
  // callers then never receive a bullet that is about to vanish.
  if (!bullet || bullet->_Is(BRU_MARKEDFORRELEASE)) return nullptr;
  return bullet;
}
