#include "support/SampleScene.h"

#include <cmath>
#include <cstring>
#include <filesystem>

#include "core/Errors.h"
#include "core/Handles.h"
#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "core/eClassManager.h"
#include "core/logFile.h"
#include "fx/FX_Base.h"
#include "fx/FX_Spawn.h"
#include "render/CMParser.h"
#include "render/RE_Buffers.h"
#include "render/RE_Camera.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderObject.h"
#include "render/RE_RenderStates.h"
#include "render/RE_TEngine.h"
#include "render/RE_TextureMan.h"
#include "scene/RE_AnimatedObject.h"
#include "scene/RE_Builder.h"
#include "scene/RE_Cannon.h"
#include "scene/RE_CollisionInformator.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_LOD.h"
#include "render/RE_Morph.h"
#include "scene/RE_Rotator.h"
#include "scene/RE_Ship.h"
#include "scene/RE_Turret.h"
#include "scene/RE_Wing.h"
#include "core/LuaEval.h"
#include "game/ge_objects.h"
#include "game/ge_world.h"
#include "scene/RE_Environment.h"
#include "scene/WE_Location.h"

namespace {

// Fills level 0 of a new 32-bit texture from f(x, y).
template <class F>
IDirect3DTexture9* MakeTexture(UINT size, F&& f) {
  IDirect3DTexture9* tex = nullptr;
  if (!d3dd) return nullptr;
  CheckHR(d3dd->CreateTexture(size, size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr),
          "BuildSampleScene: CreateTexture", "mhl");
  D3DLOCKED_RECT r{};
  if (tex->LockRect(0, &r, nullptr, 0) == D3D_OK) {
    for (UINT y = 0; y < size; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.pBits) + y * static_cast<UINT>(r.Pitch));
      for (UINT x = 0; x < size; ++x) row[x] = f(x, y);
    }
    tex->UnlockRect(0);
  }
  return tex;
}

std::string ModelFileOf(const MeshEntry& entry) {
  std::string file;
  return GameFile(entry.path + "/" + entry.name + ".cm", file) ? file : std::string();
}

}  // namespace

TBaseRenderUnit* LoadedFXTemplate(const std::string& name) {
  for (TBaseRenderUnit* t : FXTemplates())
    if (t && t->GetName() == name) return t;
  return nullptr;
}


IDirect3DTexture9* MakeCheckerTexture(UINT size, D3DCOLOR a, D3DCOLOR b) {
  return MakeTexture(size, [&](UINT x, UINT y) { return ((x * 8 / size) + (y * 8 / size)) % 2 ? a : b; });
}

IDirect3DTexture9* MakeGlowTexture(UINT size) {
  return MakeTexture(size, [&](UINT x, UINT y) {
    const float c = (static_cast<float>(size) - 1) / 2;
    const float dx = (static_cast<float>(x) - c) / c, dy = (static_cast<float>(y) - c) / c;
    float k = 1.0f - std::sqrt(dx * dx + dy * dy);
    k = k < 0 ? 0 : k * k;
    const auto a = static_cast<uint32_t>(k * 255.0f + 0.5f);
    return (a << 24) | (a << 16) | (a << 8) | a;
  });
}

void SampleSprite::Place(const D3DXMATRIX& cam) {
  // The camera's axes with the sprite's position.
  matrix_ = cam;
  matrix_._41 = pos_.x;
  matrix_._42 = pos_.y;
  matrix_._43 = pos_.z;
  matrix_._44 = 1;
}

