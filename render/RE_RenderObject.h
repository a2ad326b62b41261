// Render objects: a vertex chunk drawn with a list of materials (each with an
// optional index chunk), per-object render-state overrides, optional fog, an
// optional vertex declaration and shader, and a morpher. A kind flag picks the
// vertex format, primitive type and size of the common shapes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9.h"
#include "platform/d3dx9math.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Clone.h"
#include "render/RE_Materials.h"

class IVertexBuffer;
class IIndexBuffer;
class IRenderStatesInterface;
class RenderStateManagerClass;
class IFogOperationsInterface;
class MorpherClass;
class ShaderClass;
class ITextureNode;

// {4F1C7B2A-0D3E-4B86-9A57-E2C1D0B3F468}
constexpr TGUID IID_INameInterface = {0x4F1C7B2A, 0x0D3E, 0x4B86, {0x9A, 0x57, 0xE2, 0xC1, 0xD0, 0xB3, 0xF4, 0x68}};

class INameInterface : public virtual IEngineObject {
 public:
  virtual std::string GetName() = 0;
  virtual void SetName(const std::string& name) = 0;

 protected:
  ~INameInterface() = default;
};

// Kind flags: "low" and "high" 32-bit words of one 64-bit set.
constexpr uint64_t RO_HI(uint32_t bits) { return static_cast<uint64_t>(bits) << 32; }
constexpr uint64_t RO_QUADS = 0x200000, RO_QUAD = 0x400000, RO_SCREENQUADS = 0x800000, RO_SCREENQUAD = 0x1000000,
                   RO_POINTS = 0x2000000, RO_LINES = 0x4000000, RO_SCREENLINES = 0x8000000,
                   RO_VERTEXSHADER = 0x10000000, RO_MORPHRESULT = 0x20000000, RO_SCREENSTRIP = 0x40000000,
                   RO_SCREENFAN = 0x80000000;
constexpr uint64_t RO_SCREENLINESTRIP = RO_HI(1), RO_LINESTRIP = RO_HI(2), RO_SCREENPOINTS = RO_HI(4),
                   RO_POINTSPRITES = RO_HI(16), RO_INDEXEDQUADS = RO_HI(32), RO_HIDDEN = RO_HI(0x80000000);

