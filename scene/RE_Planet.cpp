/*
 * Draws planets and their atmosphere layers in a shrunken copy of the world: positions, eye and
 * suns are divided by one divisor, so distant bodies fit between near and far planes of their own.
 * Build reads the game object and the script's space model, gives the planet its body and adds the
 * layers as child units of the same class. A unit's AtmosphereClass sets up the render objects,
 * holds the spin and, for a halo, bends the vertices just for the draw. Tick advances the spin;
 * RenderSelf checks visibility, sets the scaled camera and lights, draws, and puts the view back.
 */
#include "scene/RE_Planet.h"

#include <algorithm>
#include <cmath>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "core/RE_Pause.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "core/GameObjects.h"
#include "render/RE_Camera.h"
#include "render/CMParser.h"
#include "render/CM_Chunks.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_Fog.h"
#include "render/RE_RenderObject.h"
#include "render/RE_RenderStates.h"
#include "render/RE_TEngine.h"
#include "scene/RE_Environment.h"
#include "scene/RE_Stars.h"
#include "core/LuaEval.h"

namespace {

using vlmath::kTwoPi;
// Measured in scaled units: with the divisor of 1000 the far plane lies 40,000,000 world units
// away.
constexpr float kPlanetNear = 2.0f, kPlanetFar = 40000.0f;
// The visibility test uses this fixed reference screen, whatever the size of the real viewport.
constexpr float kScreenW = 1024.0f, kScreenH = 768.0f;
// Level options of the atmosphere objects: bodies and layers, halos.
constexpr uint64_t kLodOptions = 128, kHaloLodOptions = 768;
// Render-state flag words of the three kinds (set; nothing restored).
constexpr uint64_t kBodyStates = 0x10015, kRingStates = 0x10029, kLayerStates = 0x10025;

D3DXVECTOR3 Translation(const D3DXMATRIX& m) { return D3DXVECTOR3(m._41, m._42, m._43); }
// Measures the first axis alone, so it stands for the whole scale only when the scale is uniform.
float AxisLength(const D3DXMATRIX& m) { return std::sqrt(m._11 * m._11 + m._12 * m._12 + m._13 * m._13); }

// The text of a parameter of the game object "obj.<name>"; empty when missing.
std::string GameObjectParam(const std::string& object, const std::string& param) {
  IGameObjectNode* o = FindGameObject("obj." + object);
  IGameObjectNode* p = o ? o->Find(param) : nullptr;
  return p ? p->stringValue() : std::string();
}

// Vertex positions of a render object's chunk, with their stride (position first, then normal).
struct VertexAccess {
  uint8_t* data = nullptr;
  UINT stride = 0, count = 0;
  D3DXVECTOR3& Position(UINT i) { return *reinterpret_cast<D3DXVECTOR3*>(data + size_t(i) * stride); }
  // Twelve bytes skip the three position floats; LockVertices makes sure the format has a normal.
  D3DXVECTOR3& Normal(UINT i) { return *reinterpret_cast<D3DXVECTOR3*>(data + size_t(i) * stride + 12); }
};
// False means nothing is locked: no buffer, no normals, or a failed lock. After true,
// UnlockVertices must follow.
bool LockVertices(TRenderObject* ro, VertexAccess& out, DWORD flags) {
  IVertexBuffer* vb = nullptr;
  ro->GetVertexBuffer(vb);
  if (!vb || (vb->GetFVF() & D3DFVF_NORMAL) == 0) return false;
  void* data = nullptr;
  if (vb->Lock(data, 0, vb->GetVertCount(), flags) != D3D_OK || !data) return false;
  out = {static_cast<uint8_t*>(data), vb->GetStride(), vb->GetVertCount()};
  return true;
}
void UnlockVertices(TRenderObject* ro) {
  IVertexBuffer* vb = nullptr;
  ro->GetVertexBuffer(vb);
  vb->Unlock();
}

}  // namespace

// ---- atmosphere ----

