/*
 * Keeps a fixed set of random points in eight cubic cells around the game camera and turns them
 * into short lines every frame. Init calls Setup, which makes the line buffer and the points. Tick
 * then reads the camera through UpdateCamera, works out the streak length and lets Rebuild move
 * the cells and write the vertices that RenderSelf draws. A cell entry and the point list of the
 * same index belong together, so an entry given a new place takes its points along.
 */
#include "scene/RE_Dust.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/RE_Pause.h"
#include "core/misc.h"
#include "render/RE_Camera.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderObject.h"
#include "render/RE_RenderStates.h"
#include "scene/RE_Environment.h"
#include "core/LuaEval.h"

namespace {

// Depth test, lighting and depth writes off, clipping on.
constexpr uint64_t kDustStates = 0x1002A;
constexpr int32_t kDustTechnique = 51;

struct DustVertex {
  float x, y, z;
  DWORD color;
  float u0, v0, u1, v1;
};
// Position takes 12 bytes, colour 4 and texture coordinates 16. Rebuild writes these structs
// straight into the locked buffer, so padding would shift every later vertex.
static_assert(sizeof(DustVertex) == 32);

// The wanted cells around the camera's grid point, in their order.
constexpr int kOffsets[8][3] = {{0, 0, 0},  {-1, 0, 0},  {0, 0, -1},  {-1, 0, -1},
                                {0, -1, 0}, {-1, -1, 0}, {0, -1, -1}, {-1, -1, -1}};

}  // namespace

void DustClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  _Include(BRU_BLENDED | BRU_DUST);
  SetName("dust");
  strID = "dust";
  for (Cell& c : cells_) c = Cell{};
  camera_ = previousCamera_ = D3DXMATRIX();
  baseColor_ = 0xFF302020;
  Setup(5000, 250.0f, 25.0f);
}

void DustClass::Setup(int32_t count, float outer, float inner) {
  // 1.
  count_ = count;
  // Whole division drops the remainder: 5000 and 5001 both give 625 per cell. The buffer is sized
  // from the full count, so the points cannot outgrow it.
  perCell_ = count / kCells;
  outer_ = outer;
  inner_ = inner;
  band_ = (outer - inner) * 0.5f;
  // The camera is at most half a cell from the corner its eight cells share, on each axis, so an
  // edge of two outer radii keeps the outer sphere inside them. With cells of 500, a camera at x =
  // 300 rounds to the corner at 500; the cells span 0 to 1000 and the sphere 50 to 550.
  cellSize_ = outer * 2;
  // 2. Two lines per point, rewritten every frame.
  if (ro_) ro_->Free();
  ro_ = new TRenderObject();
  ro_->Init(D3DPOOL_SYSTEMMEM, kDustStates, 0, RO_LINES, 0, uint32_t(2 * count), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY);
  ro_->SetName("dust");
  ro_->GetMaterial(0)->SetTexturingTechnique(kDustTechnique);
  // Nothing is drawn until Rebuild has filled the buffer.
  ro_->GetMaterial(0)->SetPrimitiveCount(0);
  IRenderStatesInterface* rs = nullptr;
  ro_->GetRenderStates(rs);
  if (rs) rs->AddSetState(D3DRS_DIFFUSEMATERIALSOURCE, 1, "");
  // 3. The points, once.
  std::mt19937 rng(std::random_device{}());
  const int t = static_cast<int>(cellSize_);
  std::uniform_int_distribution<int> coord(0, std::max(0, t - 1));
  for (auto& cell : points_) {
    cell.resize(size_t(perCell_));
    for (D3DXVECTOR3& p : cell) p = D3DXVECTOR3(float(coord(rng)), float(coord(rng)), float(coord(rng)));
  }
}

