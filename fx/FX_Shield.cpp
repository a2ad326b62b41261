/*
 * Turns the meeting of a beam or bullet with a ship's shield into a short animated flash.
 * CreateFromLua fills a template with the model parts, the glow's name and the intensity keys;
 * CreateCopy passes the curve and glow on to a copy, and SetFromDescStruct places that copy on the
 * ship. Placing works out the crossing line from the spawner, turns it into a matrix on the
 * shield's ellipsoid, and then adds the glow and the sounds, which need that matrix. From then on
 * Tick reads the curve at the parts' animation phase and decides whether the flash lives on.
 */
#include "fx/FX_Shield.h"

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/misc.h"
#include "fx/FX_Bullet.h"
#include "render/CMParser.h"
#include "render/RE_D3D.h"
#include "render/RE_GeometryHelpers.h"
#include "render/RE_TEngine.h"
#include "scene/RE_AnimatedObject.h"
#include "scene/RE_Ellipsoid.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Ship.h"
#include "core/LuaEval.h"

namespace {

// At most this many keys of the curve are read.
constexpr int kMaxIntensityKeys = 100;

// The point counts as having w = 1, so the matrix's translation moves it; a direction would need
// another call.
D3DXVECTOR3 Apply(const D3DXVECTOR3& p, const D3DXMATRIX& m) {
  D3DXVECTOR3 out;
  D3DXVec3TransformCoord(&out, &p, &m);
  return out;
}

}  // namespace

void FXShieldClass::Init(TBaseRenderUnit* parent) {
  FXBaseClass::Init(parent);
  SetName("FX Shield");
  _Include(BRU_FX | BRU_BLENDED | BRU_SHIELD);
  hit_ = D3DXVECTOR3(0, 0, 0);
  curve_.reset();
  intensity_ = 0;
}

// The cast comes before the store into the void pointer because the IColorInterface part may lie
// at another address than the object itself. No reference is counted here.
HRESULT FXShieldClass::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IColorInterface) {
    *out = static_cast<IColorInterface*>(this);
    return S_OK;
  }
  return FXBaseClass::QueryInterface(iid, out);
}

// The curve is shared, not duplicated: a change to the keys through one unit would show in its
// template and in the other copies.
TBaseRenderUnit* FXShieldClass::CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) {
  TBaseRenderUnit* c = FXBaseClass::CreateCopy(cls, parent);
  if (auto* s = dynamic_cast<FXShieldClass*>(c)) {
    s->curve_ = curve_;
    s->glowName_ = glowName_;
    s->glowTemplate_ = glowTemplate_;
  }
  return c;
}

