#include "fx/FX_Particles.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <random>

#include "core/Errors.h"
#include "core/GameChance.h"
#include "core/Handles.h"
#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "core/misc.h"
#include "fx/FX_ColorController.h"
#include "fx/FX_Jet.h"
#include "render/CMParser.h"
#include "render/RE_Camera.h"
#include "render/RE_ObjCounter.h"
#include "render/RE_TEngine.h"
#include "render/RE_TextureMan.h"
#include "core/LuaEval.h"
#include "core/LuaArgs.h"
#include "core/RE_Pause.h"
#include "scene/RE_Attachments.h"
#include "scene/RE_Multirole.h"
#include "scene/RE_Rotator.h"

namespace {

using vlmath::kTwoPi;
// The last number of a texture sequence ("0000" to "9999").

std::minstd_rand& Random() {
  static GameGenerator<std::minstd_rand> rng(2718);
  return rng();
}
float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(Random()); }

// What the particles need of the camera: its orientation and the view and
// projection product, recomputed only when the camera's matrices change.
struct CameraView {
  D3DXMATRIX view, proj;
  D3DXMATRIX orientation, viewProj;
};

// The camera's world matrix is the inverse of its view: the view and the
// projection are the key.
const CameraView& ViewOf(const TBaseRenderUnit& unit) {
  static CameraView v;
  D3DXMATRIX view, proj;
  unit.GetViewMatrix(view);
  unit.GetProjectionMatrix(proj);
  if (view == v.view && proj == v.proj) return v;
  unit.GetCameraWorldMatrix(v.orientation);
  v.view = view;
  v.proj = proj;
  v.orientation._41 = v.orientation._42 = v.orientation._43 = 0;
  D3DXMatrixMultiply(&v.viewProj, &view, &proj);
  return v;
}

// On the inner side of the four side planes of the view (no near or far test).
bool InsideFrustum(const D3DXVECTOR3& p, const D3DXMATRIX& m) {
  const float x = p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41;
  const float y = p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42;
  const float w = p.x * m._14 + p.y * m._24 + p.z * m._34 + m._44;
  return x <= w && -x <= w && y <= w && -y <= w;
}

// The root's distance-sorted renderer, looked up once per root: a handle
// names one object for its whole life and is never given again.
SpritesRendererDRClass* FrameRenderer(TEngineClass* root) {
  static uint32_t owner = 0;
  static SpritesRendererDRClass* renderer = nullptr;
  const uint32_t handle = HandleRegistry().HandleOf(root);
  if (handle != owner || !renderer) {
    RenderOpsClass* ops = root->SpriteOps();
    renderer = ops ? ops->GetSpritesRendererDR() : nullptr;
    owner = handle;
  }
  return renderer;
}

// The world matrix of the parent with unit-length axes.
D3DXMATRIX NormalisedAxes(const D3DXMATRIX& m) {
  D3DXMATRIX r = m;
  for (int row = 0; row < 3; ++row) {
    D3DXVECTOR3 a(r.m[row][0], r.m[row][1], r.m[row][2]);
    D3DXVec3Normalize(&a, &a);
    r.m[row][0] = a.x, r.m[row][1] = a.y, r.m[row][2] = a.z;
  }
  return r;
}

}  // namespace

// ---- FXParticleClass ----

void FXParticleClass::Init(TBaseRenderUnit* parent) {
  FXBaseClass::Init(parent);
  _Include(BRU_FX | BRU_BLENDED | BRU_PARTICLE);
  DropController();
  textureName_.clear();
  frames_.reset();
  position_ = velocity_ = D3DXVECTOR3(0, 0, 0);
  friction_ = 0;
  totalLife_ = remainingLife_ = 9999999;
  startColor_ = color_ = 0x80FFFFFF;
  endColor_ = 0;
  sizeFactor_ = size_ = 1;
  spinSpeed_ = spinLow_ = spinHigh_ = 0;
  spinFade_ = copySpinFade_ = 10;
  startSize_ = endSize_ = 1;
  frame_ = 0;
  renderMode_ = kParticleNormal;
  distance_ = 0;
}

void FXParticleClass::DropController() {
  if (!controller_) return;
  FXColorController* c = controller_;
  controller_ = nullptr;
  RemoveMutualSubscriber(c);
  c->Release();
}

void FXParticleClass::Free() {
  DropController();
  // A pooled unit is freed with its pool: a body it still has goes first,
  // and its parts (the helpers' container listens one way) no longer call
  // on the freed particle when the destroy queue frees them.
  if (ChildsBRU)
    for (TBaseRenderUnit* c : *ChildsBRU)
      if (c && c->IsSubscriber(this)) c->RemoveSubscriber(this);
  DiscardChildren();
  FXBaseClass::Free();
}