AtmosphereClass::AtmosphereClass(PlanetClass* unit, CMTreeClass* tree, const std::string& objectName, int32_t kind,
                                 const float emissive[4], const std::string& luaPrefix)
    : kind_(kind), unit_(unit) {
  // 2. The levels of the object become the unit's render objects.
  levels_ = tree->CreateLODs(objectName, kind == kHalo ? kHaloLodOptions : kLodOptions);
  // An object without levels is drawn as a single level 0.
  if (levels_.empty())
    if (TRenderObject* ro = tree->CreateRO(objectName, 0, 0)) levels_.push_back({objectName, 0, ro});
  // The ring test ignores case and matters only for layers and halos; a body gets its own states
  // in either case.
  const bool ring = UpperCase(objectName).find("RING_") != std::string::npos;
  D3DXVECTOR3 center;
  unit->GetPosition(center);
  for (const LodStruct& level : levels_) {
    TRenderObject* ro = level.ro;
    if (!ro) continue;
    if (ro->MaterialCount() > 0)
      if (D3DMATERIAL9* m = ro->GetMaterial(0)->GetD3DMaterialPtr()) m->Emissive = {emissive[0], emissive[1], emissive[2], emissive[3]};
    IRenderStatesInterface* rs = nullptr;
    ro->GetRenderStates(rs);
    if (rs) {
      rs->ClearUnnamed();
      if (kind == kBody) {
        rs->AddSetState(D3DRS_SPECULARMATERIALSOURCE, 0, "");
        rs->AddRestoreState(D3DRS_SPECULARMATERIALSOURCE, 2, "");
        rs->AddStatesFromFlags(kBodyStates, 0);
      } else {
        if (kind == kHalo) {
          // A halo is drawn from both sides; afterwards culling returns to counter-clockwise, the
          // Direct3D default.
          rs->AddSetState(D3DRS_CULLMODE, D3DCULL_NONE, "");
          rs->AddRestoreState(D3DRS_CULLMODE, D3DCULL_CCW, "");
        }
        rs->AddStatesFromFlags(ring ? kRingStates : kLayerStates, 0);
      }
    }
    unit->AddRenderObject(ro);
    // Layers are lit from their centre outwards; a halo's vertex positions
    // go to the engine log as well (once, as it is built).
    if (kind != kBody) {
      VertexAccess v;
      if (LockVertices(ro, v, 0)) {
        for (UINT i = 0; i < v.count; ++i) {
          // Position minus centre, made unit length, replaces the normal stored in the model.
          D3DXVECTOR3 n = v.Position(i) - center;
          D3DXVec3Normalize(&v.Normal(i), &n);
          if (kind == kHalo) WriteEngineLog(VectorToStr(v.Position(i)));
        }
        UnlockVertices(ro);
      }
    }
  }
  // 3.
  unit->CalcBoundingSphere(nullptr, nullptr, nullptr);
  // 4. Phase and turn rate.
  const std::string phase = EvalLuaString(luaPrefix + ".phase");
  // Missing text means phase 0, and likewise a turn rate of 0, so the object stands still. The
  // phase is an angle in radians.
  phase_ = phase.empty() ? 0.0f : ads2f(phase, "atm.SetPhase" + unit->GetName());
  const std::string rps = EvalLuaString(luaPrefix + ".rps");
  turnRate_ = rps.empty() ? 0.0f : ads2f(rps, "atm.SetRPS" + unit->GetName());
  D3DXMatrixRotationX(&spin_, phase_);
  // 5.
  if (kind == kHalo) unit->_Include(BRU_ATMOSPHERE);
}

void AtmosphereClass::Rotate(float ms) {
  phase_ += turnRate_ * ms * kTwoPi * 0.001f;
  if (phase_ > kTwoPi) phase_ -= kTwoPi;
  if (phase_ < 0) phase_ += kTwoPi;
  D3DXMatrixRotationX(&spin_, phase_);
}

