// Materials: the lighting material, the texture stages built from a numbered
// texturing technique, an optional pixel shader, the two-sided switch and the
// primitive count of one range of a render object. Materials are read by name
// from the Lua table `materials`, each value falling back to an alternate
// material of the same table.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9.h"
#include "render/RE_Clone.h"

class TexturePropertiesClass;
class ITextureNode;
class ShaderClass;

// Live materials (rises on construction, falls in Free).
int32_t& MaterialCount();

class MaterialClass : public TEngineObject, public IClone {
 public:
  // Three untextured stages (0, 1, 2), technique -1, everything else zero.
  MaterialClass();
  const char* ClassName() const override { return "MaterialClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;

  // True when m is missing from the table and the alternate stands in.
  bool SetMaterialFromLua(const std::string& m, const std::string& alt);

  // A technique above 254 becomes 10; the current technique changes nothing.
  void SetTexturingTechnique(int32_t technique);
  int32_t GetTexturingTechnique() const { return technique_; }
  // ARGB values; the emissive colour is not stored.
  void SetColors(DWORD diffuse, DWORD specular, DWORD ambient, DWORD emissive, float power);
  void GetD3DMaterial(D3DMATERIAL9& out) const { out = material_; }
  void SetD3DMaterial(const D3DMATERIAL9& in) { material_ = in; }
  D3DMATERIAL9* GetD3DMaterialPtr() { return &material_; }
  void SetTwoSided(bool twoSided) { twoSided_ = twoSided; }
  bool TwoSided() const { return twoSided_; }

  void SetStageTexture(int32_t stage, ITextureNode* node);
  void GetStageTexture(int32_t stage, ITextureNode*& node);
  // The stage at that list position; a position out of range is reported.
  TexturePropertiesClass* GetTextureProp(int32_t position);
  void AddStage(uint16_t stage);
  void ResetStages();
  void ClearStages() { ResetStages(); }
  size_t StageCount() const { return stages_.size(); }

  void SetPrimitiveCount(int32_t n) { primitiveCount_ = n; }
  int32_t GetPrimitiveCount() const { return primitiveCount_; }
  void AddPrimitiveCount(int32_t n) { primitiveCount_ += n; }

  // The shaders manager's shader of the file (the name is passed on as given).
  void SetShader(const std::string& file);
  void SetShaderObject(ShaderClass* shader);
  ShaderClass* Shader() const { return shader_; }
  const std::string& GetName() const { return name_; }

  void Apply();
  void RestoreStates();
  IClone* CreateCopy() override;
  void Free() override;

 private:
  void DropShader();
  void AddStatesForTexturingTehcnique(int32_t technique);
  void LoadMapTexture(const std::string& m, const std::string& map, ITextureNode*& node);
  void SetupMapStage(int32_t position, const std::string& m, ITextureNode* node, const std::string& map);

  std::string name_;
  bool twoSided_ = false;
  D3DMATERIAL9 material_{};
  int32_t technique_ = -1;
  std::vector<TexturePropertiesClass*> stages_;
  ShaderClass* shader_ = nullptr;
  int32_t primitiveCount_ = 0;
};

// Readers of the `materials` table (m is the material, alt its alternate).
int32_t MaterialReadDWORD(const std::string& key, const std::string& m, const std::string& alt);
float MaterialReadFloat(const std::string& key, const std::string& m, const std::string& alt);
// Hexadecimal text; a value below 0xFFFFFF gets the alpha byte 0xFF.
DWORD MaterialReadColor(const std::string& key, const std::string& m, const std::string& alt);
// "X8R8G8B8", "A8R8G8B8", "R8G8B8", "R5G6B5" (any case), else D3DFMT_UNKNOWN.
D3DFORMAT MaterialReadFormat(const std::string& key, const std::string& m);
bool MaterialKeyEmpty(const std::string& key, const std::string& m);

// Holds one empty list; the start-up makes one instance.
class MaterialManClass {
 public:
  std::vector<MaterialClass*> Items;
};
