// One texture stage of a material: the texture bound on the stage, its
// sampler filters and mip LOD bias, and the state overrides the stage sets
// before drawing and restores after it.
#pragma once
#include <cstdint>
#include <vector>

#include "core/eClasses.h"
#include "platform/d3d9.h"
#include "render/RE_Clone.h"

class ITextureNode;

struct TStageStateRecord {
  DWORD stage;
  D3DTEXTURESTAGESTATETYPE type;
  DWORD value;
};

struct TRenderStateRecord {
  D3DRENDERSTATETYPE state;
  DWORD value;
};

class TexturePropertiesClass : public TEngineObject, public IClone {
 public:
  const char* ClassName() const override { return "TexturePropertiesClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;

  // The stage number; no texture (the texture manager's empty node), bias
  // -1.0, linear filters, empty lists.
  void Init(uint16_t stage);
  // Stores the node, or the empty node when none is given.
  void SetTextureNode(ITextureNode* node);
  void GetTextureNode(ITextureNode*& node) { node = node_; }
  void SetMipLODBias(float bias) { bias_ = bias; }
  void SetFilters(D3DTEXTUREFILTERTYPE minFilter, D3DTEXTUREFILTERTYPE magFilter, D3DTEXTUREFILTERTYPE mipFilter);

  // Entries are appended in order, also for a state already listed: the later one wins.
  void AddStageState(D3DTEXTURESTAGESTATETYPE type, DWORD value);
  void AddRestoreStageState(D3DTEXTURESTAGESTATETYPE type, DWORD value);
  void AddRenderState(D3DRENDERSTATETYPE state, DWORD value);
  void SetColorOps(DWORD op, DWORD arg1, DWORD arg2);
  void SetAlphaOps(DWORD op, DWORD arg1, DWORD arg2);

  // Samplers, render states, stage states, then the texture.
  void Apply();
  void ApplyRenderStates();
  void ApplyStageStates();
  void RestoreStageStates();
  void ClearStates();

  // Same stage, the same texture node (shared), bias, filters and lists.
  IClone* CreateCopy() override;
  void Free() override;

  uint16_t Stage() const { return stage_; }
  float MipLODBias() const { return bias_; }
  const std::vector<TStageStateRecord>& SetList() const { return setList_; }
  const std::vector<TStageStateRecord>& RestoreList() const { return restoreList_; }
  const std::vector<TRenderStateRecord>& RenderStateList() const { return renderStates_; }

 private:
  uint16_t stage_ = 0;
  ITextureNode* node_ = nullptr;
  float bias_ = -1.0f;
  D3DTEXTUREFILTERTYPE mipFilter_ = D3DTEXF_LINEAR;
  D3DTEXTUREFILTERTYPE minFilter_ = D3DTEXF_LINEAR;
  D3DTEXTUREFILTERTYPE magFilter_ = D3DTEXF_LINEAR;
  std::vector<TStageStateRecord> setList_;
  std::vector<TStageStateRecord> restoreList_;
  std::vector<TRenderStateRecord> renderStates_;
};
