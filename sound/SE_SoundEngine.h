// The sound engine's one interface and the engine behind it.
#pragma once
#include <string>

#include "platform/d3dx9math.h"
#include "sound/SE_Core.h"

namespace platform {
class Window;
}

using SoundLogCallback = void (*)(const std::string& message);

class ISoundEngine {
 public:
  virtual ~ISoundEngine() = default;
  virtual bool Init(platform::Window* window) = 0;
  virtual void Tick(int frameMs) = 0;
  virtual void StopThread() = 0;
  virtual void SetLogCallback(SoundLogCallback cb) = 0;
  virtual void SetListenerPosition(const D3DXVECTOR3& pos) = 0;
  virtual void SetListenerOrientation(const D3DXVECTOR3& front, const D3DXVECTOR3& top) = 0;
  virtual void SetListenerVelocity(const D3DXVECTOR3& vel) = 0;
  virtual const char* ClassName() const = 0;
};

ISoundEngine*& SoundEngine();

// The sound engine on the sound device (silent until the device layer lands).
class TSoundEngine : public ISoundEngine {
 public:
  bool Init(platform::Window*) override { return true; }
  void Tick(int) override {}
  void StopThread() override { threadStopped = true; }
  void SetLogCallback(SoundLogCallback cb) override { log_ = cb; }
  void SetListenerPosition(const D3DXVECTOR3&) override {}
  void SetListenerOrientation(const D3DXVECTOR3&, const D3DXVECTOR3&) override {}
  void SetListenerVelocity(const D3DXVECTOR3&) override {}
  const char* ClassName() const override { return "TSoundEngine"; }
  bool threadStopped = false;

 private:
  SoundLogCallback log_ = nullptr;
};
