/*
 * Builds and draws the space backdrop, and the suns placed from lights of the environment model.
 * The stars unit's Build first makes the sky's render objects and notes the sky texture's file
 * name, which leads Generate to the density map. Generate draws random candidates, keeps them with
 * a chance equal to the map's density in their direction, writes them into locked vertex buffers
 * and sets the primitive counts to match. RenderSelf draws the render objects in their sorted
 * order. Suns are separate units that leave the environment's list when freed.
 */
#include "scene/RE_Stars.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "core/VarManager.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "render/RE_Camera.h"
#include "platform/ImageFile.h"
#include "platform/Platform.h"
#include "render/CMParser.h"
#include "render/CM_Chunks.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_Fog.h"
#include "render/RE_GeometryHelpers.h"
#include "render/RE_RenderObject.h"
#include "render/RE_RenderStates.h"
#include "render/RE_TextureMan.h"
#include "scene/RE_Environment.h"
#include "core/LuaEval.h"

namespace {

using vlmath::kPi;
using vlmath::kTwoPi;
constexpr float kEnvNear = 3.0f, kEnvFar = 150000.0f;
// Depth test, lighting and depth writes off while drawing, clipping on; restore: depth on again.
constexpr uint64_t kSkySet = 0x1002A, kSkyRestore = 0x11, kTopsRestore = 0;

// The star vertex (format 0x242).
struct StarVertex {
  float x, y, z;
  DWORD color;
  float u0, v0, u1, v1;
};
// Generate writes these structs straight into the locked buffers, so the size must match the
// vertex format: 12 bytes of position, 4 of colour and 16 for two texture coordinate pairs.
static_assert(sizeof(StarVertex) == 32);

// The render states of a sky render object: its flags and the diffuse colour from the material.
void SkyStates(TRenderObject* ro, uint64_t restore, const std::string& skyLua) {
  IRenderStatesInterface* rs = nullptr;
  ro->GetRenderStates(rs);
  if (rs) {
    rs->ClearUnnamed();
    rs->AddStatesFromFlags(kSkySet, restore);
    rs->AddSetState(D3DRS_DIFFUSEMATERIALSOURCE, 0, "");
  }
  IFogOperationsInterface* fog = nullptr;
  ro->GetFog(fog);
  if (fog) fog->FogLoadFromLua(skyLua, "GlobalSkyFog");
}

std::string MeshKey(const std::string& sky, const std::string& key) {
  return "mesh[" + LuaQuote(sky) + "]" + key;
}

}  // namespace

// ---- density map ----

bool StarDensityMap::Load(const std::string& file) {
  // Cleared first, so that a failed load leaves the map empty and At answers 1.
  density.clear();
  std::vector<uint8_t> bytes;
  platform::ImageLevels img;
  platform::ImageInfo info;
  if (!platform::ReadFileBytes(file, bytes) || !platform::DecodeImage(bytes, img, info, nullptr) || img.levels.empty())
    return false;
  width = img.width;
  height = img.height;
  const std::vector<uint8_t>& px = img.levels[0];
  // The first level must hold four bytes for each pixel, since the loop below steps by four.
  if (px.size() < size_t(width) * height * 4) return false;
  density.resize(size_t(width) * height);
  // The fourth byte is left out. White gives 765 / 255 x 0.3333333, about 1; a grey of 51 gives
  // 153 / 255 x 0.3333333, about 0.2.
  for (size_t i = 0; i < density.size(); ++i)
    density[i] = float(px[i * 4] + px[i * 4 + 1] + px[i * 4 + 2]) / 255.0f * 0.3333333f;
  return true;
}

