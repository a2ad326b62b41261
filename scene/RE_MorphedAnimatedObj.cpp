/*
 * Plays one animated unit in one of two ways that Load picks: a media clip found for its key, or a
 * model whose morph result is blended as it is drawn. Init signs the unit up with the global
 * updater; a step from there reaches Tick, which advances the time in seconds, and CalcCurFrame
 * turns time and duration into the phase and the key index that RenderSelf blends by. Load has to
 * find the animation model first, since the duration comes from its first track. Loop, pause and
 * visibility changes also go to an optional companion unit.
 */
#include "scene/RE_MorphedAnimatedObj.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/Paths.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "core/GameIniTable.h"
#include "scene/CA_CameraAdapter.h"
#include "render/CMParser.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderObject.h"
#include "render/RE_RenderStates.h"
#include "render/RE_VideoRenderer.h"
#include "scene/RE_Animator.h"
#include "scene/RE_Attachments.h"
#include "render/RE_Morph.h"
#include "scene/RE_Multirole.h"
#include "core/LuaEval.h"
#include "core/RE_Pause.h"

// One maker serves all units; it is empty until RegisterMorphedVideoMaker fills it, so Load tests
// it before the call.
MorphedVideoMaker& MorphedVideoFactory() {
  static MorphedVideoMaker maker;
  return maker;
}

namespace {
// A clip of the video renderer as the object drives it.
class VideoRendererClip final : public IMorphedVideo {
 public:
  explicit VideoRendererClip(VideoRendererClass* video) : video_(video) {}
  void Play() override { video_->Play(); }
  void Stop() override { video_->Stop(); }
  void SetVisible(bool on) override { video_->SetVisible(on); }
  void SetLoop(bool on) override { video_->SetLoop(on); }
  void Render(const D3DVIEWPORT9& rect) override {
    video_->SetScreenRect(static_cast<float>(rect.X), static_cast<float>(rect.Y), static_cast<float>(rect.Width),
                          static_cast<float>(rect.Height));
    video_->Render();
  }
  void SetOnEnd(IEngineObject* event) override { video_->SetOnEnd(event); }
  // The clip deletes itself after letting its renderer go, so the pointer must not be used again.
  void Release() override {
    video_->Release();
    delete this;
  }

 private:
  VideoRendererClass* video_;
};
}  // namespace

void RegisterMorphedVideoMaker() {
  MorphedVideoFactory() = [](const std::string& file) -> IMorphedVideo* {
    auto* video = new VideoRendererClass();
    video->Load(file);
    video->Stop();
    return new VideoRendererClip(video);
  };
}

namespace {
// The option bits of a load: the background from the second key's model,
// the scene colour from the background.
constexpr uint64_t kMorphBackgroundFromSecondKey = 1, kMorphAmbientFromBackground = 2;
// The creation options of eyes and backgrounds.
constexpr uint64_t kMorphEyeOptions = 8;

// mesh["<key>"].<field> as a script expression.
std::string MeshField(const std::string& key, const char* field) { return "mesh[" + LuaQuote(key) + "]." + field; }

// The model of a second key: its path + "/" + the key + ".cm".
std::string SecondKeyModelFile(const std::string& secondKey) {
  return EvalLuaString(MeshField(secondKey, "path")) + "/" + secondKey + ".cm";
}
}  // namespace

std::string CinematicMediaFile(const std::string& key) {
  std::error_code ec;
  for (const char* ext : {".avi", ".wmv", ".ogg"}) {
    const std::string file = DataRoot + "cinematics/" + key + ext;
    // With the error code a failed check does not throw but counts as no file.
    if (std::filesystem::exists(file, ec)) return file;
  }
  return "";
}

HRESULT TMorphedAnimatedObjClass::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IUpdatableInterface) {
    *out = static_cast<IUpdatableInterface*>(this);
    return S_OK;
  }
  return TBaseRenderUnit::QueryInterface(iid, out);
}

void TMorphedAnimatedObjClass::Init(TBaseRenderUnit* parent) {
  TBaseRenderUnit::Init(parent);
  SetName("MorphedAnimatedObj");
  _Include(BRU_OPAQUE | BRU_MORPHED | BRU_MOUNTED);
  animFlags_ = 0;
  video_ = nullptr;
  if (GlobalUpdater()) GlobalUpdater()->AddClient(static_cast<IUpdatableInterface*>(this));
}

// Casts to the same interface pointer that Init registered and asks for it first, so a unit that
// is not registered is left as it is.
void TMorphedAnimatedObjClass::LeaveUpdater() {
  IEngineObject* self = static_cast<IUpdatableInterface*>(this);
  if (GlobalUpdater() && GlobalUpdater()->HasClient(self)) GlobalUpdater()->RemoveClient(self);
}

