// The device state cache, which skips device calls that would set a value
// the device already holds, and the render-state lists of one owner.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "platform/d3d9.h"
#include "render/RE_BaseRenderUnit.h"

// ---- Device state cache ----

// Stages and samplers the cache holds; higher numbers go to the device uncached.
constexpr int kCachedStages = 8;

// SetRenderState on the device, never cached.
HRESULT DeviceSetRenderState(D3DRENDERSTATETYPE state, DWORD value);
// The cached types are D3DTSS_COLOROP, COLORARG1, COLORARG2, ALPHAOP,
// TEXCOORDINDEX and TEXTURETRANSFORMFLAGS; others go to the device directly.
HRESULT CachedSetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
// The cached types are D3DSAMP_MINFILTER, MAGFILTER and MIPFILTER.
HRESULT CachedSetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
HRESULT CachedSetTexture(DWORD stage, IDirect3DBaseTexture9* texture);
HRESULT CachedSetFVF(DWORD fvf);
HRESULT CachedSetPixelShader(IDirect3DPixelShader9* shader);
// Stream 0 is cached (buffer and stride); other streams go to the device.
HRESULT CachedSetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT stride);

// Called once a device is created: every cached stage and sampler value
// becomes unknown, the fresh device's textures, FVF, stream and pixel shader
// are none, and dithering on, specular off and normal normalisation on are
// set on the device.
void StateCacheReset();
// The cached texture of every stage becomes none.
void StateCacheClearTextures();
// Code that sets textures, stage or sampler states, FVF, stream 0 or the
// pixel shader on the device directly (post-processing, effect files) calls
// this afterwards: every cached value becomes unknown, so the next cached
// call reaches the device.
void StateCacheForget();

// ---- Render-state lists ----

struct TRSType {
  D3DRENDERSTATETYPE state;
  DWORD value;
  std::string name;  // empty for untagged entries
};

// {6B0F2C1D-3A4E-4F59-8B7C-9D2E1F0A3B46}
constexpr TGUID IID_IRenderStatesInterface = {0x6B0F2C1D, 0x3A4E, 0x4F59,
                                              {0x8B, 0x7C, 0x9D, 0x2E, 0x1F, 0x0A, 0x3B, 0x46}};

class IRenderStatesInterface : public virtual IEngineObject {
 public:
  // Each bit of the flag words adds its state (see kRenderStateFlagTable), untagged.
  virtual void AddStatesFromFlags(uint64_t setFlags, uint64_t restoreFlags) = 0;
  // An entry of the same state and name takes the new value; else one is appended.
  virtual void AddSetState(D3DRENDERSTATETYPE state, DWORD value, const std::string& name) = 0;
  virtual void AddRestoreState(D3DRENDERSTATETYPE state, DWORD value, const std::string& name) = 0;
  // Deletes every entry of the state, whatever its name.
  virtual void RemoveSetState(D3DRENDERSTATETYPE state) = 0;
  virtual void RemoveRestoreState(D3DRENDERSTATETYPE state) = 0;
  virtual void ApplySetStates() = 0;
  virtual void ApplyRestoreStates() = 0;
  // Deletes the entries of exactly that name ("" selects the untagged ones).
  virtual void RemoveSetStatesByName(const std::string& name) = 0;
  virtual void RemoveRestoreStatesByName(const std::string& name) = 0;
  virtual void ClearUnnamed() = 0;

 protected:
  ~IRenderStatesInterface() = default;
};

// One bit of a render-state flag word and the state it stands for.
struct RenderStateFlag {
  uint64_t bit;
  D3DRENDERSTATETYPE state;
  DWORD value;
};
// The bits in the order their entries are added. TRUE is all bits set
// except for D3DRS_ZENABLE, which takes 1 (D3DZB_TRUE).
extern const RenderStateFlag kRenderStateFlagTable[21];

// Also the render states of a render unit (IBRURenderStates), whose entries are untagged.
class RenderStateManagerClass : public TEngineObject, public IRenderStatesInterface, public IBRURenderStates {
 public:
  const char* ClassName() const override { return "RenderStateManagerClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  // Binds the manager to its owner; it releases itself when the owner goes.
  void Init(IEngineObject* owner);
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  void Free() override;

  void AddStatesFromFlags(uint64_t setFlags, uint64_t restoreFlags) override;
  void AddSetState(D3DRENDERSTATETYPE state, DWORD value, const std::string& name) override;
  void AddRestoreState(D3DRENDERSTATETYPE state, DWORD value, const std::string& name) override;
  void RemoveSetState(D3DRENDERSTATETYPE state) override;
  void RemoveRestoreState(D3DRENDERSTATETYPE state) override;
  void ApplySetStates() override;
  void ApplyRestoreStates() override;
  void RemoveSetStatesByName(const std::string& name) override;
  void RemoveRestoreStatesByName(const std::string& name) override;
  void ClearUnnamed() override;
  void AddSetState(D3DRENDERSTATETYPE state, DWORD value) override { AddSetState(state, value, ""); }
  void AddRestoreState(D3DRENDERSTATETYPE state, DWORD value) override { AddRestoreState(state, value, ""); }

  const std::vector<TRSType>& SetList() const { return set_; }
  const std::vector<TRSType>& RestoreList() const { return restore_; }
  IEngineObject* Owner() const { return owner_; }

 private:
  std::vector<TRSType> set_, restore_;
  IEngineObject* owner_ = nullptr;
};
