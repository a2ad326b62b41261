// Sprite batches: effects register as sprite clients every frame; the
// renderers group them by texture into quad batches, and the distance-sorted
// renderer hands back-to-front runs to the renderer of each client's mode so
// that blended sprites of different kinds overlap correctly.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/RE_Clam.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Clone.h"
#include "render/RE_QuadsRenderer.h"
#include "render/RE_TextureMan.h"

// A sprite as the renderers see it.
class ISpriteRender {
 public:
  virtual float GetSize() = 0;
  virtual ITextureNode* GetTexture() = 0;
  virtual D3DXVECTOR3 GetPosition() = 0;
  virtual D3DCOLOR GetColor() = 0;
  // Placement of the quad (particles give their billboard matrix).
  virtual const D3DXMATRIX& GetMatrix() = 0;
  virtual void SetDistance(float d) = 0;
  virtual float GetDistance() = 0;
  virtual int32_t GetRenderMode() = 0;

 protected:
  ~ISpriteRender() = default;
};

class IRendererOps {
 public:
  // The client's index in the list.
  virtual int32_t AddClient(ISpriteRender* client) = 0;
  virtual void ClearClients() = 0;
  virtual void Draw() = 0;

 protected:
  ~IRendererOps() = default;
};

// The sprite families, in the order the distance-sorted renderer refers to them.
enum SpriteFamily { kFamilyBurst, kFamilySmokeAlpha, kFamilySmokeBlend, kFamilyLamp, kFamilyCount };
const char* SpriteFamilyName(SpriteFamily f);
// The family that draws a client of the render mode (1 burst, 3 smoke blend,
// 4 smoke alpha, 5 lamp, any other burst).
SpriteFamily FamilyOfMode(int32_t mode);

class SpritesRendererClass : public TBaseRenderUnit, public IRendererOps {
 public:
  static constexpr int32_t kMaxClients = 2000;
  VL_BRU_CLASS(SpritesRendererClass)
  // Made under the render root only, named "SpritesRenderer_" + family.
  static SpritesRendererClass* Make(TBaseRenderUnit* parent, const std::string& family);
  // The plain constructor is not to be used: reports and ends the game.
  void Init(TBaseRenderUnit* parent) override;
  void Free() override;
  TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) override;
  void SmartTransform(const D3DXMATRIX*) override {}
  void RenderSelf() override { Draw(); }
  void RenderEnd() override;

  int32_t AddClient(ISpriteRender* client) override;
  void ClearClients() override;
  // Draws the clients in runs of one texture, one quad batch per run.
  void Draw() override;
  int32_t ClientCount() const { return count_; }
  QuadsRendererClass* Quads() const { return quads_; }

 private:
  friend class TBaseRenderUnit;
  SpritesRendererClass() = default;
  std::array<ISpriteRender*, kMaxClients + 1> clients_{};
  int32_t count_ = 0;
  QuadsRendererClass* quads_ = nullptr;
  std::string family_;
};

class RenderOpsClass;

class SpritesRendererDRClass : public TBaseRenderUnit, public IRendererOps {
 public:
  static constexpr int32_t kMaxClients = 20000;
  VL_BRU_CLASS(SpritesRendererDRClass)
  // Made under the render root only; finds the family renderers through ops.
  static SpritesRendererDRClass* Make(TBaseRenderUnit* parent, RenderOpsClass* ops);
  void Init(TBaseRenderUnit* parent) override;
  TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent) override;
  void SmartTransform(const D3DXMATRIX*) override {}
  void RenderSelf() override { Draw(); }
  void RenderEnd() override;

  // Gives the client its depth along the camera's view direction and lists it.
  int32_t AddClient(ISpriteRender* client) override;
  void ClearClients() override;
  // Back to front; each run of one family goes through that family's renderer.
  void Draw() override;
  int32_t ClientCount() const { return count_; }
  void DropOps() { ops_ = nullptr; }
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;

 private:
  friend class TBaseRenderUnit;
  SpritesRendererDRClass() = default;
  std::unique_ptr<std::array<ISpriteRender*, kMaxClients + 1>> clients_ =
      std::make_unique<std::array<ISpriteRender*, kMaxClients + 1>>();
  // Beside each client, taken as it is listed: its family, and its sort key,
  // the depth's bits inverted above its slot, so that ascending keys are back
  // to front and equal depths keep their order.
  std::unique_ptr<std::array<uint8_t, kMaxClients + 1>> families_ =
      std::make_unique<std::array<uint8_t, kMaxClients + 1>>();
  std::unique_ptr<std::array<uint64_t, kMaxClients + 1>> keys_ =
      std::make_unique<std::array<uint64_t, kMaxClients + 1>>();
  // The keys' other half while they are sorted.
  std::unique_ptr<std::array<uint64_t, kMaxClients + 1>> sorting_ =
      std::make_unique<std::array<uint64_t, kMaxClients + 1>>();
  int32_t count_ = 0;
  RenderOpsClass* ops_ = nullptr;
};

// The render ops component of a unit: the sprite renderers of the render
// root, made on first use. It goes with its carrier (ClamClass).
class RenderOpsClass : public ClamClass, public IRenderOps, public ICreateCopy {
 public:
  explicit RenderOpsClass(IEngineObject* carrier) : ClamClass(carrier) {}
  const char* ClassName() const override { return "RenderOpsClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  // Freeing it while its carrier lives is a use nobody has tried: reported,
  // and the game ends. Released because the carrier went, it goes quietly.
  void Free() override;

  // A new render ops component on the carrier; the renderers are not copied.
  RenderOpsClass* CreateCopy(IEngineObject* carrier) override;
  IBRUComponent* CopyToCarrier(TBaseRenderUnit* carrier) override;
  // Makes the four family renderers and the distance-sorted one on the first call.
  SpritesRendererDRClass* GetSpritesRendererDR() override;
  SpritesRendererClass* Renderer(SpriteFamily f) const { return renderers_[f]; }
  void ClearAll() override;

 private:
  std::array<SpritesRendererClass*, kFamilyCount> renderers_{};
  SpritesRendererDRClass* dr_ = nullptr;
};
