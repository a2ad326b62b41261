/*
 * Adds a small animated model, a mast with a looping dish, to a scene. The unit is created empty
 * and polls the script table on its ticks, because the model's path comes from there. Once the
 * table is found it builds the mast and hangs the dish under it, and later ticks do only the base
 * work.
 */
#include "scene/RE_SampleAnimation.h"

#include "core/LuaAdapter.h"
#include "render/CMParser.h"
#include "scene/RE_LOD.h"
#include "scene/RE_AnimatedObject.h"
#include "script/RE_LUA.h"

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
  // Set before loading, so the build is tried once and never repeated.
  looked_ = true;
  const std::string path = EvalLuaString("mesh.radar.path");
  // The mast is the model's other object, drawn by the mast unit.
  auto* mast = TBaseRenderUnit::Create<MeshClass>(this);
  const std::string model = path + "/radar.cm";
  mast->LoadFromCM(model, "radar_mast", "radar_mast");
  mast->AddROFromCM(model, "mast");
  mast->_Include2(BRUO_ENVAMBIENT);
  D3DXMATRIX m;
  D3DXMatrixScaling(&m, kRadarScale, kRadarScale, kRadarScale);
  // The offset is written after the scaling and is not scaled itself: the point (10, 0, 0) lands
  // at (38, 35, -12).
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