// For a halo this rewrites the vertex buffer, so the caller must draw and then call
// RestoreVertices. If the buffer cannot be locked, the object is returned with its vertices
// unbent.
TRenderObject* AtmosphereClass::Select(const D3DXVECTOR3& scaledEye, const D3DXVECTOR3& scaledCenter, float) {
  if (levels_.empty()) return nullptr;
  // The most detailed level stands for every size until levels are chosen by size.
  TRenderObject* ro = levels_.front().ro;
  if (kind_ != kHalo || !ro) return ro;
  // A halo turns its rim towards the camera: each vertex rotates about the
  // axis v x (0, 0, -1) by the angle under which the body is seen.
  const D3DXVECTOR3 d = scaledCenter - scaledEye;
  const float distance = D3DXVec3Length(&d);
  const float s = AxisLength(unit_->WorldMatrix());
  // A ratio of 0.5 gives 60 degrees, and the angle nears 90 as the camera moves away. The clamp
  // keeps acos defined when the distance is shorter than the axis; the angle is then 0.
  const float theta = std::acos(std::clamp(distance > 0 ? s / distance : 1.0f, -1.0f, 1.0f));
  VertexAccess v;
  if (!LockVertices(ro, v, 0)) return ro;
  // The untouched positions are copied once, at the first successful lock. Later calls bend this
  // copy and not the buffer, so the rotation does not add up from frame to frame.
  if (haloSource_.empty())
    for (UINT i = 0; i < v.count; ++i) haloSource_.push_back(v.Position(i));
  const D3DXVECTOR3 back(0, 0, -1);
  for (UINT i = 0; i < v.count && i < haloSource_.size(); ++i) {
    const D3DXVECTOR3& p = haloSource_[i];
    D3DXVECTOR3 axis;
    D3DXVec3Cross(&axis, &p, &back);
    D3DXVECTOR3 q = p;
    // A vertex on the z axis gives a zero cross product, which is no axis to rotate about, so it
    // stays in place. Otherwise the turn goes towards (0, 0, -1): vertex (1, 0, 0) at 60 degrees
    // becomes about (0.5, 0, -0.87).
    if (D3DXVec3Length(&axis) > 1e-6f) {
      D3DXMATRIX r;
      D3DXMatrixRotationAxis(&r, &axis, theta);
      D3DXVec3TransformCoord(&q, &p, &r);
    }
    v.Position(i) = q;
    D3DXVec3Normalize(&v.Normal(i), &q);
  }
  UnlockVertices(ro);
  return ro;
}

// Undoes the bending done by Select. Without a stored copy nothing was bent, so there is nothing
// to put back.
void AtmosphereClass::RestoreVertices(TRenderObject* ro) {
  if (kind_ != kHalo || !ro || haloSource_.empty()) return;
  VertexAccess v;
  if (!LockVertices(ro, v, 0)) return;
  for (UINT i = 0; i < v.count && i < haloSource_.size(); ++i) {
    v.Position(i) = haloSource_[i];
    D3DXVec3Normalize(&v.Normal(i), &haloSource_[i]);
  }
  UnlockVertices(ro);
}

// ---- planet ----

void PlanetClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  _Include(BRU_PLANET);
  _Include2(BRUO_TRANSFORMSPHERES | BRUO_ENVAMBIENT);
  tree_ = nullptr;
  // One unit of the scaled space stands for 1000 world units; eye, matrices, radii and sun
  // positions must be divided by this same value.
  divisor_ = 1000.0f;
  GetMainBSphere();
}

void PlanetClass::Free() {
  // The atmosphere holds plain pointers to this unit and its render objects, so it goes before the
  // base class frees the unit.
  atmosphere_.reset();
  TBaseRenderUnit::Free();
}