bool SampleBeaconUnit::Build(float radius) {
  if (!d3dd) return false;
  // A star of eight triangles in the unit's y-z plane, white at the centre, coloured at the tips.
  struct BeaconVertex {
    float x, y, z;
    D3DCOLOR color;
  };
  constexpr int kPoints = 8;
  const D3DCOLOR tips[2] = {0xFFFFC040, 0xFF40C0FF};
  std::vector<BeaconVertex> v;
  for (int i = 0; i < kPoints; ++i) {
    const float a0 = 6.2831853f * float(i) / kPoints, a1 = 6.2831853f * float(i + 1) / kPoints;
    const float am = (a0 + a1) * 0.5f;
    v.push_back({0, 0, 0, 0xFFFFFFFF});
    v.push_back({0, radius * 0.35f * std::cos(a0), radius * 0.35f * std::sin(a0), tips[i % 2]});
    v.push_back({0, radius * std::cos(am), radius * std::sin(am), tips[i % 2]});
    v.push_back({0, 0, 0, 0xFFFFFFFF});
    v.push_back({0, radius * std::cos(am), radius * std::sin(am), tips[i % 2]});
    v.push_back({0, radius * 0.35f * std::cos(a1), radius * 0.35f * std::sin(a1), tips[i % 2]});
  }
  const UINT bytes = UINT(v.size() * sizeof(BeaconVertex));
  IDirect3DVertexBuffer9* vb = nullptr;
  CheckHR(d3dd->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr),
          "SampleBeaconUnit: CreateVertexBuffer", "mhl");
  if (!vb) return false;
  void* data = nullptr;
  if (vb->Lock(0, bytes, &data, 0) == D3D_OK) {
    std::memcpy(data, v.data(), bytes);
    vb->Unlock();
  }
  ro_ = new TRenderObject();
  ro_->Init(D3DPOOL_MANAGED, 0, 0, RO_VERTEXSHADER, 0, 0, 0);
  ro_->SetMaxName("beacon");
  ro_->PrimitiveType = D3DPT_TRIANGLELIST;
  ro_->GetMaterial(0)->SetPrimitiveCount(static_cast<int32_t>(v.size() / 3));
  ro_->GetMaterial(0)->SetTwoSided(true);  // seen from either side
  // The shader's colours pass the pixel stage as they are: no texture, whatever the draw before bound.
  ro_->GetMaterial(0)->SetTexturingTechnique(10);
  const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                        {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                        {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}};
  ro_->SetVertexDeclaration(elements);
  ro_->SetVertexShaderFile("beacon.vsh");
  // The morpher's stream is what a shader draw binds; it holds its own reference.
  ro_->Morpher()->AddVertexStream(0, UINT(v.size()), "beacon", nullptr, vb, sizeof(BeaconVertex));
  vb->Release();
  return true;
}

void SampleBeaconUnit::Tick(float ms) {
  TBaseRenderUnit::Tick(ms);
  timeMs_ = std::fmod(timeMs_ + ms, 2000.0f);
}

void SampleBeaconUnit::RenderSelf() {
  if (!d3dd || !ro_) return;
  D3DXMATRIX view, projection, wv, wvp;
  d3dd->GetTransform(D3DTS_VIEW, &view);
  d3dd->GetTransform(D3DTS_PROJECTION, &projection);
  D3DXMatrixMultiply(&wv, &WorldMatrix(), &view);
  D3DXMatrixMultiply(&wvp, &wv, &projection);
  // m4x4 dots the position with c0..c3: the columns of the row-vector matrix.
  D3DXMATRIX rows;
  D3DXMatrixTranspose(&rows, &wvp);
  const float pulse = 0.6f + 0.4f * std::cos(timeMs_ * 6.2831853f / 2000.0f);
  const float shade[4] = {pulse, pulse, pulse, 1.0f};
  ro_->QueueShaderConstant(SC_FLOAT, 0, &rows, 4);
  ro_->QueueShaderConstant(SC_FLOAT, 4, shade, 1);
  DeviceSetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  DeviceSetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  ro_->Draw();
}

void SampleBeaconUnit::Free() {
  if (ro_) ro_->Free();
  ro_ = nullptr;
  TBaseRenderUnit::Free();
}

void ReleaseSampleModels() { CMTreeManager().ReleaseAll(); }

void SampleSpritesUnit::RenderSelf() {
  TEngineClass* root = EngineRoot();
  if (!root) return;
  IRenderOps* ops = root->GetRenderOps();
  IRendererOps* dr = ops ? ops->GetSpritesRendererDR() : nullptr;
  if (!dr) return;
  D3DXMATRIX cam;
  GetCameraWorldMatrix(cam);
  for (SampleSprite& s : sprites) {
    s.Place(cam);
    dr->AddClient(&s);
  }
}