void FXShieldClass::CreateFromLua(const std::string& name) {
  FXBaseClass::CreateFromLua(name);
  SetName(name);
  const std::string entry = "fx[" + LuaQuote(name) + "]";
  auto value = [&](const std::string& key) { return EvalLuaString(entry + "." + key); };
  const std::string meshKey = value("mesh");
  const std::string meshEntry = "mesh[" + LuaQuote(meshKey) + "]";
  const std::string path = EvalLuaString(meshEntry + ".path");
  const std::string model = EvalLuaString(meshEntry + ".name");
  // Any non-empty text turns looping on, so a value of "0" loops as well.
  const bool loop = !value("loopanimation").empty();
  if (CMTreeClass* tree = meshKey.empty() ? nullptr : GameModel(path + "/" + model + ".cm")) {
    AddHelpersFromCM(tree);
    // The flash's parts: "fx1", "fx2", ... while the model has them.
    for (int i = 1; tree->GetGeomobject("fx" + std::to_string(i)); ++i) {
      auto* part = TBaseRenderUnit::Create<AnimatedObjClass>(this);
      AddChild(part);
      part->IncludeAnimFlags(loop ? AO_LOOP : AO_RELEASEATEND);
      part->_Include(BRU_BLENDED);
      part->LoadFromMesh(model, "fx" + std::to_string(i), 0);
      if (IBRURenderObject* ro = part->RenderObject(0))
        if (IBRURenderStates* states = ro->GetRenderStates()) {
          // Diffuse and specular are taken from the material (source 0) instead of the vertex
          // colours, so the material intensity set in Tick can show. Afterwards the sources go
          // back to 1 and 2, the two vertex colours.
          states->AddSetState(D3DRS_COLORVERTEX, static_cast<DWORD>(-1));
          states->AddRestoreState(D3DRS_COLORVERTEX, 0);
          states->AddSetState(D3DRS_DIFFUSEMATERIALSOURCE, 0);
          states->AddRestoreState(D3DRS_DIFFUSEMATERIALSOURCE, 1);
          states->AddSetState(D3DRS_SPECULARMATERIALSOURCE, 0);
          states->AddRestoreState(D3DRS_SPECULARMATERIALSOURCE, 2);
        }
      part->StartAnimation(0);
      part->SetVisible(true);
    }
  }
  glowName_ = value("gloweffect");
  // The curve, until the first key without percents.
  for (int i = 1; i <= kMaxIntensityKeys; ++i) {
    // Keys count from 1 and are kept in the order read, without sorting; IntensityAt needs them
    // ascending. With no key at all curve_ stays null, and Tick then lets the flash go.
    const std::string key = "intensity_keys[" + std::to_string(i) + "]";
    const std::string percents = value(key + ".percents");
    if (percents.empty()) break;
    if (!curve_) curve_ = std::make_shared<ShieldIntensityCurve>();
    curve_->push_back({ads2f(percents, "LoadShieldsTable: percents: " + name),
                       ads2f(value(key + ".intensity"), "LoadShieldsTable: intensity: " + name)});
  }
}

// The result is written back to the template, so copies made later start with the glow already
// found. A failed search leaves null and is tried again at the next call.
void FXShieldClass::ResolveTemplates() {
  if (glowTemplate_ || glowName_.empty()) return;
  glowTemplate_ = FindFXTemplate(this, glowName_);
  if (auto* t = dynamic_cast<FXShieldClass*>(GetTemplate())) t->glowTemplate_ = glowTemplate_;
}