float StarDensityMap::At(const D3DXVECTOR3& d) const {
  if (Empty()) return 1.0f;
  // The angles are taken with y and z swapped.
  const D3DXVECTOR3 v(d.x, d.z, d.y);
  // A point this close to the centre has no usable direction; density 0 makes Generate reject it.
  if (D3DXVec3Length(&v) <= 1e-4f) return 0.0f;
  float a = 0, e = 0;
  CalcSphericAngles(v, &a, &e);
  // The azimuth is shifted by a quarter turn and brought back into 0 to 2 pi, so that it can be
  // scaled to a column.
  a -= kPi / 2;
  if (a < 0) a += kTwoPi;
  if (a > kTwoPi) a -= kTwoPi;
  // The map's height spans 0.7 of the half circle. Elevation 0 gives pi / 2, the middle row; 0.35
  // pi reaches the top edge, and steeper directions wrap in from the opposite edge: pi / 2 gives
  // 1.214 pi, wrapped to 0.214 pi.
  e = e / 0.7f + kPi / 2;
  if (e < 0) e += kPi;
  if (e > kPi) e -= kPi;
  const auto col = static_cast<uint32_t>(std::lround(float(width - 1) * a / kTwoPi));
  // Rows are stored top first, so the angle is flipped: pi reads row 0 and 0 reads the last row.
  const auto row = static_cast<uint32_t>(std::lround(float(height - 1) - float(height - 1) * e / kPi));
  return density[size_t(std::min(row, height - 1)) * width + std::min(col, width - 1)];
}

// ---- stars ----

void TStarsClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  _Include(BRU_OPAQUE | BRU_STARS);
}

std::string TStarsClass::DensityMapFile(const std::string& file) {
  // The last four characters are taken as the dot and extension. A shorter name gives an empty
  // result, which Generate treats as no map.
  if (file.size() < 4) return std::string();
  return ConvertPathSPTS(file.substr(0, file.size() - 4) + "_alpha" + file.substr(file.size() - 4));
}

