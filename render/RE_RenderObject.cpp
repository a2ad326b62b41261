/*
 * Holds one drawable: a vertex buffer chunk, the materials that each draw a run of primitives from
 * it, and the render states set around the draw. Init turns kind flags into buffers, counts and a
 * first material by way of a table. Draw applies the states, binds either a vertex shader with the
 * morpher's streams or the plain vertex data, draws each non-empty material and restores the
 * states. The two binding paths share BoundStreamCount, which tells the plain one which extra
 * streams to unbind. The closing function installs makers for these classes.
 */
#include "render/RE_RenderObject.h"

#include <cstring>
#include <filesystem>
#include <memory>

#include "core/Errors.h"
#include "core/Paths.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "platform/ShaderAsm.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_Fog.h"
#include "render/RE_RenderStates.h"
#include "render/RE_SpritesRenderer.h"
#include "render/RE_Morph.h"

// ---- ROMaterialClass ----

ROMaterialClass::ROMaterialClass() : material_(new MaterialClass()) {}

HRESULT ROMaterialClass::QueryInterface(const TGUID& iid, void** out) {
  if (iid == IID_IClone) {
    *out = static_cast<IClone*>(this);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

void ROMaterialClass::SetIB(IIndexBuffer* ib) {
  if (!ib) {
    ReportError("ROMaterialClass.SetIB: fib = nil", "mhl");
    return;
  }
  ib_ = ib;
}

HRESULT ROMaterialClass::LockIndices(void*& data, UINT count) {
  data = nullptr;
  if (!ib_) return E_FAIL;
  return ib_->Lock(data, 0, count, 0);
}

void ROMaterialClass::UnlockIndices() {
  if (ib_) ib_->Unlock();
}

void ROMaterialClass::ReleaseMaterial() {
  if (material_) material_->Free();
  // Nulled so that the Free below does not free the material a second time.
  material_ = nullptr;
  Free();
}

IClone* ROMaterialClass::CreateCopy() {
  auto* copy = new ROMaterialClass();
  if (ib_) {
    IClone* c = dynamic_cast<IClone*>(ib_);
    if (c) copy->ib_ = dynamic_cast<IIndexBuffer*>(c->CreateCopy());
  }
  if (material_) {
    // The constructor has already given the copy a material, which is freed before its pointer is
    // replaced.
    copy->material_->Free();
    copy->material_ = static_cast<MaterialClass*>(material_->CreateCopy());
  }
  return copy;
}

void ROMaterialClass::Free() {
  if (ib_) ib_->MarkFree();
  ib_ = nullptr;
  if (material_) material_->Free();
  material_ = nullptr;
  TEngineObject::Free();
}

// ---- TRenderObject ----

int32_t& BoundStreamCount() {
  // One count for all render objects, because streams belong to the device: what one object's
  // shader draw left bound is unbound by another object's plain draw.
  static int32_t count = 0;
  return count;
}

TRenderObject::TRenderObject() {
  states_ = new RenderStateManagerClass();
  states_->Init(this);
  morpher_ = new MorpherClass();
}

HRESULT TRenderObject::QueryInterface(const TGUID& iid, void** out) {
  if (iid == IID_IClone) {
    *out = static_cast<IClone*>(this);
    return S_OK;
  }
  if (iid == IID_INameInterface) {
    *out = static_cast<INameInterface*>(this);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

void TRenderObject::Init(uint32_t pool, uint64_t setFlags, uint64_t restoreFlags, uint64_t kindFlags, uint32_t,
                         uint32_t count, DWORD usage) {
  // The states from the flags go in first, as MakeKind may add point-sprite states after them. It
  // also reads kindFlags_ and ElementCount, so both are set before the call.
  states_->AddStatesFromFlags(setFlags, restoreFlags);
  kindFlags_ = kindFlags;
  ElementCount = count;
  MakeKind(pool, usage);
}

namespace {
// How a kind turns the element count into buffer sizes: for 10 elements RO_QUADS gives 60 vertices
// and 20 triangles, while RO_QUAD gives 6 and 2 whatever the count.
struct KindRow {
  uint64_t flag;
  D3DPRIMITIVETYPE type;
  uint32_t verticesPerElement;  // 0: fixed count below
  uint32_t fixedVertices;
  DWORD fvf;
  uint32_t primitivesPerElement;  // 0 with fixedPrimitives
  int32_t fixedPrimitives;        // -1: from the element count
};
// In the order the kinds are tried.
const KindRow kKinds[] = {
    {RO_QUADS, D3DPT_TRIANGLELIST, 6, 0, 0x242, 2, -1},
    {RO_QUAD, D3DPT_TRIANGLELIST, 0, 6, 0x242, 0, 2},
    {RO_SCREENQUADS, D3DPT_TRIANGLELIST, 6, 0, 0x1C4, 0, 0},
    {RO_SCREENQUAD, D3DPT_TRIANGLESTRIP, 0, 4, 0x1C4, 0, 2},
    {RO_POINTS, D3DPT_POINTLIST, 1, 0, 0x242, 1, -1},
    {RO_SCREENPOINTS, D3DPT_POINTLIST, 1, 0, 0x144, 1, -1},
    {RO_LINES, D3DPT_LINELIST, 2, 0, 0x242, 1, -1},
    {RO_SCREENLINES, D3DPT_LINELIST, 2, 0, 0x1C4, 1, -1},
    {RO_SCREENSTRIP, D3DPT_TRIANGLESTRIP, 1, 0, 0x1C4, 1, -1},
    {RO_SCREENFAN, D3DPT_TRIANGLEFAN, 1, 0, 0x1C4, 1, -1},
    {RO_SCREENLINESTRIP, D3DPT_LINESTRIP, 2, 0, 0x1C4, 1, -1},
    {RO_LINESTRIP, D3DPT_LINESTRIP, 2, 0, 0x242, 1, -1},
    {RO_INDEXEDQUADS, D3DPT_TRIANGLELIST, 4, 0, 0x142, 2, -1},
    {RO_POINTSPRITES, D3DPT_POINTLIST, 1, 0, 0x62, 1, -1},
};
constexpr DWORD kTrue = 0xFFFFFFFF;
DWORD FloatBits(float f) {
  // Render states take a DWORD, so a float goes in as its bit pattern, 1.0f as 0x3F800000; a plain
  // cast would convert the value to 1.
  DWORD d;
  std::memcpy(&d, &f, 4);
  return d;
}
}  // namespace

void TRenderObject::MakeKind(uint32_t pool, DWORD usage) {
  if (kindFlags_ == 0) return;
  for (const KindRow& k : kKinds) {
    // The first matching row wins, and the return at the end of its block keeps an object to one
    // kind even if several flags are set.
    if (!TestFlags(k.flag)) continue;
    if (k.fixedVertices) ElementCount = 1;
    const uint32_t n = ElementCount;
    const uint32_t vertices = k.fixedVertices ? k.fixedVertices : k.verticesPerElement * n;
    if (k.flag == RO_POINTSPRITES) usage |= D3DUSAGE_POINTS;
    PrimitiveType = k.type;
    VertexCount = vertices;
    BuffersManager().GetVB(vertices, k.fvf, pool, usage, nullptr, vb_);
    ROMaterialClass* m = AddMaterial();
    // RO_SCREENQUADS has 0 in both primitive columns, so it starts with nothing to draw until a
    // count is set on its material.
    if (k.fixedPrimitives >= 0 && k.primitivesPerElement == 0)
      m->SetPrimitiveCount(k.fixedPrimitives);
    else
      m->SetPrimitiveCount(static_cast<int32_t>(k.primitivesPerElement * n));
    FirstWord = 0;
    VertexWord = vertices;
    DataSizeWord = vertices * FVFGetVertexSize(k.fvf);
    if (k.flag == RO_INDEXEDQUADS) {
      // Each quad has 6 indices over its 4 vertices, so 100 quads take 400 vertices, 200 triangles
      // and 600 indices.
      IIndexBuffer* ib = nullptr;
      BuffersManager().GetIB(6 * n, D3DFMT_INDEX16, D3DPOOL_MANAGED, ib);
      m->SetIB(ib);
    }
    if (k.flag == RO_POINTSPRITES) {
      states_->AddSetState(D3DRS_POINTSPRITEENABLE, kTrue, "");
      states_->AddRestoreState(D3DRS_POINTSPRITEENABLE, 0, "");
      states_->AddSetState(D3DRS_POINTSCALEENABLE, kTrue, "");
      states_->AddRestoreState(D3DRS_POINTSCALEENABLE, 0, "");
      // With A and B zero and C one, point size falls with distance: twice as far away draws half
      // as large.
      states_->AddSetState(D3DRS_POINTSCALE_A, FloatBits(0), "");
      states_->AddSetState(D3DRS_POINTSCALE_B, FloatBits(0), "");
      states_->AddSetState(D3DRS_POINTSCALE_C, FloatBits(1.0f), "");
    }
    return;
  }
  AddMaterial();
}

ROMaterialClass* TRenderObject::AddMaterial() {
  materials_.push_back(new ROMaterialClass());
  return materials_.back();
}

ROMaterialClass* TRenderObject::GetMaterial(int32_t index) {
  // An index out of range gives null, which the technique and name getters below turn into -1 and
  // an empty string.
  if (index < 0 || index >= MaterialCount()) return nullptr;
  return materials_[static_cast<size_t>(index)];
}

bool TRenderObject::GetMaterialEx(int32_t index, ROMaterialClass*& out) {
  out = GetMaterial(index);
  return out != nullptr;
}

HRESULT TRenderObject::LockVertices(void*& data, UINT from, UINT count, DWORD flags) {
  data = nullptr;
  if (!vb_) {
    ReportError("TRenderObject.LockVertices: no vertex buffer, " + maxName_, "mhl");
    return E_FAIL;
  }
  return vb_->Lock(data, from, count, flags);
}

void TRenderObject::UnlockVertices() {
  if (vb_) vb_->Unlock();
}

void TRenderObject::SetVertexDeclaration(const D3DVERTEXELEMENT9* elements) {
  declData_.clear();
  if (!elements) {
    ReportError("PVertexDeclarationData=nil", "mhl");
    return;
  }
  // The first element is taken untested, so the terminator has to be at index 1 or later; the loop
  // copies up to and including it, as the device needs it too.
  declData_.push_back(elements[0]);
  for (size_t i = 1;; ++i) {
    declData_.push_back(elements[i]);
    if (elements[i].Type == D3DDECLTYPE_UNUSED && elements[i].Usage == 0) break;
  }
  if (!declaration_) CreateDeclaration();
}

void TRenderObject::CreateDeclaration() {
  if (declData_.empty()) {
    ReportError("PVertexDeclarationData=nil", "mhl");
    return;
  }
  CheckHR(d3dd ? d3dd->CreateVertexDeclaration(declData_.data(), &declaration_) : D3DERR_INVALIDCALL,
          "d3dd.CreateVertexDeclaration(PVertexDeclarationData,VertexDeclaration9);", "mhl");
}

void TRenderObject::LoadVertexShader(const std::string& file) {
  const std::string path = ConvertPathSPTS(DataRoot + "shaders/" + file);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) ReportError(path + " not found", "mhl");
  ID3DXBuffer *code = nullptr, *errors = nullptr;
  const HRESULT hr = D3DXAssembleShaderFromFileA(path.c_str(), nullptr, nullptr, 0, &code, &errors);
  // Released however the reports below end.
  const std::unique_ptr<ID3DXBuffer, void (*)(ID3DXBuffer*)> held(code, [](ID3DXBuffer* b) { SafeRelease(b); });
  // The assembler's own words go to the text log beside the report.
  if (errors) WriteLog(static_cast<const char*>(errors->GetBufferPointer()));
  SafeRelease(errors);
  CheckHR(hr, "D3DXAssembleShaderFromFile(PAnsiChar(fname),nil,nil,D3DXSHADER_DEBUG,@pCode,@pErrorMsgs)", "mhl");
  if (FAILED(hr) || !code) return;
  if (!d3dd) {
    ReportError("Can not create vertex shader while d3dd=nil", "mhl");
    return;
  }
  // The old shader is let go after the new code has assembled, so a failed assembly leaves it in
  // place.
  SafeRelease(vertexShader_);
  CheckHR(d3dd->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &vertexShader_),
          "CreateVertexShader", "mhl");
}

void TRenderObject::BindShader() {
  // Both device objects are made on the first draw that needs them and reused by later draws.
  if (!declaration_) CreateDeclaration();
  if (!vertexShader_) LoadVertexShader(shaderFile_);
  for (const ShaderConstant& c : constants_) {
    const void* data = c.data.data();
    switch (c.kind) {
      case SC_FLOAT:
        // The count is in registers here and for integers, four values each; a boolean register
        // holds one value.
        CheckHR(d3dd->SetVertexShaderConstantF(c.startRegister, static_cast<const float*>(data), c.count),
                "d3dd.SetVertexShaderConstantF", "mhl");
        break;
      case SC_INT:
        CheckHR(d3dd->SetVertexShaderConstantI(c.startRegister, static_cast<const int*>(data), c.count),
                "SetVertexShaderConstantI", "mhl");
        break;
      case SC_BOOL:
        CheckHR(d3dd->SetVertexShaderConstantB(c.startRegister, static_cast<const BOOL*>(data), c.count),
                "SetVertexShaderConstantB", "mhl");
        break;
      default: break;  // other kinds are skipped
    }
  }
  CheckHR(d3dd->SetVertexDeclaration(declaration_), "d3dd.SetVertexDeclaration(VertexDeclaration9)", "mhl");
  CheckHR(d3dd->SetVertexShader(vertexShader_), "d3dd.SetVertexShader(VertexShader)", "mhl");
  // The vertices come from the morpher's streams, not from vb_. Their number is recorded so that a
  // later plain draw can unbind the extra ones.
  morpher_->SetStreamSources();
  BoundStreamCount() = morpher_->GetStreamCount();
  // The declaration and the streams went to the device directly.
  StateCacheForget();
}

void TRenderObject::QueueShaderConstant(uint16_t kind, uint16_t startRegister, const void* data, uint16_t count) {
  ShaderConstant c{kind, startRegister, {}, count};
  // Three float registers make 12 words, or 48 bytes; three booleans make 3 words. The values are
  // copied, so the caller's data may go as soon as this returns.
  const size_t words = kind == SC_BOOL ? count : size_t(count) * 4;
  c.data.resize(words);
  if (data && words) std::memcpy(c.data.data(), data, words * 4);
  constants_.push_back(std::move(c));
}

void TRenderObject::GetRenderStates(IRenderStatesInterface*& out) { out = states_; }

IBRURenderStates* TRenderObject::GetRenderStates() { return states_; }

void TRenderObject::GetFog(IFogOperationsInterface*& out) {
  // Made on first request and bound to this object's states; later requests return the same one.
  if (!fog_ && states_) {
    auto* f = new FogClass();
    f->Init(states_, this);
    fog_ = f;
  }
  out = fog_;
}

void TRenderObject::CalcMorphResult(int32_t frame) {
  if (morpher_) morpher_->CalcMAResultVertexBuffer(frame);
}

IClone* TRenderObject::CreateCopy() { return new TRenderObject(); }

int32_t TRenderObject::GetMaterialTechnique(int32_t i) {
  ROMaterialClass* m = GetMaterial(i);
  return m ? m->GetTexturingTechnique() : -1;
}

std::string TRenderObject::GetMaterialName(int32_t i) {
  ROMaterialClass* m = GetMaterial(i);
  return m ? m->GetMaterialName() : std::string();
}

void TRenderObject::GetBoundingBox(D3DXVECTOR3& minimum, D3DXVECTOR3& maximum) {
  minimum = BBoxMin;
  maximum = BBoxMax;
}

void TRenderObject::BindStreams() {
  // An FVF draw uses the fixed vertex pipeline, so a shader left by an earlier object has to be
  // taken off first.
  CheckHR(d3dd->SetVertexShader(nullptr), "d3dd.SetVertexShader(nil)", "mhl");
  if (TestFlags(RO_MORPHRESULT)) {
    VertexStreamDataClass* r = nullptr;
    if (!morpher_ || !morpher_->GetVertexData(0, r)) {
      ReportError("not morpher.GetVertexData(0,pVertexStreamDataBuffer)", "mhl");
      return;
    }
    if (r->GetStream() != -1) {
      ReportError("RO: pVertexStreamDataBuffer.Stream<>-1", "mhl");
      return;
    }
    // Through the cache, so the next object's stream 0 is not skipped.
    CachedSetFVF(r->GetFVF());
    CachedSetStreamSource(0, r->GetVertexBuffer(), r->GetStride());
  } else {
    if (!vb_) {
      ReportError("TRenderObject.Draw: no vertex buffer, " + maxName_, "mhl");
      return;
    }
    IDirect3DVertexBuffer9* buffer = nullptr;
    vb_->GetD3DBuffer(buffer);
    CachedSetFVF(vb_->GetFVF());
    CachedSetStreamSource(0, buffer, vb_->GetStride());
  }
  // After a shader draw with 3 streams this unbinds 1 and 2; stream 0 has just been set above.
  for (int32_t s = 1; s < BoundStreamCount(); ++s)
    CheckHR(d3dd->SetStreamSource(static_cast<UINT>(s), nullptr, 0, 0), "SetStreamSource", "mhl");
}

void TRenderObject::Draw() {
  if (TestFlags(RO_HIDDEN)) return;
  if (!d3dd) return;
  states_->ApplySetStates();
  if (TestFlags(RO_VERTEXSHADER))
    BindShader();
  else
    BindStreams();
  // Indices count from the start of this object's vertices, so the position of its chunk in the
  // buffer is passed as the base vertex.
  const UINT base = vb_ ? vb_->GetStartIndex() : 0;
  for (ROMaterialClass* m : materials_) {
    const int32_t n = m->GetPrimitiveCount();
    if (n == 0) continue;
    m->Apply();
    if (IIndexBuffer* ib = m->GetIB()) {
      BuffersManager().SetIndices(ib);
      // The device wants the lowest index and how many vertices the range spans: a lowest of 0 and
      // a highest of 399 give 400.
      d3dd->DrawIndexedPrimitive(PrimitiveType, static_cast<int32_t>(base), ib->GetMinIndex(),
                                 ib->GetMaxIndex() - ib->GetMinIndex() + 1, ib->GetStartIndex(),
                                 static_cast<UINT>(n));
    } else {
      d3dd->DrawPrimitive(PrimitiveType, base, static_cast<UINT>(n));
    }
    m->RestoreStates();
  }
  // Queued constants serve one draw and have to be queued again for the next.
  constants_.clear();
  states_->ApplyRestoreStates();
}

void TRenderObject::Free() {
  for (ROMaterialClass* m : materials_) m->ReleaseMaterial();
  materials_.clear();
  if (vb_) vb_->FreeChunk();
  vb_ = nullptr;
  SafeRelease(declaration_);
  SafeRelease(vertexShader_);
  if (morpher_) morpher_->Free();
  morpher_ = nullptr;
  // The manager and the fog go with the object (the fog follows the manager).
  fog_ = nullptr;
  // The member is nulled before the manager is freed, so nothing reached from that call through
  // this object can use or free it again.
  RenderStateManagerClass* states = states_;
  states_ = nullptr;
  if (states) states->Free();
  TEngineObject::Free();
}

void RegisterRenderComponentMakers() {
  // The makers are entries in a shared table, so this function has to run before anything calls
  // one.
  BRUMakers().renderObject = [](uint64_t setFlags, uint64_t restoreFlags) -> IBRURenderObject* {
    auto* ro = new TRenderObject();
    // Kind flags of 0 leave the object without buffers or materials, for the caller to add.
    ro->Init(D3DPOOL_MANAGED, setFlags, restoreFlags, 0, 0, 0, 0);
    return ro;
  };
  // Bound to the unit: each goes when its unit (or, for the fog, its render states) goes.
  BRUMakers().renderStates = [](TBaseRenderUnit* unit) -> IBRURenderStates* {
    auto* states = new RenderStateManagerClass();
    states->Init(unit);
    return states;
  };
  BRUMakers().fog = [](TBaseRenderUnit*, IBRURenderStates* states) -> IEngineObject* {
    auto* fog = new FogClass();
    fog->Init(dynamic_cast<RenderStateManagerClass*>(states), nullptr);
    return fog;
  };
  BRUMakers().renderOps = [](TBaseRenderUnit* unit) -> IRenderOps* { return new RenderOpsClass(unit); };
  InstallCMRenderObjectMaker();
}