// A material of a render object: one material and the index chunk it draws.
class ROMaterialClass : public TEngineObject, public IClone {
 public:
  ROMaterialClass();
  const char* ClassName() const override { return "ROMaterialClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;

  // An empty reference is reported.
  void SetIB(IIndexBuffer* ib);
  IIndexBuffer* GetIB() const { return ib_; }
  HRESULT LockIndices(void*& data, UINT count);
  void UnlockIndices();

  MaterialClass* Material() const { return material_; }
  void Apply() { material_->Apply(); }
  void RestoreStates() { material_->RestoreStates(); }
  void SetTwoSided(bool v) { material_->SetTwoSided(v); }
  void GetD3DMaterial(D3DMATERIAL9& out) const { material_->GetD3DMaterial(out); }
  void SetD3DMaterial(const D3DMATERIAL9& in) { material_->SetD3DMaterial(in); }
  D3DMATERIAL9* GetD3DMaterialPtr() { return material_->GetD3DMaterialPtr(); }
  std::string GetMaterialName() const { return material_->GetName(); }
  int32_t GetPrimitiveCount() const { return material_->GetPrimitiveCount(); }
  void SetPrimitiveCount(int32_t n) { material_->SetPrimitiveCount(n); }
  void AddPrimitiveCount(int32_t n) { material_->AddPrimitiveCount(n); }
  void GetStageTexture(int32_t stage, ITextureNode*& node) { material_->GetStageTexture(stage, node); }
  void SetStageTexture(int32_t stage, ITextureNode* node) { material_->SetStageTexture(stage, node); }
  TexturePropertiesClass* GetTextureProp(int32_t position) { return material_->GetTextureProp(position); }
  int32_t GetTexturingTechnique() const { return material_->GetTexturingTechnique(); }
  void SetTexturingTechnique(int32_t t) { material_->SetTexturingTechnique(t); }
  void SetColors(DWORD diffuse, DWORD specular, DWORD ambient, DWORD emissive, float power) {
    material_->SetColors(diffuse, specular, ambient, emissive, power);
  }
  void SetShader(const std::string& file) { material_->SetShader(file); }
  void SetShaderObject(ShaderClass* shader) { material_->SetShaderObject(shader); }
  bool SetMaterialFromLua(const std::string& m, const std::string& alt) { return material_->SetMaterialFromLua(m, alt); }

  // Frees the material, forgets it, then frees itself.
  void ReleaseMaterial();
  IClone* CreateCopy() override;
  void Free() override;

 private:
  MaterialClass* material_ = nullptr;
  IIndexBuffer* ib_ = nullptr;
};

// A vertex-shader constant queued for the next draw; the values are copied.
struct ShaderConstant {
  uint16_t kind;  // 1 float, 2 integer, 4 boolean
  uint16_t startRegister;
  std::vector<uint32_t> data;
  uint16_t count;
};
enum : uint16_t { SC_FLOAT = 1, SC_INT = 2, SC_BOOL = 4 };

// Streams bound by the last vertex-shader draw (streams above 0 are cleared
// up to this count by the next fixed-function draw).
int32_t& BoundStreamCount();

class TRenderObject : public TEngineObject, public IClone, public INameInterface, public IBRURenderObject {
 public:
  // The base construction.
  TRenderObject();
  const char* ClassName() const override { return "TRenderObject"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;

  // Render-state flags, kind flags, then the kind's vertex chunk and material.
  void Init(uint32_t pool, uint64_t setFlags, uint64_t restoreFlags, uint64_t kindFlags, uint32_t reserved,
            uint32_t count, DWORD usage);

  ROMaterialClass* AddMaterial();
  ROMaterialClass* GetMaterial(int32_t index);
  bool GetMaterialEx(int32_t index, ROMaterialClass*& out);
  int32_t MaterialCount() const { return static_cast<int32_t>(materials_.size()); }

  void SetVertexBuffer(IVertexBuffer* vb) { vb_ = vb; }
  void GetVertexBuffer(IVertexBuffer*& vb) { vb = vb_; }
  HRESULT LockVertices(void*& data, UINT from, UINT count, DWORD flags);
  void UnlockVertices();

  bool TestFlags(uint64_t mask) const { return (kindFlags_ & mask) != 0; }
  void SetFlags(uint64_t mask) { kindFlags_ |= mask; }
  void ClearFlags(uint64_t mask) { kindFlags_ &= ~mask; }
  uint64_t KindFlags() const { return kindFlags_; }

  // Copies the array up to its end marker and creates the declaration.
  void SetVertexDeclaration(const D3DVERTEXELEMENT9* elements);
  // Assembles data root + "shaders/" + file and creates the shader.
  void LoadVertexShader(const std::string& file);
  void SetVertexShaderFile(const std::string& file) { shaderFile_ = file; }
  // Copies count registers of values (4 per register for kinds 1 and 2, 1 for kind 4).
  void QueueShaderConstant(uint16_t kind, uint16_t startRegister, const void* data, uint16_t count);
  size_t QueuedConstants() const { return constants_.size(); }

  void GetRenderStates(IRenderStatesInterface*& out);
  RenderStateManagerClass* StateManager() const { return states_; }
  void GetFog(IFogOperationsInterface*& out);
  MorpherClass* Morpher() const { return morpher_; }
  void CalcMorphResult(int32_t frame);

  std::string GetMaxName() const { return maxName_; }
  void SetMaxName(const std::string& name) { maxName_ = name; }
  std::string GetName() override { return maxName_; }
  void SetName(const std::string& name) override { maxName_ = name; }

  // A new render object after base construction; nothing is copied.
  IClone* CreateCopy() override;
  void Draw();
  void Free() override;

  // IBRURenderObject.
  int32_t GetMaterialCount() override { return MaterialCount(); }
  int32_t GetMaterialTechnique(int32_t i) override;
  std::string GetMaterialName(int32_t i) override;
  IBRURenderStates* GetRenderStates() override;
  void GetBoundingBox(D3DXVECTOR3& minimum, D3DXVECTOR3& maximum) override;
  float GetSortValue() override { return sortValue_; }
  void SetFlags(uint32_t lo, uint32_t hi) override { SetFlags(static_cast<uint64_t>(lo) | RO_HI(hi)); }
  void ReleaseRenderObject() override { Free(); }

  // Fields the creators fill.
  std::string SourceFile;
  std::string ObjectName;
  UINT VertexCount = 0;
  float SortValue() const { return sortValue_; }
  void SetSortValue(float v) { sortValue_ = v; }
  D3DPRIMITIVETYPE PrimitiveType = D3DPT_POINTLIST;
  D3DXVECTOR3 BBoxMin, BBoxMax;
  uint32_t ElementCount = 0;
  uint32_t FirstWord = 0, VertexWord = 0, DataSizeWord = 0;
  D3DXMATRIX Matrix;

 private:
  void MakeKind(uint32_t pool, DWORD usage);
  void CreateDeclaration();
  void BindStreams();
  // The declaration, shader, queued constants and the morpher's streams.
  void BindShader();

  uint64_t kindFlags_ = 0;
  float sortValue_ = 1.0f;
  RenderStateManagerClass* states_ = nullptr;
  IFogOperationsInterface* fog_ = nullptr;
  std::vector<ROMaterialClass*> materials_;
  std::vector<D3DVERTEXELEMENT9> declData_;
  IDirect3DVertexDeclaration9* declaration_ = nullptr;
  IDirect3DVertexShader9* vertexShader_ = nullptr;
  std::string shaderFile_;
  std::vector<ShaderConstant> constants_;
  IVertexBuffer* vb_ = nullptr;
  MorpherClass* morpher_ = nullptr;
  std::string maxName_;
};

// Registers the makers of the render units' components (render objects,
// render states, fog, render ops) and the model trees' render-object maker
// (CMRenderObjectMaker()).
void RegisterRenderComponentMakers();
void InstallCMRenderObjectMaker();
// Gives the material an index chunk of the indices: 16-bit unless a value
// exceeds 0xFFFF, one primitive per whole triangle.
void CMFillIndices(ROMaterialClass* m, const uint32_t* indices, uint32_t count);