TBaseRenderUnit* FXParticleClass::CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) {
  TBaseRenderUnit* c = FXBaseClass::CreateCopy(cls, parent);
  auto* p = dynamic_cast<FXParticleClass*>(c);
  if (!p) return c;
  p->textureName_ = textureName_;
  p->frames_ = frames_;
  p->frame_ = frame_;
  p->spinLow_ = spinLow_;
  p->spinHigh_ = spinHigh_;
  p->spinFade_ = spinFade_;
  p->startSize_ = startSize_;
  p->endSize_ = endSize_;
  p->renderMode_ = renderMode_;
  p->position_ = position_;
  p->velocity_ = velocity_;
  p->friction_ = friction_;
  p->totalLife_ = totalLife_;
  p->remainingLife_ = remainingLife_;
  p->sizeFactor_ = sizeFactor_;
  p->size_ = size_;
  p->startColor_ = startColor_;
  p->color_ = color_;
  p->endColor_ = endColor_;
  // A random spin axis, speed and start angle; particles without a spin
  // range keep a speed of 0 and never turn.
  D3DXMATRIX turn;
  // Drawn one at a time, the roll first (as the spins have always been drawn): the order of a
  // call's arguments is the compiler's to choose.
  const float roll = Uniform(0, kTwoPi), pitch = Uniform(0, kTwoPi), yaw = Uniform(0, kTwoPi);
  D3DXMatrixRotationYawPitchRoll(&turn, yaw, pitch, roll);
  D3DXVECTOR4 axis;
  const D3DXVECTOR3 z(0, 0, 1);
  D3DXVec3Transform(&axis, &z, &turn);
  p->spinAxis_ = D3DXVECTOR3(axis.x, axis.y, axis.z);
  p->spinSpeed_ = spinHigh_ > spinLow_ ? Uniform(spinLow_, spinHigh_) : spinLow_;
  p->startAngle_ = Uniform(0, kTwoPi);
  p->copySpinFade_ = spinFade_;
  if (controller_) {
    p->controller_ = controller_->CloneFor(p);
    if (!p->controller_)
      ReportError("FXParticleClass.CreateCopy: fColorController.QueryInterface(IID_IColorController,fCC) <> S_OK",
                  "mhl");
  }
  return p;
}

void FXParticleClass::CreateFromLua(const std::string& name) {
  FXBaseClass::CreateFromLua(name);
  const std::string entry = "fx[" + LuaQuote(name) + "]";
  // An absent texture is no request: a missing name is not a missing file.
  textureName_ = EvalLuaString(entry + ".texture");
  if (!textureName_.empty()) SetTexture(textureName_);
  const std::string sequence = EvalLuaString(entry + ".textures");
  if (!sequence.empty()) LoadSequence(sequence);
  const std::string start = EvalLuaString(entry + ".StartSize");
  startSize_ = start.empty() ? 1.0f : ads2f(start, "FXParticleClass.CreateFromLua: StartSize: " + name);
  const std::string controller = EvalLuaString(entry + ".ColorController");
  if (!controller.empty()) {
    if (controller != "CameraDist") {
      ReportError("FXParticleClass.CreateFromLua: unknown fx[\"" + name + "\"].ColorController: " + controller, "mhl");
      return;
    }
    const std::string factor = EvalLuaString(entry + ".CameraDistFactor");
    if (factor.empty()) {
      ReportError("FXParticleClass.CreateFromLua: fx[\"" + name + "\"].CameraDistFactor must be declared", "mhl");
      return;
    }
    DropController();
    controller_ = new FXCameraDistColorController(this, ads2f(factor, "FXParticleClass.CreateFromLua: CameraDistFactor: " + name));
  }
  const std::string end = EvalLuaString(entry + ".EndSize");
  endSize_ = end.empty() ? 1.0f : ads2f(end, "FXParticleClass.CreateFromLua: EndSize: " + name);
  const std::string body = EvalLuaString(entry + ".mesh");
  if (!body.empty()) LoadBody(body);
}

void FXParticleClass::LoadBody(const std::string& mesh) {
  // A solid particle, turned by its rotator about its own axis.
  _Include(BRU_OPAQUE);
  _Exclude(BRU_BLENDED);
  if (RotatorClass* r = RotatorOf(this)) r->SetMode(ROT_AXIS);
  const std::string entry = "mesh[" + LuaQuote(mesh) + "]";
  CMTreeClass* tree = GameModel(EvalLuaString(entry + ".path") + "/" + EvalLuaString(entry + ".name") + ".cm");
  if (!tree) return;
  AddHelpersFromCM(tree);
  const std::vector<GeomObjStruct>& objects = tree->GeomObjects();
  if (objects.empty()) return;
  const auto last = static_cast<float>(objects.size() - 1);
  const auto pick = static_cast<size_t>(std::lround(Uniform(0, 1) * last));
  MultiroleBRUClass* part = AddMultiroleFromCM(objects[pick].name, this, tree, nullptr, 0);
  AddChild(part);
  part->SetVisible(true);
  part->SetAmbientColor(tree->GetSceneColor());
}