// The ship's gun turret on its back, following the station as the ship turns.
static void AddSampleTurret(TEngineClass* root) {
  TBaseRenderUnit* ship = root->FindChildBRU("ship");
  if (!ship || EvalLuaString("type(gunmodel)") != "table") return;
  auto* turret = TBaseRenderUnit::Create<TurretClass>(ship);
  turret->SetName("ship_turret");
  D3DXMATRIX at;
  D3DXMatrixTranslation(&at, 0.6f, 0, 0.75f);
  turret->SetBaseMatrix(at);
  if (!turret->LoadFromGunModel("turret")) {
    turret->Free();
    return;
  }
  ship->AddChild(turret);
  turret->OnAttach(ship);
  root->SmartTransform(nullptr);
  if (TBaseRenderUnit* station = root->FindChildBRU("station")) turret->AimAtTarget(station, nullptr);
}

// The ship's exchangeable parts, made by class name as game code makes them
// and mounted on the mounting points of its model: a pod under each wing and
// a forward gun on each side.
static void AddSampleShipParts(TEngineClass* root) {
  TBaseRenderUnit* ship = root->FindChildBRU("ship");
  GameOpsClass* ops = ship ? GameOpsOf(ship) : nullptr;
  CMTreeClass* tree = ops ? ops->GetCMTree() : nullptr;
  if (!tree || EvalLuaString("type(mesh.wingpod) == 'table' and type(gunmodel.gun) == 'table' and 'yes' or ''") != "yes")
    return;
  for (const std::string side : {"l", "r"}) {
    TBaseRenderUnit* slot = nullptr;
    if (tree->GetGeomobject("slot_wing_" + side) && ops->AttachSlot2(*tree, "slot_wing_" + side, slot)) {
      auto* wing = static_cast<WingClass*>(ClassManager().FindClass("WingClass")->Create<TBaseRenderUnit>(slot));
      WingClass::Build(wing, "wingpod", "wingpod_" + side);
      slot->Attach(wing);
    }
    if (tree->GetGeomobject("slot_gun_" + side) && ops->AttachSlot2(*tree, "slot_gun_" + side, slot)) {
      auto* gun = static_cast<CannonClass*>(ClassManager().FindClass("CannonClass")->Create<TBaseRenderUnit>(slot));
      gun->SetName("gun_" + side);
      if (gun->LoadGunModel("gun", "")) slot->Attach(gun);
      else gun->Free();
    }
  }
}