// Returns false at the first thing missing and leaves what was set until then. The environment
// tree must not be null. The order matters: the base matrix and the model must be in place before
// the body is made, because its constructor reads both the unit's position and the tree.
bool PlanetClass::Build(CMTreeClass* environmentTree, const std::string& name, IEnvironment* environment) {
  // 1.
  TEnvironmentSet* set = RE_GetEnvironmentSet();
  if (!set) {
    ReportError("PlanetClass.Build: RE_GetEnvironmentSet(pEnvSet)", "mhl");
    return false;
  }
  // 2-3. The game object names the placing object and the space model.
  _Include(BRU_OPAQUE);
  maxName_ = GameObjectParam(name, "max_name");
  const std::string sm = GameObjectParam(name, "spacemodel");
  const GeomObjStruct* place = environmentTree->GetGeomobject(maxName_);
  if (!place) {
    ReportError("PlanetClass.Build: not _cmtree.GetGeomobject(_objName,pgeomobj), " + maxName_, "mhl");
    return false;
  }
  // 4.
  SetName("Planet_" + GetHexID());
  SetBaseMatrix(place->matrix);
  SetSortValue(0.2f);
  gameObjectName_ = name;
  // 5. The space model's mesh entry.
  const std::string mesh = EvalLuaString("spacemodel." + sm + ".mesh");
  const std::string modelName = EvalLuaString("mesh[" + LuaQuote(mesh) + "].name");
  const std::string path = EvalLuaString("mesh[" + LuaQuote(mesh) + "].path");
  // 6. Fog.
  IEngineObject* fog = nullptr;
  if (GetFog(fog))
    if (auto* f = dynamic_cast<IFogOperationsInterface*>(fog)) f->FogLoadFromLua(environment->GetSkyLuaMeshName(), "GlobalFog");
  // 7.
  tree_ = GameModel(path + "/" + modelName + ".cm");
  if (!tree_) return false;  // reported by the model cache
  // 8. The body.
  const std::string base = EvalLuaString("spacemodel." + sm + ".base_geomobject");
  if (base.empty()) {
    ReportError("PlanetClass.Build: no base object for: " + modelName, "mhl");
    return false;
  }
  atmosphere_ = std::make_unique<AtmosphereClass>(this, tree_, base, AtmosphereClass::kBody, set->emissiveColor,
                                                  "spacemodel." + sm);
  // Set after the body is made, since that constructor runs CalcBoundingSphere and the sphere
  // would otherwise be filled too early.
  BRUSphereStruct* main = GetMainBSphere();
  main->center = Translation(place->matrix);
  main->radius = GetRadiusF();
  // 9. The layers; an entry naming no object is skipped.
  const int32_t n = ads2i(ScriptLength("spacemodel." + sm + ".atmosphere"), "err0x7823473");
  for (int32_t i = 1; i <= n; ++i)
    if (PlanetClass* layer = BuildAtmosphere(sm, i)) AddChild(layer);
  return true;
}

// A layer is a PlanetClass with its own atmosphere object but the parent's model, so it turns and
// draws by the same code as the body. Null means the entry names no object or the environment set
// is missing; the caller then adds no child.
PlanetClass* PlanetClass::BuildAtmosphere(const std::string& sm, int32_t i) {
  const std::string prefix = "spacemodel." + sm + ".atmosphere[" + std::to_string(i) + "]";
  const std::string object = EvalLuaString(prefix + ".geomobject");
  if (object.empty()) return nullptr;
  TEnvironmentSet* set = RE_GetEnvironmentSet();
  if (!set) {
    ReportError("PlanetClass.Build: RE_GetEnvironmentSet(pEnvSet)", "mhl");
    return nullptr;
  }
  auto* layer = TBaseRenderUnit::Create<PlanetClass>(this);
  layer->_Include(BRU_BLENDED);
  layer->_Include2(BRUO_ATMOSPHERE);
  layer->SetName(GetName() + "_" + "_" + layer->GetHexID());
  layer->SetBaseMatrix(D3DXMATRIX());
  layer->tree_ = tree_;
  // Whatever text stands in this field makes the layer a halo; its content is not looked at
  // further.
  const int32_t kind = EvalLuaString(prefix + ".oreol").empty() ? AtmosphereClass::kLayer : AtmosphereClass::kHalo;
  layer->atmosphere_ = std::make_unique<AtmosphereClass>(layer, tree_, object, kind, set->emissiveColor, prefix);
  return layer;
}

void PlanetClass::Tick(float ms) {
  // The spin stands still during a pause; without a pause object time simply runs.
  if (atmosphere_ && !(RenderPause() && RenderPause()->IsPaused())) atmosphere_->Rotate(ms);
}

void PlanetClass::ScaleMatrix(D3DXMATRIX& out, const D3DXMATRIX& m) const {
  const float k = 1.0f / divisor_;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.m[r][c] = m.m[r][c] * k;
  // The loop shrank this element too. Left at 1/1000, it would cancel the scaling in the division
  // by w; with 1, a centre at 500,000 lands at 500.
  out._44 = 1.0f;
}