bool DustClass::DustLoadFromLua(const std::string& sky) {
  const std::string t = "mesh[" + LuaQuote(sky) + "].DustParticles";
  if (ScriptLength(t) == "0")
    ReportError("DustClass.DustLoadFromLua: " + t + ", DustParticles must be declared", "mhl");
  const std::string context = "DustClass.DustLoadFromLua: " + GetName();
  // An empty answer leaves the value already held, here and for the settings below.
  if (const std::string v = EvalLuaString(t + ".DustLen"); !v.empty()) dustLen_ = ads2f(v, context + ", DustLen");
  if (const std::string v = EvalLuaString(t + ".BaseColor"); !v.empty())
    baseColor_ = DWORD(ads2i("$" + v, context + ", BaseColor"));
  if (const std::string v = EvalLuaString(t + ".DecayConstant"); !v.empty())
    decay_ = ads2f(v, context + ", DecayConstant");
  if (const std::string v = EvalLuaString(t + ".LenghDecayConstant"); !v.empty())
    lengthDecay_ = ads2f(v, context + ", LenghDecayConstant");
  return true;
}

void DustClass::SetEnvironment(TEnvironmentClass* environment) {
  environment_ = environment;
  if (environment) AddMutualSubscriber(environment);
}

void DustClass::UpdateCamera(const IRenderCamera& camera) {
  previousCamera_ = camera_;
  previous_ = position_;
  camera.GetPosition(position_);
  camera.GetCameraMatrix(camera_);
  // Halves go to the even neighbour, as every rounding of the game does.
  camCell_[0] = int32_t(RoundHalfEven(position_.x / cellSize_));
  camCell_[1] = int32_t(RoundHalfEven(position_.y / cellSize_));
  camCell_[2] = int32_t(RoundHalfEven(position_.z / cellSize_));
}

void DustClass::Tick(float ms) {
  // 1. The game's engine camera.
  IRenderCamera* camera = GameEngineCamera();
  if (!camera) return;
  // 2. After a long frame the streaks vanish.
  UpdateCamera(*camera);
  // The second call makes the previous and current camera equal, so both the distance moved and
  // the apparent motion come out as zero.
  if (ms > 100) UpdateCamera(*camera);
  // 3.
  if (ms != 0) {
    // Speed per millisecond times the dust length: 20 units in 10 ms at length 15 give 30 to
    // either side of the point. A frame of 0 ms keeps the last streak.
    const D3DXVECTOR3 moved = position_ - previous_;
    streak_ = D3DXVec3Length(&moved) / ms * dustLen_;
  }
  // 4.
  if (!(RenderPause() && RenderPause()->IsPaused())) Rebuild();
}

