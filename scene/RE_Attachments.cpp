/*
 * Hangs lamps and multirole parts under a render unit, from a model tree or from the script's mesh
 * table. Lamps and parts take their key frames by name through SetKeyAnimationFromCM, except the
 * flare lamps, which blink or pulse by their own mode. Flare textures are shared through the
 * script: the handle of a loaded texture is written into the flare's table entry, and a later call
 * finds the live texture by it.
 */
#include "scene/RE_Attachments.h"

#include <algorithm>
#include <cmath>

#include "core/Errors.h"
#include "core/Handles.h"
#include "core/LuaAdapter.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "render/CMParser.h"
#include "render/RE_RenderObject.h"
#include "render/RE_TextureMan.h"
#include "scene/RE_Animator.h"
#include "scene/RE_Builder.h"
#include "scene/RE_Lamp.h"
#include "scene/RE_Multirole.h"
#include "core/LuaEval.h"

extern "C" {
#include <lua.h>
}

namespace {

// A model light's colour as a 32-bit colour.
uint32_t LightColor32(const float c[4]) {
  // The input is ordered red, green, blue, alpha and the result has alpha in the top byte: (1,
  // 0.5, 0, 1) becomes 0xFFFF8000. Values outside 0 to 1 are clamped first, so no channel spills
  // into its neighbour.
  auto byte = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return byte(c[3]) << 24 | byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
}

// Pushes mesh[meshName].flares; false (nothing pushed) when it is no table.
bool PushFlares(lua_State* L, const std::string& meshName) {
  lua_getglobal(L, "mesh");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, meshName.c_str());
    if (lua_istable(L, -1)) {
      lua_getfield(L, -1, "flares");
      if (lua_istable(L, -1)) {
        // The two removals take out the mesh entry and then the mesh table from below, leaving the
        // flares table alone on the stack. Each failing level pops just what it pushed, so false
        // leaves the stack as it was.
        lua_remove(L, -2);
        lua_remove(L, -2);
        return true;
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return false;
}

// mesh[meshName].flares[index].texture_interface := text.
void WriteTextureInterface(const std::string& meshName, int index, const std::string& text) {
  lua_State* L = LuaMachine() ? LuaMachine()->State() : nullptr;
  if (!L || !PushFlares(L, meshName)) return;
  lua_rawgeti(L, -1, index);
  if (lua_istable(L, -1)) {
    lua_pushstring(L, text.c_str());
    lua_setfield(L, -2, "texture_interface");
  }
  // Pops the element and the flares table. lua_rawgeti pushes nil for a missing element, so there
  // are two values to pop on either path.
  lua_pop(L, 2);
}

// The flare's texture: the live texture node its handle text names, else the
// named texture loaded at its exact size (its handle then written back).
ITextureNode* FlareTexture(const std::string& meshName, int index, const MeshFlare& f) {
  // A handle text may outlive its texture; then the stale handle is logged and the texture is
  // loaded anew below.
  if (!f.textureInterface.empty()) {
    if (auto* node = ObjectFromHandleText<TextureNodeClass>(f.textureInterface)) return node;
    WriteLog("Flare texture of " + meshName + ": no live texture " + f.textureInterface + ", " + f.texture +
             " loaded again");
  }
  ITextureNode* node = nullptr;
  TextureManager().LoadTextureExactSize(f.texture, D3DFMT_UNKNOWN, node, false);
  // The cast of a null node is null, so a failed load leaves the old handle text in place.
  if (auto* object = dynamic_cast<TEngineObject*>(node))
    WriteTextureInterface(meshName, index, std::to_string(HandleRegistry().HandleOf(object)));
  return node;
}

}  // namespace

void AddLampsFromCMLights(TBaseRenderUnit* unit, CMTreeClass*, CMTreeClass* lightTree) {
  if (!unit || !lightTree) return;
  for (const CMLightStruct& light : lightTree->Lights()) {
    TLampClass* lamp = AddLamp(unit, light.name, light.position, 10);
    lamp->SetSize(0.01f);
    lamp->_Include(BRU_VISIBLE);
    lamp->SetStaticMode();
    lamp->SetColor(LightColor32(light.color));
    lamp->SetLightRange(1.0f);
    // The lookup tries geometry objects and helpers before lights, so one of those with the
    // light's name would supply the track instead.
    SetKeyAnimationFromCM(lamp, lightTree, light.name);
  }
}

void AddFlaresFromMeshTable(TBaseRenderUnit* unit, CMTreeClass* tree, const std::string& meshName) {
  if (!unit) return;
  const std::vector<MeshFlare> flares = ReadMeshEntry(meshName).flares;
  for (size_t i = 0; i < flares.size(); ++i) {
    const MeshFlare& f = flares[i];
    TLampClass* lamp = AddLamp(unit, f.maxPointName, D3DXVECTOR3(0, 0, 0), 10);
    lamp->SetPhase(f.phase);
    lamp->SetFrequency(f.frequency);
    lamp->SetLightRange(f.dynamic);
    lamp->SetBaseSize(f.size);
    if (tree) {
      float color[4];
      D3DXVECTOR3 at;
      tree->GetLightColor(f.maxPointName, color);
      lamp->SetColor(LightColor32(color));
      if (tree->GetLightPosition(f.maxPointName, at)) lamp->SetPosition(at);
    }
    if (f.animation == "SINUS") lamp->SetSinusMode();
    else if (f.animation == "BLINK") lamp->SetBlinkMode();
    else if (f.animation == "STATIC") lamp->SetStaticMode();
    else ReportError("Unknown lamp mode: " + f.animation, "mhl");
    // Lua counts the flares from 1, the vector from 0. A lamp with an unknown mode is reported but
    // kept, and still gets its texture.
    if (!f.texture.empty()) lamp->SetParticleTexture(FlareTexture(meshName, static_cast<int>(i) + 1, f));
  }
}

MultiroleBRUClass* AddMultiroleFromCM(const std::string& name, TBaseRenderUnit* parent, CMTreeClass* tree,
                                      CMTreeClass* animationTree, uint64_t options) {
  if (!tree) return nullptr;
  // A name without a render object still yields a part, only an empty one; null is returned just
  // for a missing tree.
  TRenderObject* ro = tree->CreateRO(name, 0, options);
  auto* part = TBaseRenderUnit::Create<MultiroleBRUClass>(parent);
  part->SetName(name);
  part->ResetFlags();
  if (ro) {
    TBaseRenderUnit::CheckBlendStatus(ro, part);
    part->AddRenderObject(ro);
    // The part starts at the model's own matrix; a key animation overwrites it once the updater
    // advances.
    part->SetTransformMatrix(ro->Matrix);
  }
  SetKeyAnimationFromCM(part, animationTree ? animationTree : tree, name);
  return part;
}

void LoadAdditionalSubobjects(TBaseRenderUnit* unit, const std::string& meshName, CMTreeClass* tree) {
  if (!unit) return;
  WriteLog("--------------------: " + meshName);
  const std::string list = "mesh[" + LuaQuote(meshName) + "].adsubobjects";
  const int32_t n =
      ads2i(ScriptLength(list), "TMorphedAnimatedObjClass.Load: script_GetVar(\"length(" + list + ")\")");
  for (int32_t i = 1; i <= n; ++i) {
    const std::string name = EvalLuaString(list + "[" + std::to_string(i) + "]");
    // The first empty name ends the list, while a name the tree does not hold is merely skipped:
    // of "a", "", "b" only "a" is considered.
    if (name.empty()) break;
    if (!tree || !tree->GetGeomobject(name)) continue;
    MultiroleBRUClass* part = AddMultiroleFromCM(name, unit, tree, nullptr, 2);
    // Passing the unit as parent does not list the part among its children, so it is added here.
    unit->AddChild(part);
    part->SetVisible(true);
  }
}