void BuildSampleScene(TEngineClass* root) {
  if (!root || !d3dd) return;
  BRUMakers().environment = &SampleEnvironment;
  // The start view of the game camera's engine camera; scripts move it on.
  if (!root->Viewports().GetCamera(root->EngineViewport()))
    root->Viewports().SetCamera(root->EngineViewport(), GameEngineCamera());
  if (IRenderCamera* cam = root->Viewports().GetCamera(root->EngineViewport())) {
    cam->SetEyePosition(D3DXVECTOR3(-60, 25, 18));
    cam->SetTarget(D3DXVECTOR3(0, 0, 0));
  }
  // The sun, from above and behind the camera.
  D3DXVECTOR3 sunDir(0.6f, -0.3f, -0.75f);
  D3DCOLORVALUE sun{1.0f, 0.95f, 0.85f, 1.0f};
  root->Viewports().GetLightManager().AddDirectionalLight(1, sunDir, sun);
  DeviceSetRenderState(D3DRS_AMBIENT, SampleEnvironment()->ambient);

  // The models' materials come from the materials table. A game folder
  // without the sample models shows the sprites alone.
  std::error_code ec;
  RunSampleScript("materials", "Scripts/materials.lua");
  // The effect templates (the ship's lamps draw with one of them) before the
  // mesh types, which add their lens flares to the same table.
  RunSampleScript("fx", "Scripts/fx.lua");
  RunSampleScript("mesh", "Scripts/mesh.lua");
  // The scene objects, built from their mesh entries and placed; the ship turns.
  const struct {
    const char* mesh;
    float scale, x, y, z, spin;
  } objects[] = {{"ship", 3.5f, 0, 0, 0, 0.05f}, {"asteroid", 0.5f, -5, -42, -16, 0}, {"station", 0.4f, 110, 15, 35, 0},
                 {"screen", 1.0f, 20, 35, 12, 0}};
  for (const auto& o : objects) {
    const MeshEntry entry = ReadMeshEntry(o.mesh);
    if (!entry.found || !std::filesystem::exists(ModelFileOf(entry), ec)) {
      WriteLog(std::string("BuildSampleScene: no model for the mesh ") + o.mesh);
      continue;
    }
    TBaseRenderUnit* unit = root->CreateMeshBRU(o.mesh, o.mesh);
    if (!unit) continue;
    D3DXMATRIX m;
    D3DXMatrixScaling(&m, o.scale, o.scale, o.scale);
    m._41 = o.x, m._42 = o.y, m._43 = o.z;
    unit->SetBaseMatrix(m);
    if (o.spin != 0)
      if (RotatorClass* r = RotatorOf(unit)) r->SetMode(ROT_Z)->SetSpeedZ(o.spin);
  }
  AddSampleTurret(root);
  AddSampleShipParts(root);
  // The objects are scaled: their normals are kept at unit length.
  DeviceSetRenderState(D3DRS_NORMALIZENORMALS, TRUE);

  // The beacon above the station, drawn through its vertex shader.
  if (std::filesystem::exists(DataRoot + "shaders/beacon.vsh", ec)) {
    auto* beacon = TBaseRenderUnit::Create<SampleBeaconUnit>(root);
    beacon->SetName("sample_beacon");
    beacon->_Include(BRU_OPAQUE);
    D3DXMATRIX at;
    D3DXMatrixTranslation(&at, 0, 12, 13);
    beacon->SetBaseMatrix(at);
    if (beacon->Build(6.0f)) {
      root->AddChild(beacon);
    } else {
      beacon->Free();
    }
  }

  IDirect3DTexture9* glow = MakeGlowTexture(32);
  ITextureNode* glowNode = nullptr;
  TextureManager().AddTexture("sample_glow", glow, glowNode);
  if (glow) glow->Release();
  auto* sprites = TBaseRenderUnit::Create<SampleSpritesUnit>(root);
  sprites->SetName("sample_sprites");
  sprites->_Include(BRU_OPAQUE);
  const struct {
    float x, y, z, size;
    D3DCOLOR color;
    int32_t mode;
  } glows[] = {{0, -22, 10, 5, 0xFFFF8030, 1}, {0, 22, 10, 5, 0xFF30A0FF, 5},  {0, 0, 26, 6, 0xFFFFFFFF, 1},
               {15, -10, -14, 4, 0xC080FF80, 3}, {15, 12, -12, 4, 0xFFFF40C0, 1}};
  for (const auto& g : glows) sprites->sprites.emplace_back(D3DXVECTOR3(g.x, g.y, g.z), g.size, g.color, g.mode, glowNode);
  sprites->texture = glowNode;
  root->AddChild(sprites);
  AddSampleEffects(root);
  AddSampleAnimation(root);
  // The renderers join the tree now, so the first frame lists them.
  if (IRenderOps* ops = root->GetRenderOps()) ops->GetSpritesRendererDR();
}


// ---- the sample effects ----

namespace {

// Where the sample effects sit, in the root's frame.
const struct {
  const char* name;
  D3DXVECTOR3 at;
} kPoints[] = {{"smoke_point", {0, 20, -6}}, {"burst_point", {12, -20, 4}}, {"glow_point", {0, -8, 18}}};

}  // namespace

TBaseRenderUnit* SampleEffectsUnit::Point(const std::string& name) {
  TBaseRenderUnit* h = nullptr;
  return GetHelper(name, h) ? h : nullptr;
}

void SampleEffectsUnit::Tick(float ms) {
  TBaseRenderUnit::Tick(ms);
  TEngineClass* root = EngineRoot();
  if (!root) return;
  if (!started_) {
    // The scripts build the templates after the scene: wait for them.
    TBaseRenderUnit* smoke = LoadedFXTemplate("sample_smoke_trail");
    TBaseRenderUnit* glow = LoadedFXTemplate("sample_glow");
    if (!smoke || !glow) return;
    started_ = true;
    FXDescrStruct d;
    d.smoke.target = Point("smoke_point");
    if (d.smoke.target) root->SpawnEffect(smoke, &d);
    FXDescrStruct g;
    g.glow.target = Point("glow_point");
    if (g.glow.target) root->SpawnEffect(glow, &g);
    gathered_ = kBurstIntervalMs;
    markGathered_ = kMarkIntervalMs;
  }
  gathered_ += ms;
  shotGathered_ += ms;
  markGathered_ += ms;
  if (!pointing_) PointAtPlayer(root);
  if (markGathered_ >= kMarkIntervalMs) {
    markGathered_ = 0;
    MarkHull(root);
  }
  if (shotGathered_ >= kShotIntervalMs) {
    shotGathered_ = 0;
    Shoot(root);
  }
  if (gathered_ < kBurstIntervalMs) return;
  gathered_ = 0;
  if (TBaseRenderUnit* burst = LoadedFXTemplate("sample_spark_burst")) {
    FXDescrStruct d;
    d.burst.target = Point("burst_point");
    if (d.burst.target) root->SpawnEffect(burst, &d);
  }
}