void PlanetClass::GetScaledEye(D3DXVECTOR3& out, const IRenderCamera* camera) const {
  camera->GetPosition(out);
  out /= divisor_;
}

void PlanetClass::SmartTransform(const D3DXMATRIX* parentWorld) {
  D3DXMATRIX transform;
  GetTransformMatrix(transform);
  // The base keeps the world matrix; this unit fills it the planet's way.
  TBaseRenderUnit::SmartTransform(parentWorld);
  // Both calls come after the base transform because they work from the world matrix it has just
  // set.
  if (_Is(BRU_ATMOSPHERE)) CalcBillboardMatrix();
  CalcBoundingSphere(nullptr, nullptr, nullptr);
}

void PlanetClass::CalcBoundingSphere(D3DXVECTOR3* center, D3DXVECTOR3* worldCenter, float* radius) {
  TBaseRenderUnit::CalcBoundingSphere(center, worldCenter, radius);
  const int32_t n = RenderObjectCount();
  if (n == 0 || !RenderObject(n - 1)) return;
  D3DXVECTOR3 lo, hi;
  RenderObject(n - 1)->GetBoundingBox(lo, hi);
  D3DXMATRIX parentTransform, transform, both;
  GetTransformMatrix(transform);
  if (PParent) PParent->GetTransformMatrix(parentTransform);
  D3DXMatrixMultiply(&both, &parentTransform, &transform);
  planetRadius_ = (hi.x - lo.x) * AxisLength(both) * 0.25f * std::sqrt(3.0f);
  BRUSphereStruct* main = GetMainBSphere();
  main->worldRadius = planetRadius_ * 1.5f;
  GetPosition(main->worldCenter);
  if (center) *center = main->center;
  if (worldCenter) *worldCenter = main->worldCenter;
  if (radius) *radius = planetRadius_;
}

BRUSphereStruct* PlanetClass::GetMainBSphere() { return TBaseRenderUnit::GetMainBSphere(); }

// Besides the answer it leaves the screen position and screenDepth_ behind for the unit. When no
// camera or no matrices can be had, the unit counts as visible, so it is not dropped for lack of
// data.
bool PlanetClass::IsInView() {
  BRUSphereStruct* main = GetMainBSphere();
  if (!main) return true;
  const float r = main->worldRadius;
  // The camera of the viewport being drawn comes first; the unit's own is the fallback.
  IRenderCamera* camera = EngineRoot() ? EngineRoot()->Viewports().GetCurrentCamera() : nullptr;
  if (!camera) camera = GetCamera();
  if (!camera) return true;
  // 2. The camera seen from the scaled eye, with the planets' planes.
  D3DXVECTOR3 eye, dir;
  GetScaledEye(eye, camera);
  camera->GetDirection(dir);
  D3DXMATRIX view, proj, cameraWorld;
  if (!camera->CalcViewProjMatrices(view, proj, cameraWorld, &eye, dir)) return true;
  // 3-4. The centre on the reference screen.
  D3DXMATRIX c, cv, cvp;
  ScaleMatrix(c, WorldMatrix());
  D3DXMatrixMultiply(&cv, &c, &view);
  D3DXMatrixMultiply(&cvp, &cv, &proj);
  // The fourth row of the product is the unit's origin in clip space, since vectors are rows here;
  // dividing by w gives -1 to 1 across the screen.
  const float x = cvp._41, y = cvp._42, w = cvp._44;
  // A centre on the eye's plane has no screen point: it stays in the middle.
  screen_ = w != 0.0f ? D3DXVECTOR3((x / w + 1) * kScreenW * 0.5f, (1 - y / w) * kScreenH * 0.5f, 0)
                      : D3DXVECTOR3(kScreenW * 0.5f, kScreenH * 0.5f, 0);
  // First just the side of the eye: 1 in front, -1 behind, 0 on its plane. It is replaced below by
  // 9999 inside the sphere, by the computed half width, or by -1 when the disc misses the screen.
  screenDepth_ = w > 0 ? 1.0f : w < 0 ? -1.0f : 0.0f;
  // 5. Inside the sphere.
  const D3DXVECTOR3 toCenter = Translation(c) - eye;
  // The sphere is taken at twice its scaled radius: a world radius of 500,000 gives h = 1000, and
  // an eye nearer than that counts as inside, so the projection test is skipped.
  const float d = D3DXVec3Length(&toCenter), h = r / divisor_ * 2;
  if (d < h) {
    screenDepth_ = 9999;
    return true;
  }
  // 6.
  if (w <= 0) return false;
  // 7. The disc's half sizes.
  const float n = -proj._43 / proj._33;
  const float hx = (n * h / d) / (-n / proj._11) * kScreenW;
  const float hy = (n * h / d) / (n / proj._22) * kScreenH;
  screenDepth_ = hx;
  // 8. The disc overlaps the screen (its right edge is X + Width).
  if (!(screen_.x < -hx) && screen_.x < kScreenW + hx && !(screen_.y < -hy) && screen_.y < kScreenH + hy) return true;
  screenDepth_ = -1;
  return false;
}

