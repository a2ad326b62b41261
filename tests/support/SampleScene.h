// The sample scene the render and scene tests draw: the sample mesh
// entries (a turning ship with its turret, wing pods and guns, an asteroid,
// a station with its turning ring and a screen) built by the render unit
// builder from their models and materials, a beacon drawn through a vertex
// shader, glowing sprites, the sample effects and an animated radar, in
// front of a fixed camera with a directional sun and an ambient term; and
// the sample planet system the scene tests draw behind it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/RE_BaseRenderUnit.h"
#include "render/RE_SpritesRenderer.h"

class AnimatedObjClass;
class TEngineClass;
class TRenderObject;

// One sprite of the sample scene (a billboard facing the camera).
class SampleSprite final : public ISpriteRender {
 public:
  SampleSprite(const D3DXVECTOR3& p, float size, D3DCOLOR color, int32_t mode, ITextureNode* tex)
      : pos_(p), size_(size), color_(color), mode_(mode), tex_(tex) {}
  float GetSize() override { return size_; }
  ITextureNode* GetTexture() override { return tex_; }
  D3DXVECTOR3 GetPosition() override { return pos_; }
  D3DCOLOR GetColor() override { return color_; }
  const D3DXMATRIX& GetMatrix() override { return matrix_; }
  void SetDistance(float d) override { distance_ = d; }
  float GetDistance() override { return distance_; }
  int32_t GetRenderMode() override { return mode_; }
  // Faces the quad to the camera at the sprite's position.
  void Place(const D3DXMATRIX& cameraWorld);

 private:
  D3DXVECTOR3 pos_;
  float size_;
  D3DCOLOR color_;
  int32_t mode_;
  ITextureNode* tex_;
  float distance_ = 0;
  D3DXMATRIX matrix_;
};

// A pulsing beacon drawn through the vertex shader "beacon.vsh" of the data
// root's shaders: a flat star whose render object queues the shader's
// matrix and pulse before every draw.
class SampleBeaconUnit : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(SampleBeaconUnit)
  // Makes the render object and its vertices; false when there is no device.
  bool Build(float radius);
  void RenderSelf() override;
  void Tick(float ms) override;
  void Free() override;

 private:
  TRenderObject* ro_ = nullptr;
  float timeMs_ = 0;
};

// Frees the model files in the model cache (with their render objects); the
// units drawing them must be gone first.
void ReleaseSampleModels();

// A unit that hands its sprites to the root's distance-sorted renderer each frame.
class SampleSpritesUnit : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(SampleSpritesUnit)
  void RenderSelf() override;
  std::vector<SampleSprite> sprites;
  // The sprites' texture (the texture manager's node).
  ITextureNode* texture = nullptr;
};

// Textures made by code: a checker board and a round soft glow (colour
// premultiplied by its alpha).
IDirect3DTexture9* MakeCheckerTexture(UINT size, D3DCOLOR a, D3DCOLOR b);
IDirect3DTexture9* MakeGlowTexture(UINT size);

// Builds the scene under the root on the engine camera; needs the device,
// the data root, the script machine (the materials and mesh tables are read
// from "Scripts/materials.lua" and "Scripts/mesh.lua" when the main script
// has not run yet) and the scene's makers. A mesh whose model file is not
// there is left out with a line in the log.
void BuildSampleScene(TEngineClass* root);

// The sample effects, spawned from the templates of the script table fx
// once the scripts have built them: a smoke trail, a glow, a spark burst
// with its sound set off again and again, a sample ship's laser flashing on
// the station's shield, a hull mark on that ship again and again, and a
// pointer at the station turned towards the player's ship.
class SampleEffectsUnit : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(SampleEffectsUnit)
  // Starts the lasting effects once their templates exist, and sets off the
  // burst as its interval comes round.
  void Tick(float ms) override;
  // The helper a sample effect sits on.
  TBaseRenderUnit* Point(const std::string& name);

  static constexpr float kBurstIntervalMs = 2500;
  static constexpr float kShotIntervalMs = 1500;
  static constexpr float kMarkIntervalMs = 7000;

 private:
  void Shoot(class TEngineClass* root);
  // A scorch mark on the top of the first sample ship's hull.
  void MarkHull(class TEngineClass* root);
  // Once: the pointer at the station's front dock, aimed at the player's ship.
  void PointAtPlayer(class TEngineClass* root);
  bool started_ = false, pointing_ = false;
  float gathered_ = 0, shotGathered_ = 0, markGathered_ = 0;
};

// The loaded effect template of that name; null (and no report) when none.
TBaseRenderUnit* LoadedFXTemplate(const std::string& name);

// Adds the sample effects unit and its helpers under the root.
void AddSampleEffects(TBaseRenderUnit* root);

// The animated model: a radar mast whose dish turns by the key frames of its
// animation file, loaded by its key in the script table mesh once the
// scripts have filled it.
class SampleRadarUnit : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(SampleRadarUnit)
  // Builds the mast and the dish on the first tick that finds mesh.radar.
  void Tick(float ms) override;
  AnimatedObjClass* Dish() const { return dish_; }

 private:
  bool looked_ = false;
  AnimatedObjClass* dish_ = nullptr;
};

// Adds the radar at its place under the root.
void AddSampleAnimation(TBaseRenderUnit* root);

// One dim ambient term, the light of units built before a planet system stands.
const TBRUEnvironmentView* SampleEnvironment();

// Runs the sample script that defines the table when the scripts have not
// defined it yet and the data root holds the script.
void RunSampleScript(const char* table, const char* script);

// The sample planet system behind the scene: the world's planet system with
// the environment "models/space/sample_system.cm" and its two planets (game
// objects under "obj" naming their places and space models). Needs the game
// lists; the space models are read from "Scripts/mesh.lua" when the scripts
// have not defined them. A game folder without the model is left without a
// planet system, with a line in the log.
void BuildSamplePlanetSystem(TEngineClass* root);
// Frees the world's planet system and its environment (the environment leaves
// the render tree with the next clean-up pass).
void ReleaseSamplePlanetSystem();