void SampleEffectsUnit::Shoot(TEngineClass* root) {
  // The first sample ship fires at the station; the beam flashes on its shield.
  TBaseRenderUnit *ship = nullptr, *station = nullptr;
  TBaseRenderUnit* laser = LoadedFXTemplate("sample_laser");
  if (!laser || !root->FindBRUByName("ship_a", ship) || !root->FindBRUByName("station", station)) return;
  if (!dynamic_cast<ShipClass*>(ship) || !dynamic_cast<ShipClass*>(station)) return;
  FXDescrStruct d;
  d.laser.startUnit = ship;
  d.laser.endUnit = station;
  TBaseRenderUnit* beam = root->SpawnEffect(laser, &d);
  TBaseRenderUnit* flash = LoadedFXTemplate("sample_shield_flash");
  if (!beam || !flash) return;
  FXDescrStruct s;
  s.shield.ship = station;
  s.shield.spawner = beam;
  station->SpawnEffect(flash, &s);
}

void SampleEffectsUnit::MarkHull(TEngineClass* root) {
  TBaseRenderUnit* ship = nullptr;
  TBaseRenderUnit* mark = LoadedFXTemplate("sample_hull_mark");
  if (!mark || !root->FindBRUByName("ship_a", ship) || !dynamic_cast<ShipClass*>(ship)) return;
  // The hull's top just behind the cockpit, facing up.
  auto* hit = new CollisionInformatorClass(ship, ship);
  hit->SetPoint(D3DXVECTOR3(0, 0.5f, 0.85f));
  hit->SetNormal(D3DXVECTOR3(0, 0, 1));
  FXConfigDefectClass* config = FXConfigurator().CreateDefectConfig();
  config->SetData(ship, hit, 1.0f);
  if (TBaseRenderUnit* made = mark->SpawnEffect2(config)) WriteLog("Sample hull mark " + made->GetHexID() + " on ship_a");
  // The mark took its place from it.
  hit->Release();
}

void SampleEffectsUnit::PointAtPlayer(TEngineClass* root) {
  TBaseRenderUnit *station = nullptr, *player = nullptr;
  TBaseRenderUnit* pointer = LoadedFXTemplate("sample_pointer");
  if (!pointer || !root->FindBRUByName("station", station) || !root->FindBRUByName("pship", player)) return;
  pointing_ = true;
  // Any destination turns it to the player's ship (before the player takes
  // "pship" as its ship, that unit itself).
  FXDescrStruct d;
  d.mesh.target = station;
  d.mesh.helper = "dock_front";
  d.mesh.destination = player;
  if (TBaseRenderUnit* made = root->SpawnEffect(pointer, &d))
    WriteLog("Sample pointer " + made->GetHexID() + " at the station, aimed at the player's ship");
}

void AddSampleEffects(TBaseRenderUnit* root) {
  if (!root) return;
  auto* u = TBaseRenderUnit::Create<SampleEffectsUnit>(root);
  u->SetName("sample_effects");
  for (const auto& p : kPoints) u->AddHelper(p.name, p.at);
  root->AddChild(u);
}

// ---- the animated radar ----

namespace {
constexpr float kRadarScale = 0.8f;
const D3DXVECTOR3 kRadarAt(30, 35, -12);
}  // namespace