void TMorphedAnimatedObjClass::Free() {
  // Leaving the updater comes first, so that no later step ticks a unit whose parts are gone.
  LeaveUpdater();
  if (cameraAdapter_) cameraAdapter_->Release();
  cameraAdapter_ = nullptr;
  if (video_) video_->Release();
  video_ = nullptr;
  companion_ = nullptr;
  TBaseRenderUnit::Free();
}

void TMorphedAnimatedObjClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  // Without this, SetLoop, SetPaused and SetVisible would go on calling a companion that no longer
  // exists.
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS) ClearRefIfSame(sender, companion_);
  TBaseRenderUnit::Message(sender, code, param);
}

TBaseRenderUnit* TMorphedAnimatedObjClass::CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) {
  TBaseRenderUnit* c = TBaseRenderUnit::CreateCopy(cls, parent);
  if (auto* m = dynamic_cast<TMorphedAnimatedObjClass*>(c)) {
    // The copied phase and key hold until the copy's next CalcCurFrame, which works them out from
    // the copy's own time.
    m->animFlags_ = animFlags_;
    m->phase_ = phase_;
    m->key_ = key_;
    m->duration_ = duration_;
  }
  return c;
}

void TMorphedAnimatedObjClass::SetAnimationModel(CMTreeClass* tree) {
  SetCMTree(tree, false);
  duration_ = FirstTrackDuration(tree);
}

// Runs in stages and may end early: after a clip, a missing model, a missing animation or a
// missing scene the later stages do not run, but the unit stays a child of its parent with what it
// has so far.
void TMorphedAnimatedObjClass::Load(const std::string& key, const std::string& unitName, const std::string& secondKey,
                                    const std::string& object, bool withParts, uint64_t options) {
  // 1. Name, the key's model path, a child of the parent.
  SetName(unitName);
  std::string lastName = EvalLuaString(MeshField(key, "name"));
  const std::string path = EvalLuaString(MeshField(key, "path")) + "/";
  try {
    if (Parent()) Parent()->AddChild(this);
  } catch (const std::exception&) {
    ReportError("TMorphedAnimatedObjClass.Load  AV (1)", "mhl");
    return;
  }
  // 2-3. A clip or a sound of the key comes first; the object then has no
  // model.
  if (video_ || !media_.empty()) return;
  // The file name is kept even when no player can be made for it, so HasMedia still holds and a
  // second Load returns at the test above.
  media_ = CinematicMediaFile(key);
  if (!media_.empty()) {
    if (MorphedVideoFactory()) video_ = MorphedVideoFactory()(media_);
    // Without a renderer the clip stays blank: a line in the log, not the end
    // of the game.
    if (!video_) WriteLog("TMorphedAnimatedObjClass.Load: no player for " + media_ + ", shown blank");
    return;
  }
  // 4. The model and the morph render object of the object.
  model_ = GameModel(path + key + ".cm");
  if (!model_) return;
  if (TRenderObject* ro = model_->CreateMorphRO(object, 0, kMorphResultOption)) {
    SetTransformMatrix(ro->Matrix);
    AddRenderObject(ro, true);
  }
  // 5. The animation model.
  std::string animFile = path + key + ".cma";
  // A second key replaces both the animation file and the entry name used for the sub-objects at
  // the end. With path "m/a", key "k" reads "m/a/k.cma"; a second key "s" with path "m/b" reads
  // "m/b/s.cm" instead.
  if (!secondKey.empty()) {
    lastName = EvalLuaString(MeshField(secondKey, "name"));
    animFile = SecondKeyModelFile(secondKey);
  }
  WriteLog("Loading animation from CMA: " + animFile);
  CMTreeClass* anim = GameModel(animFile);
  if (!anim) return;
  SetCMTree(anim, false);
  SetKeyAnimationFromCM(this, anim, object);
  // 6. Eyes, decoration, the model's lamps and the background.
  CMTreeClass* background = nullptr;
  if (withParts) {
    AttachEyes(model_, anim);
    AttachDecorParts(model_);
    if (Parent()) AddLampsFromCMLights(Parent(), anim, model_);
    // The background comes from the unit's own model unless the option names the second key's;
    // only in that case is the background pointer set, which the scene colour below depends on.
    CMTreeClass* source = model_;
    if (options & kMorphBackgroundFromSecondKey)
      source = background = GameModel(SecondKeyModelFile(secondKey));
    if (source && source->GetGeomobject("background") && Parent()) {
      MultiroleBRUClass* part = AddMultiroleFromCM("background", Parent(), source, nullptr, kMorphEyeOptions);
      part->_Include2(BRUO_KEEPLIGHTS);
      Parent()->AddChild(part);
      part->SetVisible(true);
    }
  }
  // 7. The preview scene the object belongs to takes the scene colour.
  TBaseRenderUnit* scene = FindAncestorWithFlags(BRU_VIEWPORTSCENE);
  if (!scene) {
    ReportError("TMorphedAnimatedObjClass.Load: VPCH not found", "mhl");
    return;
  }
  if (auto* multirole = dynamic_cast<MultiroleBRUClass*>(scene)) {
    // Option 2 works only together with option 1 and withParts: options 3 takes the second key's
    // colour, while options 2 alone finds no background model and falls back to the unit's own.
    CMTreeClass* colour = (options & kMorphAmbientFromBackground) && background ? background : model_;
    multirole->SetAmbientColor(colour->GetSceneColor());
  }
  // 8-10. The morph tracks and the duration of the first track.
  if (!anim->AnimationTracks().empty() && !anim->GetAnimationRoot()) {
    ReportError("CMAData.PAnimationRoot=nil", "mhl");
    return;
  }
  auto* ro = dynamic_cast<TRenderObject*>(FindRenderObject(object));
  if (!ro) {
    ReportError("(ro:=FindRO(Base)=nil)", "mhl");
  } else if (ro->Morpher()) {
    ro->Morpher()->SetStreamTracks(anim);
  }
  // Reached even when the render object was not found, so the time and the key index still run.
  SetAnimationModel(anim);
  // 11. Two cameras in the animation drive the viewport's camera.
  if (anim->Cameras().size() == 2 && !cameraAdapter_) {
    // The first camera in the list and the second are passed in that order; an adapter from before
    // is kept.
    cameraAdapter_ = new CameraAdapterClass();
    cameraAdapter_->Init(GetCamera(), this);
    cameraAdapter_->AttachAnimators(anim, anim->Cameras()[0].name, anim->Cameras()[1].name);
  }
  // 12. The extra sub-objects of the entry.
  if (Parent()) LoadAdditionalSubobjects(Parent(), lastName, model_);
}

