/*
 * Forwards the game's camera calls to an engine camera that Init makes; before Init the forwarding
 * calls do nothing and the getters give fixed defaults. Tick updates the camera first and then
 * reads its pose back for the sound listener, so both describe the same frame. A scripted shot
 * takes a longer path: the helpers read a task point's children as text, numbers and vectors,
 * ReadCutSceneParams turns them into mode bits and fields, and StartCutScene passes the record on
 * with the near objects and the end event. Objects named in a shot are resolved to render units
 * through the game's object list.
 */
#include "game/ge_camera.h"

#include <cmath>
#include <exception>

#include "core/Errors.h"
#include "core/VarManager.h"
#include "core/misc.h"
#include "game/ge_events.h"
#include "game/ge_objects.h"
#include "game/ge_params.h"
#include "render/RE_BaseRenderUnit.h"
#include "sound/SE_SoundEngine.h"

// The accessor returns a reference to the pointer, so the creator of the camera stores it by
// assigning to the call. It is null until then, which is why users of it test the result first.
TGameCamera*& GameCamera() {
  static TGameCamera* c = nullptr;
  return c;
}

TGameCamera::~TGameCamera() {
  if (!camera_) return;
  // The shared engine pointer is cleared just when it still names this camera, so another camera
  // set there meanwhile stays in place. This comes before Free, so the shared pointer is not left
  // on a released camera.
  if (GameEngineCamera() == camera_) GameEngineCamera() = nullptr;
  camera_->Free();
}

void TGameCamera::Init() {
  // A second Init keeps the existing camera and merely makes it current again and rereads its
  // field of view.
  if (!camera_) camera_ = new CameraClass("generic");
  GameEngineCamera() = camera_;
  camera_->SetFOV(SpVars().GetFloat("cam.fov"));
}

void TGameCamera::ApplyStartFlags(uint32_t lo, uint32_t) {
  if (camera_ && (lo & 1)) camera_->SetMouseControl(true);
}

void TGameCamera::Tick(float ms) {
  if (!camera_) return;
  // The update and the listener have separate try blocks, so a fault in the camera's update is
  // reported and the sound listener still gets a position for this frame.
  try {
    camera_->Update(ms);
  } catch (const std::exception&) {
    ReportError("TGameCamera.Tick: Camera Update fault", "mhl");
  }
  ISoundEngine* sound = SoundEngine();
  if (!sound) return;
  try {
    D3DXVECTOR3 eye, dir, up, velocity;
    camera_->GetEyePosition(eye);
    camera_->GetDirection(dir);
    camera_->GetUpVector(up);
    camera_->GetVelocity(velocity);
    sound->SetListenerPosition(eye);
    sound->SetListenerOrientation(dir, up * -1.0f);
    sound->SetListenerVelocity(velocity);
  } catch (const std::exception&) {
    ReportError("TGameCamera.Tick: SoundEngine UpdateListener fault", "mhl");
  }
}

void TGameCamera::MouseMove(int32_t dx, int32_t dy) {
  if (camera_) camera_->MouseMove(dx, dy, 20.0f);
}

void TGameCamera::SetLookButtons(uint8_t a, uint8_t b) {
  if (camera_) camera_->SetLookButtons(a, b);
}

void TGameCamera::SetLookAtObject(TBaseRenderUnit* unit) {
  // A null unit leaves the camera's present target and distance as they are.
  if (!camera_ || !unit) return;
  camera_->SetObject(unit);
  camera_->SetDistanceRange(100, 900);
  camera_->SetDistancePercent(550);
  camera_->SetOrbitTarget(unit);
}

void TGameCamera::StartLookAround(TBaseRenderUnit* unit, float fov, float minPercent, float maxPercent) {
  if (camera_) camera_->StartLookAround(unit, fov, minPercent, maxPercent);
}

void TGameCamera::StopLookAround() {
  if (camera_) camera_->StopLookAround();
}

void TGameCamera::Zoom(float percent) {
  if (camera_) camera_->Zoom(percent);
}

void TGameCamera::SetZoom(float factor) {
  if (camera_) camera_->SetZoom(factor);
}

void TGameCamera::SetFOV(float degrees) {
  if (camera_) camera_->SetFOV(degrees);
}

float TGameCamera::GetFOV() const { return camera_ ? camera_->GetFOV() : 0.0f; }

void TGameCamera::SetPosition(const D3DXVECTOR3& v) {
  if (camera_) camera_->SetEyePosition(v);
}

void TGameCamera::GetPosition(D3DXVECTOR3& out) const {
  // Without a camera the getters still write their output: the eye at the origin, the direction
  // along +x and up along +z. Callers therefore need not initialise the vector they pass.
  if (camera_)
    camera_->GetEyePosition(out);
  else
    out = D3DXVECTOR3(0, 0, 0);
}

void TGameCamera::SetDirection(const D3DXVECTOR3& v) {
  if (camera_) camera_->SetDirection(v);
}

