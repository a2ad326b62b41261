// Sound effects: a 3D sound on the space channel that follows an object.
// Every effect's sound templates are units of this class. A spawned sound
// effect releases itself when its sound has ended; one whose sound loops also
// goes when it is asked to (its effect object deleted), and its loop stops.
#pragma once
#include <cstdint>
#include <string>

#include "fx/FX_Base.h"

class ISoundObjectController;

// The speed handed to a 3D sound for a unit flying at speed: it grows with
// the speed and levels off near 800 (800 × (2 / 3.14) × arctan(speed / 300)).
float SoundEffectSpeed(float speed);

class FXSoundClass : public FXBaseClass {
 public:
  VL_BRU_CLASS(FXSoundClass)
  void Init(TBaseRenderUnit* parent) override;
  void Free() override;
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  // No copy while sound is off.
  TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) override;
  // Reads the keys and adds the file to the space channel.
  void CreateFromLua(const std::string& name) override;
  FXSpawnKind SpawnKind() const override { return FXSpawnKind::Sound; }
  // Follows the sound group's source or target and plays the sound.
  void SetFromDescStruct(const FXDescrStruct* d) override;

  // Hands the followed position and velocity to the playing sound.
  void SmartTransform(const D3DXMATRIX* parentWorld) override;
  void RenderSelf() override;
  void Tick(float) override {}
  // Takes effect for a sound that loops (a template or a copy of one), once
  // the sound has ended, or once what the sound followed is gone: a sound
  // that does not loop plays to its end.
  void MarkForRelease() override;
  bool DiscardBRU() override;

  int32_t SoundHandle() const { return handle_; }
  bool Loops() const { return loop_; }
  bool Playing() const { return link_ != nullptr; }
  // The link of the playing sound; null once it ended.
  ISoundObjectController* Link() const { return link_; }
  int32_t MinRange() const { return minRange_; }
  int32_t MaxRange() const { return maxRange_; }
  int32_t Priority() const { return priority_; }
  const std::string& FileName() const { return fileName_; }
  TBaseRenderUnit* Followed() const { return followed_; }

 protected:
  friend class TBaseRenderUnit;
  FXSoundClass() = default;

 private:
  void DropFollowed();
  void DropSource();
  void DropLink();

  int32_t minRange_ = 100, maxRange_ = 1000;
  int32_t handle_ = -1;
  ISoundObjectController* link_ = nullptr;
  bool loop_ = false;
  int32_t priority_ = 1;
  TBaseRenderUnit* followed_ = nullptr;
  std::string fileName_;
  // The sound has played to its end (or never started), or what it
  // followed went: a release request takes effect.
  bool done_ = false;
};
