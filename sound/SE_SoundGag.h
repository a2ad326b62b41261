// The silent sound engine used when sound is off.
#pragma once
#include "sound/SE_SoundEngine.h"

class TSoundGag : public ISoundEngine {
 public:
  bool Init(platform::Window*) override { return true; }
  void Tick(int) override {}
  void StopThread() override {}
  void SetLogCallback(SoundLogCallback cb) override { log_ = cb; }
  void SetListenerPosition(const D3DXVECTOR3&) override {}
  void SetListenerOrientation(const D3DXVECTOR3&, const D3DXVECTOR3&) override {}
  void SetListenerVelocity(const D3DXVECTOR3&) override {}
  const char* ClassName() const override { return "TSoundGag"; }

 private:
  SoundLogCallback log_ = nullptr;
};