// The order of the stages matters: the sky model supplies the texture name that Generate needs,
// and sorting comes last, when the render objects have their sort values. The tree must not be
// null, and the environment set has to exist beforehand.
bool TStarsClass::Build(CMTreeClass* tree, IEnvironment* environment) {
  // 1.
  TEnvironmentSet* set = RE_GetEnvironmentSet();
  if (!set) {
    ReportError("TStarsClass.Build: not RE_GetEnvironmentSet(pEnv)", "mhl");
    return false;
  }
  // 2. The sky model.
  if (!set->SkyLuaName.empty()) {
    const std::string path = EvalLuaString(MeshKey(set->SkyLuaName, ".path"));
    const std::string name = EvalLuaString(MeshKey(set->SkyLuaName, ".name"));
    const GeomObjStruct* skyObject = tree->GetGeomobject(set->SkyGeomobjName);
    // Checked before the model is loaded, because the matrix of this object orients the whole unit
    // further down.
    if (!skyObject) {
      ReportError("TStarsClass.Build: not _cmtree.GetGeomobject(penv.SkyGeomobjName,pgeomobj): " + set->SkyGeomobjName,
                  "mhl");
      return false;
    }
    // A model that cannot be read was reported by the model cache.
    CMTreeClass* skyModel = GameModel(path + "/" + name);
    if (!skyModel) return false;
    sky_ = skyModel->CreateRO("base", 0, 0);
    if (sky_) {
      // The texture of stage 0 on the first material names the density map. Without it the name
      // stays empty and the stars are spread without a map.
      if (ROMaterialClass* m = sky_->MaterialCount() ? sky_->GetMaterial(0) : nullptr) {
        ITextureNode* t = nullptr;
        m->GetStageTexture(0, t);
        if (t) skyTextureFile_ = t->GetFileName();
      }
      AddRenderObject(sky_);
      // The sky model's parts draw with the depth test off, so their order decides what covers
      // what: 0 for the sphere, 0.1 for the tops, 0.11 for the star objects, then 0.2 and 0.3 for
      // the generated stars.
      sky_->SetSortValue(0);
      SkyStates(sky_, kSkyRestore, set->SkyLuaName);
    }
    // A pure rotation of scale 100.
    D3DXMATRIX m = skyObject->matrix;
    // The translation is dropped and each row is brought to length 100: (0, 3, 4) has length 5 and
    // becomes (0, 60, 80). A zero row stays zero instead of dividing by zero.
    m._41 = m._42 = m._43 = 0;
    for (int r = 0; r < 3; ++r) {
      const float len = std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
      for (int c = 0; c < 3; ++c) m.m[r][c] = len > 0 ? m.m[r][c] / len * 100.0f : 0.0f;
    }
    SetBaseMatrix(m);
    if (skyModel->GetGeomobject("skytops")) {
      skyTops_ = skyModel->CreateRO("skytops", 0, 0);
      if (skyTops_) {
        AddRenderObject(skyTops_);
        skyTops_->SetSortValue(0.1f);
        SkyStates(skyTops_, kTopsRestore, set->SkyLuaName);
      }
    }
    for (const GeomObjStruct& g : skyModel->GeomObjects()) {
      // The name is compared in upper case, so the case used in the model does not matter. Each
      // match is drawn, while starObject_ keeps the last one.
      if (UpperCase(g.name).find("STAR_") == std::string::npos) continue;
      TRenderObject* ro = skyModel->CreateRO(g.name, 0, 0);
      if (!ro) continue;
      AddRenderObject(ro);
      ro->SetSortValue(0.11f);
      SkyStates(ro, kTopsRestore, set->SkyLuaName);
      starObject_ = ro;
    }
  }
  // 3.
  SetSortValue(0.1f);
  SetName("stars");
  // 4. The generated stars.
  const std::string sky = environment->GetSkyLuaMeshName();
  // A missing Stars table means no generated stars, whatever the scripts'
  // length answers for it.
  const bool declared = !ScriptLength(MeshKey(sky, ".Stars")).empty() &&
                        EvalLuaString("type(" + MeshKey(sky, ".Stars") + ")") == "table";
  if (declared && EvalLuaString(MeshKey(sky, ".Stars.disable")) != "1") {
    // An empty script value falls back to the engine variable. The result is at least 1, so that a
    // zero or negative setting still gives the render objects room for one star.
    auto count = [&](const char* key, const char* var) {
      const std::string text = EvalLuaString(MeshKey(sky, std::string(".Stars.") + key));
      const int32_t n = text.empty() ? IniVars().GetInt(var) : ads2i(text, std::string("TStarsClass.Build: ") + key);
      return std::max(n, 1);
    };
    smallCount_ = count("maxstars", "maxstars");
    bigCount_ = count("maxbigstars", "maxbigstars");
    roStars_ = new TRenderObject();
    roStars_->Init(D3DPOOL_MANAGED, kSkySet, 0, RO_POINTS, 0, uint32_t(smallCount_), 0);
    roStars_->SetName("ROStars");
    AddRenderObject(roStars_, true);
    IRenderStatesInterface* rs = nullptr;
    roStars_->GetRenderStates(rs);
    rs->AddSetState(D3DRS_DIFFUSEMATERIALSOURCE, 0, "");
    rs->AddRestoreState(D3DRS_DIFFUSEMATERIALSOURCE, 1, "");
    roStars_->GetMaterial(0)->SetTexturingTechnique(90);
    // These counts are provisional: one primitive for a point and two triangles for a quad.
    // Generate replaces them with the number of stars it placed.
    roStars_->GetMaterial(0)->SetPrimitiveCount(smallCount_);
    roStars_->SetSortValue(0.2f);

    roBigStars_ = new TRenderObject();
    roBigStars_->Init(D3DPOOL_MANAGED, 0, 2, RO_QUADS, 0, uint32_t(bigCount_), 0);
    roBigStars_->SetName("ROBigStars");
    AddRenderObject(roBigStars_, true);
    roBigStars_->GetRenderStates(rs);
    rs->AddSetState(D3DRS_DIFFUSEMATERIALSOURCE, 0, "");
    roBigStars_->GetMaterial(0)->SetTexturingTechnique(61);
    roBigStars_->GetMaterial(0)->SetPrimitiveCount(bigCount_ * 2);
    ITextureNode* tex = nullptr;
    // Kept uncompressed: the star's soft gradient would lose its grey levels
    // in block compression.
    TextureManager().LoadTexture("Stars/skystar", 1, tex, false, D3DFMT_A8R8G8B8);
    roBigStars_->GetMaterial(0)->SetStageTexture(0, tex);
    roBigStars_->SetSortValue(0.3f);
    // Called after both render objects exist, since Generate skips one that is null.
    Generate(0, skyTextureFile_);
  }
  // 5.
  SortRenderObjects();
  return true;
}