void TGameCamera::GetDirection(D3DXVECTOR3& out) const {
  if (camera_)
    camera_->GetDirection(out);
  else
    out = D3DXVECTOR3(1, 0, 0);
}

void TGameCamera::SetUpVector(const D3DXVECTOR3& v) {
  if (camera_) camera_->SetUpVector(v);
}

void TGameCamera::GetUpVector(D3DXVECTOR3& out) const {
  if (camera_)
    camera_->GetUpVector(out);
  else
    out = D3DXVECTOR3(0, 0, 1);
}

void TGameCamera::SetFreeLookMode() {
  if (camera_) camera_->StartFreeLook();
}

void TGameCamera::ResetFreeLookMode() {
  if (camera_) camera_->StopFreeLook();
}

void TGameCamera::SetFreeLookModeVelocity(const D3DXVECTOR3& v) {
  if (camera_) camera_->SetFreeLookVelocity(v);
}

void TGameCamera::SetFreeLookModeRotVelocity(float v) {
  if (camera_) camera_->SetFreeLookRotVelocity(v);
}

void TGameCamera::SetCockpitMode(TBaseRenderUnit* unit, TBaseRenderUnit* eyeUnit, TBaseRenderUnit* secondUnit,
                                 float lean, float acceleration) {
  if (camera_) camera_->SetCockpitMode(unit, eyeUnit, secondUnit, lean, acceleration);
}

void TGameCamera::ResetCockpitMode() {
  if (camera_) camera_->ResetCockpitMode();
}

void TGameCamera::CockpitLookUp(float x) {
  if (camera_) camera_->CockpitLookUp(x);
}

void TGameCamera::CockpitLookDown(float x) {
  if (camera_) camera_->CockpitLookDown(x);
}

void TGameCamera::CockpitLookLeft(float x) {
  if (camera_) camera_->CockpitLookLeft(x);
}

void TGameCamera::CockpitLookRight(float x) {
  if (camera_) camera_->CockpitLookRight(x);
}

void TGameCamera::CockpitLookReset() {
  if (camera_) camera_->CockpitLookReset();
}

void TGameCamera::StartAlignToObjOri(const std::vector<std::string>& values) {
  if (!camera_) return;
  float v[3] = {0, 0, 0};
  // A null pointer marks an absent number, which keeps it apart from a given zero. For the values
  // "", "45" the camera receives null, a pointer to 45 and null. Entries beyond the third are
  // ignored.
  const float* p[3] = {nullptr, nullptr, nullptr};
  for (size_t i = 0; i < 3 && i < values.size(); ++i)
    if (!values[i].empty()) {
      v[i] = ads2f(values[i], "TGameCamera.StartAlignToObjOri");
      p[i] = &v[i];
    }
  // The pointers lead into the local array v and are good just for the length of this call.
  camera_->StartAlignToObjOri(p[0], p[1], p[2]);
}

void TGameCamera::BeginSplineMode() {
  if (camera_) camera_->BeginSplineMode();
}

void TGameCamera::PlaySpline(const TWayNodeArray& nodes, ISplineEndCallback* onEnd) {
  if (camera_) camera_->PlaySpline(nodes, onEnd);
}

void TGameCamera::HaltSpline() {
  if (camera_) camera_->HaltSpline();
}

void TGameCamera::ResumeSpline() {
  if (camera_) camera_->ResumeSpline();
}

void TGameCamera::EndSplineMode() {
  if (camera_) camera_->EndSplineMode();
}

void TGameCamera::StartQuake(uint8_t fade, float duration, float amplitude, float frequency) {
  if (camera_) camera_->StartQuake(fade, duration, amplitude, frequency);
}

namespace {

constexpr const char* kCutSceneContext = "TGameCamera.StartCutScene";

// A missing child and an empty one give the same empty text, so readers of a shot cannot tell them
// apart.
std::string PointText(TBaseGameObject* point, const std::string& name) {
  TBaseGameObject* c = point->Get(name);
  return c ? c->stringValue() : std::string();
}

float NumberOf(TBaseGameObject* point, const std::string& name) {
  return ads2f(PointText(point, name), kCutSceneContext);
}

// A missing child, or one that is not a vector parameter, gives the zero vector, because
// dynamic_cast yields null for both.
D3DXVECTOR3 VectorOf(TBaseGameObject* point, const std::string& name) {
  D3DXVECTOR3 v(0, 0, 0);
  if (auto* p = dynamic_cast<TGameObjectVectorParam*>(point->Get(name))) p->getValue(v.x, v.y, v.z);
  return v;
}

}  // namespace

TBaseRenderUnit* SceneUnitOf(const std::string& name) {
  TBaseGameObjectList* obj = GameGlobals().obj;
  // Null is carried through each lookup, so a missing list, object, link or render unit ends in a
  // null result.
  TBaseGameObject* o = obj ? obj->Get(name) : nullptr;
  auto* hex = dynamic_cast<TGameObjectFreeLink*>(o ? o->Find("hex") : nullptr);
  return hex ? dynamic_cast<TBaseRenderUnit*>(hex->Value()) : nullptr;
}