void DustClass::Rebuild() {
  // 1-2. Cells that stay keep their entry; the others take the free entries with their points.
  int32_t wanted[kCells][3];
  bool placed[kCells] = {};
  for (int i = 0; i < kCells; ++i)
    for (int k = 0; k < 3; ++k) wanted[i][k] = camCell_[k] + kOffsets[i][k];
  for (Cell& c : cells_) {
    c.used = false;
    for (int w = 0; w < kCells; ++w)
      if (!placed[w] && c.x == wanted[w][0] && c.y == wanted[w][1] && c.z == wanted[w][2]) {
        // Each wanted cell is claimed once, so as many entries stay free as cells remain unplaced,
        // and the next loop finds one for each. When the shared corner goes from 0 to 1 on x, the
        // four entries at 0 stay and the four at -1 move to 1.
        placed[w] = true;
        c.used = true;
        break;
      }
  }
  for (int w = 0; w < kCells; ++w) {
    if (placed[w]) continue;
    for (Cell& c : cells_)
      if (!c.used) {
        c = {wanted[w][0], wanted[w][1], wanted[w][2], true};
        break;
      }
  }
  // 3.
  D3DXMATRIX ipm;
  if (!D3DXMatrixInverse(&ipm, nullptr, &previousCamera_)) ipm = D3DXMATRIX();
  // 4-5.
  void* data = nullptr;
  // Four vertices per point is the most the loop can write. A failed lock returns before the
  // primitive count is touched.
  if (!ro_ || ro_->LockVertices(data, 0, UINT(4 * count_), D3DLOCK_DISCARD) != D3D_OK || !data) return;
  auto* v = static_cast<DustVertex*>(data);
  int32_t i = 0;
  const float alpha = float(baseColor_ >> 24) / 255.0f;
  for (int e = 0; e < kCells; ++e) {
    const D3DXVECTOR3 origin(float(cells_[e].x) * cellSize_, float(cells_[e].y) * cellSize_,
                             float(cells_[e].z) * cellSize_);
    for (const D3DXVECTOR3& point : points_[e]) {
      const D3DXVECTOR3 p = point + origin;
      const D3DXVECTOR3 toCamera = p - position_;
      const float d = D3DXVec3Length(&toCamera);
      if (d < inner_ || d > outer_) continue;
      // a. Where the point would be had it kept its place relative to the camera.
      D3DXVECTOR3 local, kept;
      D3DXVec3TransformCoord(&local, &p, &ipm);
      D3DXVec3TransformCoord(&kept, &local, &camera_);
      D3DXVECTOR3 m = p - kept;
      // Taken before m is normalised, because the fade below needs the size of the motion while
      // the drawn length comes from streak_ alone.
      const float mLen = D3DXVec3Length(&m) * 2;
      if (D3DXVec3Length(&m) > 0) D3DXVec3Normalize(&m, &m);
      m *= streak_;
      const D3DXVECTOR3 head = p + m, tail = p - m;
      // b. Faded in from the inner radius and out towards the outer one.
      const float e2 = d - inner_;
      // Rises from 0 at the inner radius to 1 in mid-ring and falls back to 0 at the outer one.
      // With radii 25 and 250, a distance of 81.25 gives 56.25 / 112.5 = 0.5. The distance test
      // above keeps it from going negative.
      float w = e2 <= band_ ? e2 / band_ : (2 * band_ - e2) / band_;
      w *= alpha;
      // Fast apparent motion dims the line: with a decay of 1500, a length of 750 leaves 0.5
      // squared, which is 0.25, and 1500 or more leaves 0.
      const float u = std::pow(std::max(0.0f, 1.0f - mLen / lengthDecay_), 2.0f);
      color_ = ScaleColorRGB(baseColor_, u * w);
      // c. Two lines fading from the point to either end.
      v[i++] = {tail.x, tail.y, tail.z, 0, 0, 0, 0, 0};
      v[i++] = {p.x, p.y, p.z, color_, 0, 0, 0, 0};
      v[i++] = {head.x, head.y, head.z, 0, 0, 0, 0, 0};
      v[i++] = {p.x, p.y, p.z, color_, 0, 0, 0, 0};
    }
  }
  // 6.
  ro_->UnlockVertices();
  // Two vertices make a line. Skipped points leave no gaps, since i advances only on a write.
  ro_->GetMaterial(0)->SetPrimitiveCount(i / 2);
}

int32_t DustClass::LineCount() const { return ro_ ? ro_->GetMaterial(0)->GetPrimitiveCount() : 0; }

void DustClass::RenderSelf() {
  if (!d3dd) return;
  // The vertices are already in world space, so no unit transform may be added.
  const D3DXMATRIX identity;
  d3dd->SetTransform(D3DTS_WORLD, &identity);
  PreRender();
  if (_Is(BRU_VISIBLE) && ro_) ro_->Draw();
}

void DustClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS && environment_ && sender == static_cast<IEngineObject*>(environment_)) {
    // The dust hangs under the render root and not under its environment, so it has to ask for its
    // own release when the environment goes.
    environment_ = nullptr;
    MarkForRelease();
  }
  TBaseRenderUnit::Message(sender, code, param);
}

void DustClass::Free() {
  if (ro_) ro_->Free();
  ro_ = nullptr;
  TBaseRenderUnit::Free();
}