void PlanetClass::RenderSelf() {
  if (!d3dd) return;
  IRenderCamera* camera = GetCamera();
  if (!camera) return;
  // 1-2.
  D3DXMATRIX savedView;
  // ApplyTransforms below sets a view for the scaled eye, so the current one is kept for the end.
  // The visibility check returns before that change.
  d3dd->GetTransform(D3DTS_VIEW, &savedView);
  PreRender();
  // 3-4.
  const D3DXMATRIX& world = _Is(BRU_BILLBOARD | BRU_ATMOSPHERE) ? BillboardMatrix() : WorldMatrix();
  D3DXMATRIX s;
  ScaleMatrix(s, world);
  // 5.
  if (!IsInView()) return;
  // 6-7.
  D3DXVECTOR3 eye, dir;
  GetScaledEye(eye, camera);
  camera->GetDirection(dir);
  camera->ApplyTransforms(false, &eye, &dir, kPlanetNear, kPlanetFar);
  SetLights(2);
  // 8.
  if (atmosphere_) {
    const D3DXVECTOR3 c = Translation(s);
    D3DXMATRIX proj;
    camera->GetProjMatrix(proj);
    const float v = ScaleForDistance(c, eye, planetRadius_ / divisor_, proj._11) * 100.0f;
    D3DXMATRIX spun;
    // Spin first, then the scaled world matrix: the object turns about its own x axis before it is
    // placed. The reverse order would swing it around the scene's origin.
    D3DXMatrixMultiply(&spun, &atmosphere_->GetSpinMatrix(), &s);
    d3dd->SetTransform(D3DTS_WORLD, &spun);
    if (TRenderObject* ro = atmosphere_->Select(eye, c, v)) {
      // The draw must stand between Select and RestoreVertices, because a halo's buffer holds the
      // bent vertices only in that span.
      ro->Draw();
      EngineRoot()->IncDrawnCount();
      atmosphere_->RestoreVertices(ro);
    }
  }
  // 9.
  ClearDynamicLights();
  d3dd->SetTransform(D3DTS_VIEW, &savedView);
}

void PlanetClass::SetLights(uint64_t kindMask) {
  // The parent's lights are added first and this unit's own follow; the flag does not replace
  // them.
  if (_Is2(BRUO_PARENTLIGHTS) && PParent) PParent->SetLights(kindMask);
  if (!EngineRoot()) return;
  auto& lights = EngineRoot()->Viewports().GetLightManager();
  // Bit 2 of the mask asks for the suns; without it no light is added here.
  if (kindMask & 2)
    if (TEnvironmentSet* set = RE_GetEnvironmentSet(); set && set->suns)
      for (TSunsClass* sun : *set->suns) {
        D3DXVECTOR3 p;
        sun->GetTransformPosition(p);
        // The suns move into the same scaled space as the planet and the eye; at full scale the
        // light would fall from a wrong direction.
        p /= divisor_;
        const float* c = sun->Color();
        lights.AddPointLight(kLightOwnerDynamic, p, D3DCOLORVALUE{c[0], c[1], c[2], c[3]}, 1.0f, 0.0f);
      }
}
