/*
 * Draws a model object named "base" as a sphere that is tinted and scaled from three fields:
 * radius, colour and opacity. The fields are filled by defaults, by a script entry, by a
 * descriptor or by copying another sphere. UpdateBaseParams is the one place that turns them into
 * a material and a scale matrix. RenderSelf calls it on each draw, so a setter that only stores
 * values, such as SetFromDescStruct, needs no update of its own.
 */
#include "fx/FX_Sphere.h"

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/misc.h"
#include "render/CMParser.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderObject.h"
#include "render/RE_RenderStates.h"
#include "core/LuaEval.h"

namespace {
// Set entries for z on, lighting on, z-write off and clipping on.
constexpr uint64_t kSphereStates = 0x10025;
}  // namespace

void FXSphereClass::Init(TBaseRenderUnit* parent) {
  FXBaseClass::Init(parent);
  _Include(BRU_BLENDED);
  opacity_ = 0.5f;
  color_ = 0x808080;
  radius_ = 100;
}

TBaseRenderUnit* FXSphereClass::CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) {
  TBaseRenderUnit* c = FXBaseClass::CreateCopy(cls, parent);
  // The copy is made by the base class from cls, so it may be null or of another class; then there
  // are no sphere fields to fill and it is returned as it came.
  if (auto* s = dynamic_cast<FXSphereClass*>(c)) {
    s->opacity_ = opacity_;
    s->color_ = color_;
    s->radius_ = radius_;
  }
  return c;
}

void FXSphereClass::CreateFromLua(const std::string& name) {
  FXBaseClass::CreateFromLua(name);
  const std::string entry = "fx[" + LuaQuote(name) + "]";
  auto value = [&](const char* key) { return EvalLuaString(entry + "." + key); };
  const std::string meshEntry = "mesh[" + LuaQuote(value("mesh")) + "]";
  const std::string file = EvalLuaString(meshEntry + ".path") + "/" + EvalLuaString(meshEntry + ".name") + ".cm";
  if (CMTreeClass* tree = GameModel(file)) {
    AddHelpersFromCM(tree);
    if (TRenderObject* ro = tree->CreateRO("base", 0, 0)) {
      AddRenderObject(ro);
      IRenderStatesInterface* states = nullptr;
      ro->GetRenderStates(states);
      if (states) {
        // The unnamed states are cleared before the flags are added; in the other order the
        // clearing could take away what was just set.
        states->ClearUnnamed();
        states->AddStatesFromFlags(kSphereStates, 0);
      }
    }
  }
  const std::string r = value("r"), color = value("color"), opacity = value("opacity");
  radius_ = ads2f(r, "FXSphereClass.CreateFromLua: r: " + r + " for " + name);
  // "$" is the Pascal mark of a hexadecimal number, so the script's colour text is written without
  // a prefix, as in 808080.
  color_ = static_cast<uint32_t>(ads2i("$" + color, "FXSphereClass.CreateFromLua: color: " + color + " for " + name));
  opacity_ = ads2f(opacity, "FXSphereClass.CreateFromLua: opacity: " + opacity + " for " + name);
  UpdateBaseParams();
}

void FXSphereClass::SetFromDescStruct(const FXDescrStruct* d) {
  if (!d) {
    ReportError("FXSphereClass.SetFromDescStruct: pdesc=nil", "mhl");
    return;
  }
  radius_ = d->sphere.radius;
  color_ = d->sphere.color;
  opacity_ = d->sphere.opacity;
}

void FXSphereClass::UpdateBaseParams() {
  // A sphere whose model or "base" object was not found has no render object and is passed over
  // without a report, since this runs on each draw.
  if (RenderObjectCount() == 0) return;
  if (RenderObjectCount() != 1) {
    ReportError("FXSphereClass.UpdateBaseParams: ROList.Count<>1", "mhl");
    return;
  }
  auto* ro = dynamic_cast<TRenderObject*>(RenderObject(0));
  ROMaterialClass* material = ro ? ro->GetMaterial(0) : nullptr;
  if (!material) {
    ReportError("FXSphereClass.UpdateBaseParams: not ro.GetMaterial(0,mat)", "mhl");
    return;
  }
  // Each channel scaled by the opacity and truncated; alpha FF.
  const uint32_t c = ScaleColorRGB(color_, opacity_);
  D3DMATERIAL9 m;
  material->GetD3DMaterial(m);
  // Example: colour 808080 at opacity 0.5 gives 128 * 0.5 = 64 per channel, stored as 64 / 255,
  // about 0.25. Only Ambient is replaced; the rest of the material is read first and written back
  // unchanged.
  m.Ambient = {static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
               static_cast<float>(c & 0xFF) / 255.0f, 1.0f};
  material->SetD3DMaterial(m);
  D3DXMATRIX s;
  D3DXMatrixScaling(&s, radius_, radius_, radius_);
  SetTransformMatrix(s);
}

void FXSphereClass::RenderSelf() {
  if (d3dd) d3dd->SetTransform(D3DTS_WORLD, &WorldMatrix());
  SetLights(2);
  UpdateBaseParams();
  PreRender();
  if (d3dd)
    for (int32_t i = 0; i < RenderObjectCount(); ++i)
      if (auto* ro = dynamic_cast<TRenderObject*>(RenderObject(i))) ro->Draw();
  ClearDynamicLights();
}