void FXParticleClass::LoadSequence(const std::string& first) {
  frames_ = LoadTextureSequence(*this, first, "FXParticleClass");
}

void FXParticleClass::SetFromDescStruct(const FXDescrStruct* d) {
  if (d) SetPosition(d->particle.position);
}

void FXParticleClass::SetPosition(const D3DXVECTOR3& v) {
  TBaseRenderUnit::SetPosition(v);
  position_ = v;
}

bool FXParticleClass::DiscardBRU() {
  --LiveBRUCount();
  if (ObjCounterNodes()) ObjCounterNodes()->Remove(this);
  DropController();
  // The unit stays for the next Init: a body and its rotator go now, so a
  // plain particle taken later carries neither.
  DiscardChildren();
  ReleaseRotator();
  if (BRUTickMan()) BRUTickMan()->Unregister(0);
  if (ManagedObjectClass* slot = PoolSlot()) {
    SetManagedObject(nullptr);
    slot->Release();
  }
  return false;
}

void FXParticleClass::Tick(float ms) {
  if (GamePaused() || _Is(BRU_LAMPPARTICLE)) return;
  const float dt = ms * 0.001f;
  remainingLife_ -= dt;
  if (!(remainingLife_ > 0)) {
    MarkForRelease();
    color_ = 0;
    return;
  }
  const float f = LifeFraction(totalLife_, remainingLife_);
  // 1. Colour.
  if (controller_) controller_->Update();
  else if (startColor_ != endColor_) color_ = LerpColor(startColor_, endColor_, 1 - f);
  else color_ = ScaleColorRGB(startColor_, EndAlpha() * f);
  // 2. An animated texture fades in over its frames.
  if (frames_ && !frames_->empty()) {
    color_ = ScaleColorRGB(startColor_, 1 - f);
    const auto last = static_cast<float>(frames_->size() - 1);
    frame_ = static_cast<int32_t>(std::lround((1 - f) * last));
    SetTextureNode((*frames_)[static_cast<size_t>(frame_)]);
  }
  // 3. The spin slows down by its fade; the rotator turns the particle.
  if (spinSpeed_ != 0) {
    RotatorClass* r = RotatorOf(this);
    if (r) r->SetMode(ROT_AXIS)->SetAxis(spinAxis_.x, spinAxis_.y, spinAxis_.z);
    spinSpeed_ *= 1 - dt * copySpinFade_ * 0.01f;
    if (r) r->SetSpeedAxis(spinSpeed_);
  }
  // 4. Size.
  if (startSize_ != endSize_) size_ = (startSize_ + (1 - f) * (endSize_ - startSize_)) * sizeFactor_;
  // 5. Friction, then the step.
  if (friction_ != 0) velocity_ -= velocity_ * (dt * friction_ * 0.01f);
  position_ += velocity_ * dt;
  // The unit's own tick advances its rotator, when it has one.
  TBaseRenderUnit::Tick(ms);
}

bool FXParticleClass::IsVisibleColor() const {
  if (renderMode_ == kParticleAlpha) return (color_ >> 24) != 0;
  return (color_ & 0x00FFFFFF) != 0;
}

void FXParticleClass::RenderInList(uint16_t layer, uint16_t pass) {
  if (_Is(BRU_MARKEDFORRELEASE) || GetLayer() != layer || !IsVisibleColor()) return;
  // A body is drawn in the passes of its parts; the sprite in the blended one.
  const bool body = HasBody();
  const bool sprite = !IsSkippedInPass(pass);
  if (!sprite && !body) return;
  TEngineClass* root = EngineRoot();
  if (!root || GetRoot() != root) return;
  // Placed at its position under the parent's world matrix with unit axes;
  // the particles of one parent share that matrix.
  static struct {
    D3DXMATRIX world, axes;
  } shared;
  static const D3DXMATRIX identity;
  const D3DXMATRIX& parentWorld = Parent() ? Parent()->WorldMatrix() : identity;
  if (!(parentWorld == shared.world)) {
    shared.world = parentWorld;
    shared.axes = NormalisedAxes(parentWorld);
  }
  const D3DXMATRIX& m = shared.axes;
  const D3DXVECTOR3& p = position_;
  if (body) {
    // The whole transform: the rotator turns the particle and its body.
    TBaseRenderUnit::SetPosition(p);
    TBaseRenderUnit::SmartTransform(&m);
    for (TBaseRenderUnit* c : *Children())
      if (c) c->RenderInList(layer, pass);
    if (!sprite) return;
  } else {
    SetWorldPosition(D3DXVECTOR3(p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41,
                                 p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
                                 p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43));
  }
  const D3DXVECTOR3 at = GetPosition();
  if (GetCamera()) {
    const CameraView& view = ViewOf(*this);
    if (!InsideFrustum(at, view.viewProj)) return;
    billboard_ = view.orientation;
  }
  billboard_._41 = at.x, billboard_._42 = at.y, billboard_._43 = at.z;
  if (SpritesRendererDRClass* dr = FrameRenderer(root)) dr->AddClient(this);
}