TCutSceneParams ReadCutSceneParams(TBaseGameObject* point, std::vector<TBaseRenderUnit*>& nearObjects,
                                   std::string& type) {
  TCutSceneParams r;
  type = PointText(point, "cinematic_type");
  // At most one of these flags is true, since the type is a single text. They pick the mode bits
  // here and decide below which children of the point are read.
  const bool farNear = type == "far_near_lock", middle = type == "middle_look", moveTo = type == "move_to_obj",
             moveWith = type == "move_with_obj";
  if (farNear) r.mode = CA_CUTMODE_FARNEARLOCK | CA_CUTMODE_LOCKED;
  if (middle) r.mode = CA_CUTMODE_MIDDLELOOK | CA_CUTMODE_LOCKED;
  if (moveTo) r.mode = CA_CUTMODE_FIXEDDIR | CA_CUTMODE_MOVETOOBJ;
  if (moveWith) {
    r.mode = CA_CUTMODE_MOVEWITHOBJ;
    // The switch counts as on just for the exact text "true". The inertia number is read together
    // with its mode bit, so it keeps its default when the bit is off.
    if (PointText(point, "use_ori_inertia") == "true") {
      r.mode |= CA_CUTMODE_ORIINERTIA;
      r.inertOri = NumberOf(point, "inert_ori_param");
    }
    if (PointText(point, "use_pos_inertia") == "true") {
      r.mode |= CA_CUTMODE_POSINERTIA;
      r.inertPos = NumberOf(point, "inert_pos_param");
    }
  }
  if (farNear || moveWith) {
    if (PointText(point, "far_basis") == "auto") r.farBasisAuto = 1;
    r.velocity = NumberOf(point, "velocity");
    r.angle = NumberOf(point, "far_angle");
    r.farFrom = NumberOf(point, "far_from");
    r.farTo = NumberOf(point, "far_to");
  }
  if (moveTo) r.ori = VectorOf(point, "ori");
  // Every type but middle_look reads the near fields, an unknown one included.
  if (!middle) {
    if (PointText(point, "near_basis") == "auto") r.nearBasisAuto = 1;
    r.nearFrom = VectorOf(point, "near_from");
    r.nearTo = VectorOf(point, "near_to");
    r.nearFromDist = NumberOf(point, "near_from_dist");
    r.nearToDist = NumberOf(point, "near_to_dist");
  } else {
    // A middle_look shot fills the same angle field from "camera_angle" that the far shots fill
    // from "far_angle".
    r.angle = NumberOf(point, "camera_angle");
    // The sign is dropped and the percentage becomes a fraction kept below one half: -30 gives
    // 0.3, while 50 and 80 both give 0.49.
    r.screenPercent = std::fabs(NumberOf(point, "screen_percent")) / 100.0f;
    if (r.screenPercent >= 0.5f) r.screenPercent = 0.49f;
  }
  // A move_with_obj shot has its far object ignored, even if the point names one.
  if (!moveWith) {
    const std::string far = PointText(point, "far_obj");
    if (!far.empty()) r.farObj = SceneUnitOf(far);
  }
  if (TBaseGameObject* list = point->Get("near_objs")) {
    int it = 0;
    list->EnumFirst(it);
    TBaseGameObject* child = nullptr;
    // A named object without a render unit still adds an entry, a null one, so the vector keeps
    // step with the list's non-null children.
    while (list->EnumNext(it, child))
      if (child) nearObjects.push_back(SceneUnitOf(child->stringValue()));
  }
  r.animationTime = NumberOf(point, "animation_time");
  return r;
}

void TGameCamera::StartCutScene(TBaseGameObject* point, TGameEvent* endEvent) {
  if (!camera_ || !point) return;
  std::vector<TBaseRenderUnit*> targets;
  std::string type;
  const TCutSceneParams params = ReadCutSceneParams(point, targets, type);
  // The camera gets the record before the mode is tested, so a shot whose mode stays 0 is both
  // passed on and reported by its type text.
  camera_->StartCutScene(endEvent, targets, params);
  if (params.mode == 0) ReportError("TGameCamera.StartCutScene : unknown cinematic_type = " + type, "mhl");
}

void TGameCamera::StopCutScene() {
  if (camera_) camera_->StopCutScene();
}

void TGameCamera::SetCameraLUAOperateMode() {
  ReportError("TGameCamera.SetCameraLUAOperateMode : не поддерживается", "mhl");
}

void TGameCamera::SetCameraCommand() { ReportError("TGameCamera.SetCameraCommand : не поддерживается", "mhl"); }

void TGameCamera::SetCameraParams() { ReportError("TGameCamera.SetCameraParams: не поддерживается", "mhl"); }