void SampleRadarUnit::Tick(float ms) {
  TBaseRenderUnit::Tick(ms);
  if (looked_) return;
  // The scripts fill mesh after the scene is built: look once they ran.
  if (!LuaMachine() || EvalLuaString("type(mesh) == 'table' and type(mesh.radar) == 'table' and 'yes' or ''") != "yes")
    return;
  looked_ = true;
  const std::string path = EvalLuaString("mesh.radar.path");
  // The mast is the model's other object, drawn by the mast unit.
  auto* mast = TBaseRenderUnit::Create<MeshClass>(this);
  std::string model;
  if (!GameFile(path + "/radar.cm", model)) return;
  mast->LoadFromCM(model, "radar_mast", "radar_mast");
  mast->AddROFromCM(model, "mast");
  mast->_Include2(BRUO_ENVAMBIENT);
  D3DXMATRIX m;
  D3DXMatrixScaling(&m, kRadarScale, kRadarScale, kRadarScale);
  m._41 = kRadarAt.x, m._42 = kRadarAt.y, m._43 = kRadarAt.z;
  mast->SetBaseMatrix(m);
  AddChild(mast);
  dish_ = TBaseRenderUnit::Create<AnimatedObjClass>(mast);
  dish_->_Include2(BRUO_ENVAMBIENT);
  dish_->LoadFromMesh("radar", "dish", 0);
  dish_->IncludeAnimFlags(AO_LOOP);
  dish_->StartAnimation(0);
  mast->AddChild(dish_);
}

void AddSampleAnimation(TBaseRenderUnit* root) {
  if (!root) return;
  auto* radar = TBaseRenderUnit::Create<SampleRadarUnit>(root);
  radar->SetName("sample_radar");
  root->AddChild(radar);
}

// ---- the sample planet system ----

const TBRUEnvironmentView* SampleEnvironment() {
  static TBRUEnvironmentView env = [] {
    TBRUEnvironmentView e;
    e.ambient = 0x00303038;
    return e;
  }();
  return &env;
}

void RunSampleScript(const char* table, const char* script) {
  std::error_code ec;
  if (LuaMachine() && EvalLuaString(std::string("type(") + table + ")") != "table" &&
      std::filesystem::exists(DataRoot + script, ec))
    LuaMachine()->RunScript(script);
}

namespace {

// The sample planets: game object, placing object of the environment model, space model.
struct SamplePlanet {
  const char* object;
  const char* place;
  const char* spaceModel;
};
constexpr SamplePlanet kSamplePlanets[] = {{"sample_planet_red", "planet_red", "red"},
                                           {"sample_planet_blue", "planet_blue", "blue"}};

// The planet's game object with its two text parameters, unless the scripts made it.
bool MakePlanetObject(const SamplePlanet& p) {
  TBaseGameObject* obj = FindObjectByPath("obj");
  const TGameClass* node = FindGameClass("TBaseGameObjectList");
  const TGameClass* text = FindGameClass("TGameObjectStringParam");
  if (!obj || !node || !text) return false;
  if (obj->Find(p.object)) return true;
  TBaseGameObject* o = node->create(p.object, obj);
  text->create("max_name", o)->stringUpdate(p.place);
  text->create("spacemodel", o)->stringUpdate(p.spaceModel);
  return true;
}

}  // namespace

void BuildSamplePlanetSystem(TEngineClass* root) {
  if (!root || !d3dd || Env()->GetPlanetSystem()) return;
  const std::string file = DataRoot + "models/space/sample_system.cm";
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    WriteLog("BuildSamplePlanetSystem: no model " + file);
    return;
  }
  RunSampleScript("materials", "Scripts/materials.lua");
  RunSampleScript("spacemodel", "Scripts/mesh.lua");
  auto* system = TBaseRenderUnit::Create<WEPlanetSystemClass>(root);
  system->SetName("sample_system");
  Env()->SetPlanetSystem(system);
  TEnvironmentClass* env = system->CreateEnvironment(file);
  for (const SamplePlanet& p : kSamplePlanets)
    if (MakePlanetObject(p)) env->AddPlanet(p.object);
  // The scene's lights and ambient come from the environment from now on.
  BRUMakers().environment = &RE_GetEnvironmentView;
}

void ReleaseSamplePlanetSystem() {
  WEPlanetSystemClass* system = Env()->GetPlanetSystem();
  if (!system) return;
  Env()->SetPlanetSystem(nullptr);
  system->Free();
  BRUMakers().environment = &SampleEnvironment;
}