// ---- Pools ----

BRUUnitsManClass::BRUUnitsManClass(TBRUClass cls, int32_t capacity, const std::string& name, int32_t growStep)
    : cls_(cls) {
  Create(capacity, name, growStep);
}

// A slot's unit is made when the slot is first handed out: most of the pool is never used.
bool BRUUnitsManClass::Initiate(ManagedObjectClass*) { return true; }

TBaseRenderUnit* BRUUnitsManClass::UnitOf(ManagedObjectClass* obj) {
  if (auto* unit = obj->DataObject<TBaseRenderUnit>()) return unit;
  TBaseRenderUnit* unit = cls_(nullptr);
  unit->SetManagedObject(obj);
  obj->SetData(static_cast<void*>(unit));
  return unit;
}

bool BRUUnitsManClass::DeInitiate(ManagedObjectClass* obj) {
  if (auto* unit = obj->DataObject<TBaseRenderUnit>()) {
    unit->Free();
    obj->DeleteStructData();
  }
  return true;
}

BRUManClass::BRUManClass() {
  AddPool(&FXParticleClass::NewUnit, 2000, "BRUMan.particles", 500);
  AddPool(&FXJetClass::NewUnit, 200, "BRUMan.jets", 200);
}

BRUManClass::~BRUManClass() {
  for (BRUUnitsManClass* p : pools_) p->Free();
}

void BRUManClass::AddPool(TBRUClass cls, int32_t capacity, const std::string& name, int32_t growStep) {
  pools_.push_back(new BRUUnitsManClass(cls, capacity, name, growStep));
}

BRUUnitsManClass* BRUManClass::PoolOf(TBRUClass cls) const {
  for (BRUUnitsManClass* p : pools_)
    if (p->UnitClass() == cls) return p;
  return nullptr;
}

TBaseRenderUnit* BRUManClass::CreateUnit(TBRUClass cls, TBaseRenderUnit* parent) {
  BRUUnitsManClass* pool = PoolOf(cls);
  ManagedObjectClass* slot = pool ? pool->GetFreeObject() : nullptr;
  if (!slot) return cls(parent);
  TBaseRenderUnit* unit = pool->UnitOf(slot);
  unit->Init(parent);
  unit->SetManagedObject(slot);
  return unit;
}

BRUManClass*& BRUMan() {
  static BRUManClass* m = nullptr;
  return m;
}

BRUManClass* CreateBRUMan() {
  if (!BRUMan()) BRUMan() = new BRUManClass();
  BRUMakers().unitFromPool = [](TBRUClass cls, TBaseRenderUnit* parent) {
    return BRUMan() ? BRUMan()->CreateUnit(cls, parent) : cls(parent);
  };
  BRUMakers().fxTemplates = [] { return &FXTemplates(); };
  return BRUMan();
}

void FreeBRUMan() {
  delete BRUMan();
  BRUMan() = nullptr;
}

// ---- StructManagerClass ----

StructManagerClass::StructManagerClass(const std::string& name, int32_t blockSize, int32_t capacity, int32_t growStep)
    : blockSize_(blockSize) {
  Create(capacity, name, growStep);
}

bool StructManagerClass::DeInitiate(ManagedObjectClass* obj) {
  if (obj->GetData()) obj->DeleteStructData();
  return true;
}

StructManagerClass& ParticleStructs() {
  static auto* m = new StructManagerClass("m4_PS", 84, 2000, 1000);
  return *m;
}

StructManagerClass& JetParticleStructs() {
  static auto* m = new StructManagerClass("m4_JPS", 76, 2000, 1000);
  return *m;
}

// ---- Particle templates ----

FXParticleClass* LoadParticleTemplate(const std::string& key, int32_t renderMode) {
  TBaseRenderUnit* unit = BRUMan() ? BRUMan()->CreateUnit(&FXParticleClass::NewUnit, nullptr)
                                   : FXParticleClass::NewUnit(nullptr);
  auto* p = static_cast<FXParticleClass*>(unit);
  p->SetRenderMode(renderMode);
  p->CreateFromLua(EvalLuaString("fx[" + LuaQuote(key) + "].id"));
  RegisterFXTemplate(p);
  return p;
}