void TMorphedAnimatedObjClass::AttachEyes(CMTreeClass* model, CMTreeClass* anim) {
  for (const char* eye : {"eye1", "eye2"}) {
    // Each eye is optional, and a model with only one of them gets just that one.
    if (!model || !model->GetGeomobject(eye)) continue;
    MultiroleBRUClass* part = AddMultiroleFromCM(eye, this, model, anim, kMorphEyeOptions);
    part->SetVisible(true);
    part->_Include2(BRUO_KEEPLIGHTS);
    // An eye the animation does not move follows the face's blend.
    if (!part->GetKeyAnimation()) part->_Include2(BRUO_MORPHPART);
    AddChild(part);
  }
}

void TMorphedAnimatedObjClass::AttachDecorParts(CMTreeClass* model) {
  if (!model) return;
  auto contains = [](const std::string& name, const char* part) {
    return LowerCase(name).find(part) != std::string::npos;
  };
  // Headsets are parts of the model itself.
  for (const GeomObjStruct& g : model->GeomObjects()) {
    // Names are lowercased before the search, so the pattern has to be lower case: "Headset_01"
    // matches.
    if (!contains(g.name, "headset_")) continue;
    MultiroleBRUClass* part = AddMultiroleFromCM(g.name, this, model, nullptr, 0);
    part->_Include2(BRUO_KEEPLIGHTS);
    part->SetVisible(true);
    // A headset adds no placement of its own, unlike the decorations below, which take their
    // placeholder's matrix.
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    part->SetTransformMatrix(identity);
    AddChild(part);
  }
  // Decorations and helmets are models of their own, placed where the
  // model's placeholder object stands.
  for (const GeomObjStruct& g : model->GeomObjects()) {
    if (!contains(g.name, "exp_decor_") && !contains(g.name, "helmet_")) continue;
    D3DXMATRIX place;
    model->GetObjectMatrix(g.name, place);
    // The placeholder's name doubles as the mesh table key: "helmet_x" with path "m/h" loads
    // "m/h/helmet_x.cm". If that model is missing, only this part is left out.
    CMTreeClass* decor = GameModel(EvalLuaString(MeshField(g.name, "path")) + "/" + g.name + ".cm");
    if (!decor) continue;
    MultiroleBRUClass* part = AddMultiroleFromCM("base", this, decor, nullptr, 0);
    part->_Include2(BRUO_MORPHPART | BRUO_KEEPLIGHTS);
    part->SetVisible(true);
    part->SetTransformMatrix(place);
    AddLampsFromCMLights(part, nullptr, decor);
    AddFlaresFromMeshTable(part, decor, g.name);
    AddChild(part);
  }
}

