/*
 * Cannons reach their visible parts by two routes. LoadGunModel puts objects of one model into
 * drawn_, which RenderSelf draws; LoadFromFile leaves drawn_ alone and hangs multirole children on
 * the cannon instead. Init and Free bracket a cannon's life and keep the live count balanced.
 * Questions about physics go through the game ops to the parent ship, not to the cannon itself.
 */
#include "scene/RE_Cannon.h"

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "render/CMParser.h"
#include "render/RE_RenderObject.h"
#include "scene/RE_Attachments.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Multirole.h"
#include "scene/RE_LOD.h"
#include "scene/RE_Turret.h"
#include "core/LuaEval.h"

namespace {
// The render-object options of a ray cannon's sub-objects.
constexpr uint32_t kSubobjectOptions = 0xB8;

std::string MeshPath(const std::string& mesh) { return EvalLuaString("mesh[" + LuaQuote(mesh) + "].path"); }

// Returns false so that a loader can report and fail in one statement.
bool ReportMeshNotFound(const std::string& mesh) {
  ReportError("CannonClass.LoadFromFile: mesh not found: " + mesh, "mhl");
  return false;
}
}  // namespace

int32_t& LiveCannonCount() {
  static int32_t n = 0;
  return n;
}

// out is cleared first, so a part without game ops leaves null there, not a stale pointer.
bool ShipPartBPU(const TBaseRenderUnit* part, IBRUPhysicUnit*& out, const char* noOpsText) {
  out = nullptr;
  GameOpsClass* ops = GameOpsOf(const_cast<TBaseRenderUnit*>(part));
  if (!ops) {
    ReportError(noOpsText, "mhl");
    return false;
  }
  TBaseRenderUnit* ship = nullptr;
  return ops->GetParentShip(ship) && ship->GetBPU(out);
}

void CannonClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  _Include(BRU_OPAQUE | BRU_SHIPPART | BRU_MOUNTED);
  _Include2(BRUO_ENVAMBIENT | BRUO_TRANSFORMSPHERES);
  drawn_.clear();
  IBRUComponent* ops = nullptr;
  GetGameOps(ops);
  ++LiveCannonCount();
}

void CannonClass::Free() {
  --LiveCannonCount();
  drawn_.clear();
  TBaseRenderUnit::Free();
}

void CannonClass::RenderSelf() { RenderModelPart(*this, drawn_); }

void CannonClass::OnAttach(TBaseRenderUnit* parent) {
  if (!parent) return;
  D3DXMATRIX mount;
  parent->GetTransformMatrix(mount);
  // The scale comes from the parent's matrix, not the cannon's own.
  ScaleMuzzleHelpers(this, mount);
}

bool CannonClass::GetBPU(IBRUPhysicUnit*& out) const {
  return ShipPartBPU(this, out, "CannonClass.GetBPU: fGameOps=nil");
}

// Both early failures come before anything is added to the cannon. With path "data/gun" and mesh
// "gun" the model is "data/gun/gun.cm".
bool CannonClass::LoadFromFile(const std::string& mesh, const std::string& /*ray*/) {
  // 1-2. The model of the mesh entry: spheres and helpers.
  const std::string path = MeshPath(mesh);
  if (path.empty()) return ReportMeshNotFound(mesh);
  CMTreeClass* tree = GameModel(path + "/" + mesh + ".cm");
  if (!tree) return false;
  AddBoundingSpheres(ModelBoundingSpheres(*tree));
  AddHelpersFromCM(tree);
  // 3. The entry's additional sub-objects are the cannon's visible parts.
  LuaAdapterClass& lua = LuaAdapter();
  // Selects the entry that the two sub-object calls below walk, so it must precede them.
  lua.SetMesh(mesh);
  int index = 0;
  lua.FirstSubObjectIndex(index);
  std::string object;
  while (lua.NextSubObject(index, object)) {
    MultiroleBRUClass* part = AddMultiroleFromCM(object, this, tree, nullptr, kSubobjectOptions);
    // A sub-object that yields no part is skipped and the load still succeeds.
    if (!part) continue;
    AddChild(part);
    part->_Include(BRU_VISIBLE);
  }
  return true;
}

// A mesh name takes precedence; gun is then ignored.
bool CannonClass::LoadGunModel(const std::string& gun, const std::string& mesh) {
  std::string file;
  if (!mesh.empty()) {
    const std::string path = MeshPath(mesh);
    if (path.empty()) return ReportMeshNotFound(mesh);
    file = path + "/" + mesh + ".cm";
  } else {
    file = GunModelFile(gun);
  }
  CMTreeClass* tree = GameModel(file);
  if (!tree) return false;
  AddGunModelPart(*this, *tree, "cannon", drawn_);
  return true;
}