void FXShieldClass::SetFromDescStruct(const FXDescrStruct* d) {
  if (!d) return;
  // 1. The ship.
  ResolveTemplates();
  TBaseRenderUnit* ship = d->shield.ship;
  // A null ship fails this cast too, so the check covers both a missing unit and one of the wrong
  // class.
  if (!dynamic_cast<ShipClass*>(ship)) {
    ReportError("FXShieldClass.SetFromDescStruct: not pdesc.ShieldBRU.IsClassType(TShipClass): " + GetName(), "mhl");
    return;
  }
  // 2. A ship flashes at most once in its time gate.
  GameOpsClass* ops = GameOpsOf(ship);
  // A ship without game ops has no gate and the flash goes on. A closed gate marks the flash
  // before anything is placed or spawned, and the early return in Tick keeps that mark.
  if (ops && !ops->TimeGate()) {
    MarkForRelease();
    SetVisibleTree(false);
    return;
  }
  // 3. The line that crossed the shield, from the spawner.
  TBaseRenderUnit* spawner = d->shield.spawner;
  D3DXVECTOR3 start(0, 0, 0), end(0, 0, 0);
  if (auto* line = dynamic_cast<IShieldCrossing*>(spawner)) {
    line->GetCrossLine(start, end);
  } else if (auto* bullet = dynamic_cast<FXBulletClass*>(spawner)) {
    // A bullet's last step: from one second's flight back to where it is.
    D3DXVECTOR3 v;
    // A bullet at (100, 0, 0) with velocity (300, 0, 0) gives a line from (-200, 0, 0) to (100, 0,
    // 0).
    bullet->GetPosition(end);
    bullet->GetVelocity(v);
    start = end - v;
  } else if (spawner && std::string(spawner->ClassName()) == "CannonClass") {
    // The cannon does not give the line itself, its laser does. A missing engine root or laser
    // leaves null, the cast then gives null as well, and both end in the report below.
    TBaseRenderUnit* laser = EngineRoot() ? EngineRoot()->GetLaserByFromBRU(spawner) : nullptr;
    auto* beam = dynamic_cast<IShieldCrossing*>(laser);
    if (!beam) {
      ReportError("FXShieldClass.SetFromDescStruct: not TEngine.GetLaserByFromBRU(pdesc.ShieldBRUSpawner,laser)",
                  "mhl");
      return;
    }
    beam->GetCrossLine(start, end);
  } else {
    ReportError("FXShieldClass.SetFromDescStruct: Undefined type of ShieldBRUSpawner: " +
                    (spawner ? spawner->GetName() : std::string("nil")),
                "mhl");
    return;
  }
  // 4. Oriented on the ellipsoid.
  CalcMatrixFromCrossLine(ship, start, end);
  // 5. The glow's place: the flash's x axis, as long as it is.
  D3DXMATRIX t;
  // Reads back the matrix that CalcMatrixFromCrossLine has just set, so this step must follow it.
  // A first row of (0, 40, 30) has length 50 and puts the helper at (50, 0, 0).
  GetTransformMatrix(t);
  const D3DXVECTOR3 x(t._11, t._12, t._13);
  TBaseRenderUnit* helper = AddHelper("glow_helper", D3DXVECTOR3(D3DXVec3Length(&x), 0, 0));
  // 6. The glow, scaled with the ellipsoid.
  if (glowTemplate_ && EngineRoot() && helper) {
    FXDescrStruct g;
    g.glow.target = helper;
    g.glow.shield = this;
    if (TBaseRenderUnit* glow = EngineRoot()->SpawnEffect(glowTemplate_, &g)) {
      D3DXVECTOR3 s(0, 0, 0);
      if (EllipsoidShieldClass* e = ops ? ops->GetShield() : nullptr) MatrixGetScale(e->GetMatrix(), s);
      // One factor for all three axes, the length of the scale vector: scales of 3, 4 and 12 give
      // 13.
      const float k = D3DXVec3Length(&s);
      D3DXMATRIX scale;
      D3DXMatrixScaling(&scale, k, k, k);
      glow->SetTransformMatrix(scale);
    }
  }
  // 7. The sounds at the flash.
  FXDescrStruct sound;
  sound.sound.target = helper;
  SpawnSounds(this, &sound);
}

// Leaves the matrix as it was when the ship is missing, is of another class or has no shield; the
// last case is not reported.
void FXShieldClass::CalcMatrixFromCrossLine(TBaseRenderUnit* ship, const D3DXVECTOR3& start, const D3DXVECTOR3& end) {
  if (!ship) {
    ReportError("FXShieldClass.CalcMatrixFromCrossLine: _bruCrossed=nil", "mhl");
    return;
  }
  if (!dynamic_cast<ShipClass*>(ship)) {
    ReportError(std::string("FXShieldClass.CalcMatrixFromCrossLine: not _bruCrossed.IsClassType(ShipClass): ") +
                    ship->ClassName(),
                "mhl");
    return;
  }
  GameOpsClass* ops = GameOpsOf(ship);
  EllipsoidShieldClass* shield = ops ? ops->GetShield() : nullptr;
  if (!shield) return;
  shield->IntersectShield(start, end, hit_);
  // The point in the ship's frame, then in the unit sphere of the ellipsoid.
  D3DXMATRIX t, inv, ellipseInv;
  // A ship at (1000, 0, 0) without rotation, an ellipsoid scaled by (50, 20, 10) and a hit at
  // (1050, 0, 0) give (50, 0, 0) in the ship's frame and (1, 0, 0) on the unit sphere. A matrix
  // that can't be inverted is replaced by the identity, which leaves the point unchanged.
  ship->GetTransformMatrix(t);
  if (!D3DXMatrixInverse(&inv, nullptr, &t)) D3DXMatrixIdentity(&inv);
  const D3DXMATRIX& e = shield->GetMatrix();
  if (!D3DXMatrixInverse(&ellipseInv, nullptr, &e)) D3DXMatrixIdentity(&ellipseInv);
  D3DXVECTOR3 v = Apply(Apply(hit_, inv), ellipseInv);
  // A vector of almost no length has no direction to build a basis from, so the x axis stands in.
  if (D3DXVec3Length(&v) < 1e-7f) v = D3DXVECTOR3(1, 0, 0);
  D3DXMATRIX basis;
  MatrixGetBasisForDirVect(v, D3DXVECTOR3(0, 0, 1), basis);
  D3DXMATRIX m;
  // With row vectors the left matrix acts first: the flash is turned on the unit sphere, then
  // stretched with the ellipsoid. The other order would turn an already stretched shape. The
  // result is in the ship's frame, which fits FXSpawn putting the flash under the ship.
  D3DXMatrixMultiply(&m, &basis, &e);
  SetTransformMatrix(m);
}

