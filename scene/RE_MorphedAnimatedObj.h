// The render unit of cinematic and preview scenes: a model whose shape is
// blended from morph targets and whose parts move by key frames, or, when
// the folder "cinematics/" holds a clip or a sound of its key, that clip.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/RE_Updater.h"
#include "render/RE_BaseRenderUnit.h"

class CMTreeClass;
class CameraAdapterClass;

// Animation flags of a morph-animated object.
enum : uint64_t { MAO_PLAYING = 1, MAO_LOOP = 8, MAO_PAUSED = 16 };
// The option word of the morph render object (its result stream).
constexpr uint64_t kMorphResultOption = 0x20000000;

// A clip as the object drives it; the video textures provide it.
class IMorphedVideo {
 public:
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual void SetVisible(bool on) = 0;
  virtual void SetLoop(bool on) = 0;
  // Draws the current frame over the rectangle.
  virtual void Render(const D3DVIEWPORT9& rect) = 0;
  // The object's game event fires when the clip ends.
  virtual void SetOnEnd(IEngineObject* event) = 0;
  virtual void Release() = 0;

 protected:
  ~IMorphedVideo() = default;
};
// The maker of a clip's renderer (loaded and stopped); null when the clip
// cannot be played.
using MorphedVideoMaker = std::function<IMorphedVideo*(const std::string& file)>;
MorphedVideoMaker& MorphedVideoFactory();
// Registers the video renderer as the maker of clips.
void RegisterMorphedVideoMaker();

// The media file of a key: data root + "cinematics/" + key + ".avi", ".wmv"
// or ".ogg", the first that exists; "" when none.
std::string CinematicMediaFile(const std::string& key);

class TMorphedAnimatedObjClass : public TBaseRenderUnit, public IUpdatableInterface {
 public:
  VL_BRU_CLASS(TMorphedAnimatedObjClass)
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  void Init(TBaseRenderUnit* parent) override;
  void Free() override;
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) override;

  // Loads the object of the key's model (or its clip) under its parent;
  // the animation comes from <key>.cma, or from the second key's model.
  void Load(const std::string& key, const std::string& unitName, const std::string& secondKey,
            const std::string& object, bool withParts, uint64_t options);

  // Animation.
  void StartAnimation(float t);
  void SetLoop(bool on);
  void SetPaused(bool on);
  bool TestAnimFlags(uint64_t f) const { return (animFlags_ & f) != 0; }
  // phase := time / duration (at most 1); the key of the first track.
  void CalcCurFrame();
  float Phase() const { return phase_; }
  int32_t KeyIndex() const { return key_; }
  float Time() const { return time_; }
  float Duration() const { return duration_; }
  CMTreeClass* GetModel() const { return model_; }
  void SetAnimationModel(CMTreeClass* tree);
  IMorphedVideo* GetVideoInterface() const { return video_; }
  bool HasMedia() const { return !media_.empty(); }
  void SetCompanion(TMorphedAnimatedObjClass* other);
  TMorphedAnimatedObjClass* GetCompanion() const { return companion_; }
  // Eyes "eye1" and "eye2" as parts following their tracks (or the face).
  void AttachEyes(CMTreeClass* model, CMTreeClass* anim);
  // Headset parts of the model; decorations and helmets loaded from their
  // own models at their placeholders.
  void AttachDecorParts(CMTreeClass* model);
  CameraAdapterClass* GetCameraAdapter() const { return cameraAdapter_; }

  void Tick(float ms) override;
  void RenderSelf() override;
  void SetVisible(bool on) override;

  // IUpdatableInterface: a step ticks the object and its children.
  void Update(float ms) override { MakeTicks(ms); }
  void AfterUpdate() override {}
  TEngineObject* _GetSelf() override { return this; }

 protected:
  friend class TBaseRenderUnit;
  TMorphedAnimatedObjClass() = default;

 private:
  void LeaveUpdater();
  uint64_t animFlags_ = 0;
  float phase_ = 0;
  int32_t key_ = 0;
  CMTreeClass* model_ = nullptr;
  IMorphedVideo* video_ = nullptr;
  std::string media_;
  float time_ = 0, duration_ = 0;
  TMorphedAnimatedObjClass* companion_ = nullptr;
  CameraAdapterClass* cameraAdapter_ = nullptr;
};