// Starts at t seconds. A pause is not lifted here, so a paused unit keeps its time until
// SetPaused(false).
void TMorphedAnimatedObjClass::StartAnimation(float t) {
  animFlags_ |= MAO_PLAYING;
  time_ = t;
}

// The call runs on from companion to companion, so the chain must not lead back to this unit.
void TMorphedAnimatedObjClass::SetLoop(bool on) {
  if (on) animFlags_ |= MAO_LOOP;
  else animFlags_ &= ~MAO_LOOP;
  if (companion_) companion_->SetLoop(on);
  if (video_) video_->SetLoop(on);
}

void TMorphedAnimatedObjClass::SetPaused(bool on) {
  if (on) animFlags_ |= MAO_PAUSED;
  else animFlags_ &= ~MAO_PAUSED;
  if (companion_) companion_->SetPaused(on);
}

// The first companion stays until it goes away; later calls change nothing. The subscription is
// what brings Message the news of its end.
void TMorphedAnimatedObjClass::SetCompanion(TMorphedAnimatedObjClass* other) {
  if (companion_ || !other) return;
  companion_ = other;
  AddMutualSubscriber(other);
}

void TMorphedAnimatedObjClass::CalcCurFrame() {
  // A model without tracks has no duration: it stands at its first frame.
  phase_ = duration_ > 0 ? std::min(time_ / duration_, 1.0f) : 0.0f;
  CMTreeClass* anim = GetCMTree();
  if (!anim || anim->AnimationTracks().empty()) return;
  const auto keys = static_cast<int32_t>(anim->AnimationTracks().front().AnimationKeys.size());
  // The fraction is cut off, so the last key comes only at phase 1: with 11 keys, 1.1 s of 2 s
  // gives phase 0.55, 10 * 0.55 = 5.5 and key 5.
  key_ = keys > 0 ? static_cast<int32_t>(std::trunc(static_cast<float>(keys - 1) * phase_)) : 0;
}

void TMorphedAnimatedObjClass::Tick(float ms) {
  if (GamePaused()) return;
  // A visible unit loses its pause at each tick, and its companion with it, so a pause lasts only
  // while the unit is hidden.
  if (_Is(BRU_VISIBLE)) SetPaused(false);
  if (animFlags_ & MAO_PLAYING) {
    if (!(animFlags_ & MAO_PAUSED)) time_ += ms * 0.001f;
    // A loop restarts at exactly 0 and drops the overshoot: 2.03 s of 2 s becomes 0, not 0.03.
    // Without a loop the time stays past the end, and the capped phase holds the last key.
    if (time_ >= duration_) {
      if (animFlags_ & MAO_LOOP) time_ = 0;
      else animFlags_ &= ~MAO_PLAYING;
    }
  }
  CalcCurFrame();
  TBaseRenderUnit::Tick(ms);
}

void TMorphedAnimatedObjClass::RenderSelf() {
  if (video_) {
    // A clip replaces the model drawing entirely, and without a viewport rectangle nothing is
    // drawn.
    if (const D3DVIEWPORT9* rect = GetViewportRect()) video_->Render(*rect);
    return;
  }
  if (!d3dd) return;
  d3dd->SetTransform(D3DTS_WORLD, &WorldMatrix());
  SetLights(4);
  PreRender();
  if (_Is(BRU_VISIBLE)) {
    // While paused, or with "poorfx" set, the blend is skipped and the object is drawn with the
    // shape it already has.
    const bool blend = !(animFlags_ & MAO_PAUSED) && IniParamInt("poorfx") == 0;
    DeviceSetRenderState(D3DRS_LIGHTING, TRUE);
    // A scaled world matrix changes the length of normals; the device brings them back to unit
    // length, or the lighting would be too bright or too dark.
    DeviceSetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    for (int32_t i = 0; i < RenderObjectCount(); ++i) {
      auto* ro = dynamic_cast<TRenderObject*>(RenderObject(i));
      if (!ro) continue;
      // The report does not stop the drawing: such an object is drawn without a blend.
      if (!ro->TestFlags(RO_MORPHRESULT)) ReportError("Unknown type of RO... 3D Engine crash", "mhl");
      else if (blend) ro->CalcMorphResult(key_);
      ro->Draw();
    }
  }
  // Also runs for a hidden unit, because its lights were set above before the visibility test.
  ClearDynamicLights();
}

// For a clip, showing starts playback and hiding stops it. The animation flags are not touched
// here, so a model's playing state outlasts being hidden.
void TMorphedAnimatedObjClass::SetVisible(bool on) {
  if (video_) {
    video_->SetVisible(on);
    if (on) video_->Play();
    else video_->Stop();
  }
  if (companion_) companion_->SetVisibleTree(on);
  TBaseRenderUnit::SetVisible(on);
}