float FXShieldClass::IntensityAt(const ShieldIntensityCurve& curve, float phase) {
  // Written as k + 1 < size because size() - 1 would wrap around on an empty curve. An empty curve
  // or a single key has no segment and gives 0.
  for (size_t k = 0; k + 1 < curve.size(); ++k) {
    const float a = curve[k].percents / 100, b = curve[k + 1].percents / 100;
    if (a <= phase && phase <= b) {
      // Two keys at the same percents: the first one's intensity.
      if (b == a) return curve[k].intensity;
      // With keys 0 % at 0, 50 % at 1 and 100 % at 0, phase 0.25 gives 0 + 0.25 × 1 / 0.5 = 0.5.
      return curve[k].intensity + (phase - a) * (curve[k + 1].intensity - curve[k].intensity) / (b - a);
    }
  }
  return 0;
}

void FXShieldClass::Tick(float ms) {
  FXBaseClass::Tick(ms);
  // Without this return the loop below could take away a mark set elsewhere, such as the one from
  // a closed time gate.
  if (_Is(BRU_MARKEDFORRELEASE)) return;
  // The flash lives while it has animated parts with a curve to follow.
  MarkForRelease();
  if (const auto* children = Children())
    for (TBaseRenderUnit* c : *children) {
      auto* part = dynamic_cast<AnimatedObjClass*>(c);
      if (!part || !part->_Is(BRU_ANIMATED) || part->_Is(BRU_MARKEDFORRELEASE)) continue;
      if (!curve_) break;
      // One live part is enough to undo the mark set before the loop. With several, intensity_
      // ends as the value of the last one.
      _Exclude(BRU_MARKEDFORRELEASE);
      intensity_ = IntensityAt(*curve_, part->GetPhase());
      part->SetMaterialIntensity(intensity_);
    }
}

void FXShieldClass::RenderSelf() {
  // Set ahead of the view test, so the device gets this world matrix even when the flash itself is
  // not drawn.
  if (d3dd) d3dd->SetTransform(D3DTS_WORLD, &WorldMatrix());
  if (!IsInView()) return;
  SetLights(2);
  PreRender();
  ClearDynamicLights();
}

// This flash has no colour to give, so the call is reported and answered with zeros.
D3DCOLORVALUE FXShieldClass::GetColor() {
  ReportError("FXShieldClass.GetColor", "mhl");
  return {};
}

uint32_t FXShieldClass::GetColorDWORD() {
  ReportError("FXShieldClass.GetColorDWORD", "mhl");
  return 0;
}

void FXShieldClass::SetColor(const D3DCOLORVALUE&) { ReportError("FXShieldClass.SetColor", "mhl"); }

void FXShieldClass::SetIntensity(float) { ReportError("FXShieldClass.SetIntensity", "mhl"); }