void TStarsClass::Generate(uint32_t seed, const std::string& skyTextureFile) {
  // A non-zero seed repeats the same sequence of draws, so adding, removing or reordering a random
  // call below changes the star field of a given seed. Zero takes a fresh seed from the random
  // device.
  std::mt19937 rng(seed ? seed : std::random_device{}());
  auto randInt = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  auto uniform = [&] { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng); };
  counts_ = StarCounts{};
  StarDensityMap map;
  // Without a file the map stays empty and its density of 1 lets the candidates pass.
  if (const std::string file = DensityMapFile(skyTextureFile); !file.empty() && platform::FileExists(file)) map.Load(file);
  const D3DXMATRIX identity;
  const D3DXMATRIX& skyMatrix = identity;  // the sky render object draws with the unit's matrix

  // A candidate passes the density test; a map dark wherever candidates fall
  // gives up on a star after a bounded number of tries.
  void* data = nullptr;
  if (roStars_ && roStars_->LockVertices(data, 0, UINT(smallCount_), 0) == D3D_OK) {
    auto* v = static_cast<StarVertex*>(data);
    int brightness = 100, cls = 2;
    int32_t filled = 0;
    for (int32_t i = 0; i < smallCount_; ++i) {
      bool placed = false;
      for (int32_t t = 0; t < kTriesPerStar && !placed; ++t) {
        const int r = randInt(21);
        // Of the 21 values, 20 gives class 0, 18 and 19 give class 1, and 0 to 15 give class 2. On
        // 16 and 17 the class of the previous draw stays, which is why cls is declared outside the
        // loops.
        if (r == 20) cls = 0;
        else if (r == 18 || r == 19) cls = 1;
        else if (r <= 15) cls = 2;
        // Drawn one at a time, z first (as the star fields have always been laid out): the order
        // of a call's arguments is the compiler's to choose.
        const float z = 0.5f - uniform(), y = 0.5f - uniform(), x = 0.5f - uniform();
        // The point lies in a cube reaching 0.5 to each side and is not normalised, as the density
        // depends on its direction alone.
        const D3DXVECTOR3 p(x, y, z);
        // At density 0.25 about one candidate in four gets past this test; at 0 none does.
        if (uniform() >= map.At(p)) {
          ++counts_.rejected;
          continue;
        }
        // Class 0 gets 205 to 254, class 1 gets 100 to 199 and class 2 gets 20 to 99, so the value
        // fits the alpha byte it is shifted into. The colour stays white: 128 gives 0x80FFFFFF.
        brightness = cls == 0 ? 205 + randInt(50) : cls == 1 ? 100 + randInt(100) : 20 + randInt(80);
        D3DXVECTOR3 q;
        D3DXVec3TransformCoord(&q, &p, &skyMatrix);
        v[filled++] = {q.x, q.y, q.z, DWORD(brightness) << 24 | 0xFFFFFF, 0, 0, 0, 0};
        ++counts_.smallByClass[cls];
        placed = true;
      }
      if (!placed) ++counts_.missing;
    }
    roStars_->UnlockVertices();
    // Only the filled vertices are drawn; those behind them were not written when stars are
    // missing.
    roStars_->GetMaterial(0)->SetPrimitiveCount(filled);
  }

  // A quad takes six vertices, as its two triangles share none.
  if (roBigStars_ && roBigStars_->LockVertices(data, 0, UINT(bigCount_) * 6, 0) == D3D_OK) {
    auto* v = static_cast<StarVertex*>(data);
    int32_t filled = 0;
    for (int32_t j = 0; j < bigCount_; ++j) {
      bool placed = false;
      for (int32_t t = 0; t < kTriesPerStar && !placed; ++t) {
        // One draw in 21 gives a bright star of 150 to 249; the others get 50 to 149.
        const int cls = randInt(21) == 20 ? 0 : 1;
        const int b = cls == 0 ? 150 + randInt(100) : 50 + randInt(100);
        D3DXMATRIX rx, ry, rz, r;
        D3DXMatrixRotationX(&rx, kTwoPi * uniform());
        D3DXMatrixRotationY(&ry, kTwoPi * uniform());
        D3DXMatrixRotationZ(&rz, kTwoPi * uniform());
        D3DXMatrixMultiply(&r, &rx, &ry);
        D3DXMatrixMultiply(&r, &r, &rz);
        // Brighter stars are larger as well. For b = 150 the half side is (0.588 + 0.3) x 0.6825,
        // about 0.61, on a quad 100 units away.
        const float s = (float(b) / 255.0f + 0.3f) * 1.3f * 0.75f * 0.7f;
        // The grey level is raised by a fifth and capped to fit its byte: 150 gives 180, while 249
        // would give 299 and becomes 255. Alpha stays 0, so here the brightness lies in the
        // colour, unlike in the point stars.
        const DWORD c = DWORD(std::min(255L, std::lround(1.2f * float(b))));
        const DWORD color = c << 16 | c << 8 | c;
        // The density is read at one corner of the quad, less than a degree from its centre.
        D3DXVECTOR3 corner(-s, -s, 100), dir;
        D3DXVec3TransformNormal(&dir, &corner, &r);
        D3DXVec3Normalize(&dir, &dir);
        if (uniform() >= map.At(dir)) {
          ++counts_.rejected;
          continue;
        }
        D3DXMATRIX m;
        D3DXMatrixMultiply(&m, &r, &skyMatrix);
        const float quad[6][4] = {{-s, -s, 0, 0}, {-s, s, 0, 1}, {s, -s, 1, 0},
                                  {s, -s, 1, 0},  {-s, s, 0, 1}, {s, s, 1, 1}};
        for (const auto& k : quad) {
          const D3DXVECTOR3 local(k[0], k[1], 100);
          D3DXVECTOR3 w;
          D3DXVec3TransformCoord(&w, &local, &m);
          // The difference of the pointers is the corner's index from 0 to 5, so corner 4 of the
          // star with index 2 goes to vertex 16.
          v[filled * 6 + (&k - quad)] = {w.x, w.y, w.z, color, k[2], k[3], 0, 0};
        }
        // Advanced only for a placed star, so one that is given up leaves no gap in the buffer.
        ++filled;
        ++counts_.bigByClass[cls];
        placed = true;
      }
      if (!placed) ++counts_.missing;
    }
    roBigStars_->UnlockVertices();
    roBigStars_->GetMaterial(0)->SetPrimitiveCount(filled * 2);
  }
  if (counts_.missing)
    WriteLog("TStarsClass.Generate: the density map " + DensityMapFile(skyTextureFile) + " left " +
             std::to_string(counts_.missing) + " stars out");
}

