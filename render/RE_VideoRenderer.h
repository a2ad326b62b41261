// Video clips played onto textures: VideoRendererClass wraps one clip of the
// video library's texture renderer (platform/dshow.h), runs, pauses, stops
// and seeks it through the media interfaces, fires an end event, keeps the
// texture on the current picture while it plays, plays the clip's sound
// through the sound engine, and can draw the clip as a screen quad.
#pragma once
#include <string>

#include "core/RE_Clam.h"
#include "core/RE_Updater.h"
#include "platform/dshow.h"

class TRenderObject;
class ITextureNode;
class IGameEvent;

class IVideoRenderer {
 public:
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual void Pause() = 0;
  virtual void Render() = 0;
  virtual void SetScreenRect(float left, float top, float width, float height) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual double GetPosition() = 0;
  virtual void SetPosition(double seconds) = 0;
  virtual double GetDuration() = 0;
  // The object's game event fires at the end; null or an object without one: none.
  virtual void SetOnEnd(IEngineObject* object) = 0;
  virtual void Load(const std::string& file) = 0;
  virtual IDirect3DTexture9* GetTexture() = 0;
  virtual IVideoRenderer* SetLoop(bool loop) = 0;

 protected:
  ~IVideoRenderer() = default;
};

// Set by engine_SetVideoWideScreen: the screen quad shows the whole picture
// height whatever the screen's width.
bool& VideoWideScreen();

class VideoRendererClass : public ClamClass, public IUpdatableInterface, public IVideoRenderer {
 public:
  // A component without a carrier; the owner releases it. Makes the texture
  // renderer on the device, its screen quad and the quad's texture node.
  VideoRendererClass();
  const char* ClassName() const override { return "VideoRendererClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  void Free() override;

  // IVideoRenderer.
  void Play() override;
  void Stop() override;
  void Pause() override;
  void Render() override;
  void SetScreenRect(float left, float top, float width, float height) override;
  void SetVisible(bool visible) override { visible_ = visible; }
  double GetPosition() override;
  // Clamped to the clip: beyond the duration to the duration, before 0 to 0.
  void SetPosition(double seconds) override;
  double GetDuration() override;
  void SetOnEnd(IEngineObject* object) override;
  // A clip that is missing or cannot be decoded leaves the blank texture,
  // writes the reason to the error log, and ends at once when played.
  void Load(const std::string& file) override;
  IDirect3DTexture9* GetTexture() override;
  IVideoRenderer* SetLoop(bool loop) override {
    loop_ = loop;
    return this;
  }

  // IUpdatableInterface: while playing, the texture follows the position;
  // once the ticks' milliseconds since Play (or the last seek) reach the
  // duration, the clip loops or fires its end event and stops ticking.
  void Update(float ms) override;
  void AfterUpdate() override {}
  TEngineObject* _GetSelf() override { return this; }

  const std::string& FileName() const { return file_; }
  // The clip's sound as the sound engine plays it: a wave file under the
  // program folder ("cache/video/..."), or empty for a silent clip.
  const std::string& SoundFile() const { return soundFile_; }
  TRenderObject* ScreenQuad() const { return quad_; }
  ITextureNode* TextureNode() const { return node_; }
  bool Ticking() const { return ticking_; }

 private:
  void InitTextureRenderer();
  void FireEnd();
  void StartTicks();
  void StopTicks();
  void PlaySound();
  void StopSound();

  bool loop_ = false;
  OAFilterState mediaState_ = State_Stopped;
  IMediaControl* control_ = nullptr;
  IMediaPosition* position_ = nullptr;
  IMediaSeeking* seeking_ = nullptr;
  IGameEvent* onEnd_ = nullptr;
  TRenderObject* quad_ = nullptr;
  ITextureNode* node_ = nullptr;
  bool visible_ = true;
  bool ticking_ = false;
  bool missing_ = false;
  bool soundPending_ = false;
  bool running_ = false;  // between Play and Pause or Stop: the ticks count
  double gameMs_ = 0;     // the game's milliseconds played from the position
  ITextureRendererAbstractClass* texRen_ = nullptr;
  std::string file_;
  std::string soundFile_;
};

// The sound engine channel a clip's sound plays on.
inline constexpr uint8_t kVideoSoundChannel = 5;  // dialog

// Where clips' sounds play: the sound engine's channel kVideoSoundChannel,
// bound at start-up (BindEngineServices). play answers false while there is
// no sound engine yet (the clip tries again at its next tick); stop does
// nothing then. Unbound, clips stay silent.
struct ClipSoundOutput {
  bool (*play)(const std::string& file);
  void (*stop)();
};
void SetClipSoundOutput(const ClipSoundOutput& output);

// A looping, playing clip for the texture manager: its texture (a reference
// of the caller's) and the renderer; null texture when the clip cannot play.
IDirect3DTexture9* MakeVideoTexture(const std::string& file, IEngineObject*& renderer);
