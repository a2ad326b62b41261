// Post-processing: screen-space techniques of one effect file run over a
// copy of the back buffer (the radial blur of the game mode, and the chain of
// photo filter, sharpen, blur and bloom after the interface), and the
// post-effect controller that picks the pixel shader of the render root's
// render-to-texture quad.
#pragma once
#include <cstdint>
#include <string>

#include "core/eClasses.h"
#include "platform/d3dx9effect.h"
#include "render/RE_TEngine.h"

class ShaderClass;

// The post-processing effect file, read from the game folder.
inline constexpr const char* kPostProcessEffectFile = "data/shaders/post_process.fx";
inline constexpr const char* kPostProcessNoiseFile = "data/textures/general/noise.dds";

// Render targets of the manager: 0 to 3 full size, 4 and 5 a quarter, 6 and
// 7 an eighth of each side. Index -1 stands for the held back buffer.
inline constexpr int kPPTargets = 8;
inline constexpr int kPPBackBuffer = -1;
enum PPTargetKind { kPPFull = 1, kPPQuarter = 2, kPPEighth = 4 };

// The size of a quarter or eighth target side: side / divisor rounded to the
// nearest integer (halves to even), at least 1.
UINT PPTargetSide(UINT side, UINT divisor);

// The one post-process manager of the game (PostProcessManager()); its
// effect, targets and back-buffer reference live until the program ends.
// Every device call is checked with "mhl".
class TPostProcessManager {
 public:
  // Life cycle.
  void Create();
  // Loads the effect, makes the targets and loads the noise texture; an
  // effect that cannot be loaded shows "PostProcess disabled" once, sets
  // PostProcessFailed() and leaves the manager off.
  void Init(UINT width, UINT height, const std::string& effectFile);
  void Enable() { active_ = true; }
  void Disable() { active_ = false; }
  bool Enabled() const { return active_; }
  // Enabled and the settings record allows post-processing.
  bool IsActive() const;

  // The frame: the back buffer is copied into target 0 and held, the effects
  // run, the back buffer is released.
  bool CaptureBackBuffer();
  void ReleaseBackBuffer();
  // The radial blur of the game mode, into the back buffer.
  void RenderAllEffects();
  // Photo filter, sharpen and blur between the targets, then bloom into the back buffer.
  void RenderSingleEffects();

  // Targets and techniques.
  IDirect3DTexture9* GetTexture(int index) const { return textures_[index]; }
  IDirect3DSurface9* GetSurface(int index) const { return surfaces_[index]; }
  void SetTexture(DWORD stage, int target);
  void RunTechnique(const char* name, int target);
  // "blur", "bloom", "radian_blur", "sharp" or a technique run alone.
  void RunEffect(const std::string& name, bool final);
  int CurrentTarget() const { return current_; }
  ID3DXEffect* Effect() const { return effect_; }

  // Sets a float parameter from script text: one number, or up to four
  // numbers in parentheses separated by blanks. 1 when set (or the type is
  // not float), 0 when the parameter is unknown or the text is not numbers.
  int _SetupEffectParam(const std::string& name, const std::string& value);

 private:
  void CreateRenderTarget(int index, UINT width, UINT height);
  int Intermediate(PPTargetKind kind) const;
  int FinalTarget(bool final) const;
  // Offsets sent to the effect for the target they are used with.
  void SetPixelKernel(int target);
  void SetPixels(int target);
  template <class F>
  void WithEffectStates(const char* fault, F&& effects);
  void DrawQuad(float sx, float sy);

  ID3DXEffect* effect_ = nullptr;
  IDirect3DTexture9* textures_[kPPTargets] = {};
  IDirect3DSurface9* surfaces_[kPPTargets] = {};
  IDirect3DSurface9* backBuffer_ = nullptr;
  bool active_ = false;
  float width_ = 0, height_ = 0;
  int current_ = kPPBackBuffer;
  bool target0Bound_ = true;
};

TPostProcessManager& PostProcessManager();
// Set when the effect file could not be loaded: post-processing stays off for the run.
bool& PostProcessFailed();

// Pixel shaders of the render-to-texture quad.
inline constexpr const char* kPostShaderSimple = "data/shaders/pspost.txt";
inline constexpr const char* kPostShaderGrayscale = "data/shaders/pspost_grayscale.txt";

class IPostEffectMode {
 public:
  // "none" stops render to texture; "grayscale" draws through the grey
  // shader; "simple" and any other name through the plain one.
  virtual void SetMode(const std::string& mode) = 0;

 protected:
  ~IPostEffectMode() = default;
};

// The one controller (PostEffectController()), made at start-up for the
// render root, which it borrows.
class PostEffectControllerClass : public TEngineObject, public IPostEffectMode, public IPostEffectController {
 public:
  const char* ClassName() const override { return "PostEffectControllerClass"; }
  // Takes the plain shader.
  void Init(TEngineClass* root);
  void SetMode(const std::string& mode) override;
  ShaderClass* GetCurrentShader() override { return shader_; }
  const std::string& ShaderFile() const { return file_; }

 private:
  void SetShaderFile(const std::string& file);

  TEngineClass* root_ = nullptr;
  std::string file_;
  ShaderClass* shader_ = nullptr;
};

PostEffectControllerClass*& PostEffectController();