void TStarsClass::RenderSelf() {
  if (!d3dd) return;
  d3dd->SetTransform(D3DTS_WORLD, &WorldMatrix());
  // The sky uses its own near and far distances instead of leaving the choice to the camera.
  if (IRenderCamera* camera = GetCamera()) camera->ApplyTransforms(true, nullptr, nullptr, kEnvNear, kEnvFar);
  PreRender();
  // Tested after PreRender, so a hidden unit still goes through the steps above.
  if (!_Is(BRU_VISIBLE)) return;
  for (int32_t i = 0; i < RenderObjectCount(); ++i)
    if (auto* ro = static_cast<TRenderObject*>(RenderObject(i))) ro->Draw();
}

// ---- suns ----

void TSunsClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  _Include(BRU_BLENDED | BRU_SUNS);
}

bool TSunsClass::Build(CMTreeClass* tree, const std::string& lightName) {
  const CMLightStruct* light = tree->GetLight(lightName);
  if (!light) {
    ReportError("!_cmtree.GetLight(_objName,plight)", "mhl");
    return false;
  }
  // All four components are copied, so the sun does not depend on the tree for its colour later.
  std::copy(light->color, light->color + 4, color_);
  SetPosition(light->position);
  SetName(lightName);
  SetSortValue(0.14f);
  if (const BoundingSphereStruct* sphere = tree->FindBoundingSphere(lightName + "_mesh")) {
    D3DXMATRIX m;
    // The radius scales the three axes, so a unit axis becomes 50 long for a radius of 50. The
    // copied matrix still carries the light's position, hence the sphere's centre is set after it.
    GetTransformMatrix(m);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m.m[r][c] *= sphere->radius;
    SetBaseMatrix(m);
    SetPosition(sphere->center);
    _Include(BRU_BILLBOARD);
  }
  return true;
}

void TSunsClass::GetColorVector(float out[4]) const { CMARGBToColor(color2_, out); }

void TSunsClass::GetTransformPosition(D3DXVECTOR3& out) const {
  D3DXMATRIX m;
  GetTransformMatrix(m);
  out = D3DXVECTOR3(m._41, m._42, m._43);
}

void TSunsClass::Free() {
  // The sun leaves the list before the base class frees it, or the list would keep a dangling
  // pointer. The set or its list may already be gone.
  if (TEnvironmentSet* set = RE_GetEnvironmentSet(); set && set->suns) {
    auto& suns = *set->suns;
    suns.erase(std::remove(suns.begin(), suns.end(), this), suns.end());
  }
  TBaseRenderUnit::Free();
}
