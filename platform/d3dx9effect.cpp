/*
 * Loads an effect text file and runs it as an ID3DXEffect whose techniques are GLSL pixel shaders
 * of one pass each. Creation parses the file and builds a shader per technique. Setters then
 * change only the effect's own copy of constants and textures; BeginPass or CommitChanges sends
 * that copy to the device. Callers choose a technique, then call Begin, BeginPass, EndPass and
 * End, with CommitChanges after any value set inside a pass.
 */
#include "platform/d3dx9effect.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

#include "platform/GLDevice.h"
#include "platform/ImageFile.h"

namespace platform {

namespace {

class Effect final : public D3DRefCounted<ID3DXEffect> {
 public:
  Effect(IDirect3DDevice9* device, EffectText text) : device_(device), text_(std::move(text)) {
    device_->AddRef();
    for (const EffectTechnique& t : text_.techniques) {
      PixelShaderGLSL glsl;
      glsl.body = EffectTechniqueGLSL(text_, t);
      glsl.texCoords = 1;
      // Finds the samplers a technique uses by searching its text for the call: "sample2(" sets
      // bit 2, giving a mask of 4.
      for (int i = 0; i < kPixelShaderStages; ++i)
        if (t.body.find("sample" + std::to_string(i) + "(") != std::string::npos) glsl.samplers |= uint8_t(1u << i);
      shaders_.push_back(GLPixelShader::FromGLSL(std::move(glsl)));
    }
    textures_.assign(text_.parameters.size(), nullptr);
    // Finds the end of the highest register used, so that one upload from register 0 covers all
    // numeric parameters: first register 4 with 3 elements gives 7.
    for (const EffectParameter& p : text_.parameters)
      if (p.components) registers_ = std::max(registers_, p.firstRegister + int(p.elements));
  }
  ~Effect() override {
    for (auto* s : shaders_) s->Release();
    for (auto* t : textures_) SafeRelease(t);
    device_->Release();
  }

  // The handle is the stored name itself, valid while the effect lives. Lookups compare text, so a
  // plain name works as a handle too. Parameters have no children, so any parent yields null.
  D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) override {
    int i = parent ? -1 : Find(name);
    return i < 0 ? nullptr : text_.parameters[size_t(i)].name.c_str();
  }
  HRESULT GetParameterDesc(D3DXHANDLE parameter, D3DXPARAMETER_DESC* desc) override {
    int i = Find(parameter);
    if (i < 0 || !desc) return D3DERR_INVALIDCALL;
    const EffectParameter& p = text_.parameters[size_t(i)];
    *desc = {};
    desc->Name = p.name.c_str();
    desc->Class = p.components == 0 ? D3DXPC_OBJECT : p.components == 1 ? D3DXPC_SCALAR : D3DXPC_VECTOR;
    desc->Type = p.components == 0 ? D3DXPT_TEXTURE : D3DXPT_FLOAT;
    desc->Rows = 1;
    desc->Columns = UINT(p.components);
    // Zero marks a parameter that is not an array.
    desc->Elements = p.elements > 1 ? p.elements : 0;
    desc->Bytes = p.bytes;
    return D3D_OK;
  }
  D3DXHANDLE GetTechniqueByName(const char* name) override {
    int i = FindTechnique(name);
    return i < 0 ? nullptr : text_.techniques[size_t(i)].name.c_str();
  }
  HRESULT SetValue(D3DXHANDLE parameter, const void* data, UINT bytes) override {
    int i = Find(parameter);
    if (i < 0 || !data) return D3DERR_INVALIDCALL;
    const EffectParameter& p = text_.parameters[size_t(i)];
    if (p.components == 0) return D3DERR_INVALIDCALL;
    // Element by element into their registers, no further than the parameter reaches.
    const auto* values = static_cast<const float*>(data);
    const UINT count = std::min(bytes, p.bytes) / 4;
    // Each element starts a new register and leaves its unused components alone. With 3 components
    // from register 5, value 4 goes to (5 + 1) * 4 + 1 = 25.
    for (UINT v = 0; v < count; ++v)
      constants_[(p.firstRegister + int(v / UINT(p.components))) * 4 + int(v % UINT(p.components))] = values[v];
    return D3D_OK;
  }
  // Reads the effect's own copy, so it also returns values not yet committed to the device.
  HRESULT GetValue(D3DXHANDLE parameter, void* data, UINT bytes) override {
    int i = Find(parameter);
    if (i < 0 || !data) return D3DERR_INVALIDCALL;
    const EffectParameter& p = text_.parameters[size_t(i)];
    if (p.components == 0) return D3DERR_INVALIDCALL;
    auto* values = static_cast<float*>(data);
    const UINT count = std::min(bytes, p.bytes) / 4;
    for (UINT v = 0; v < count; ++v)
      values[v] = constants_[(p.firstRegister + int(v / UINT(p.components))) * 4 + int(v % UINT(p.components))];
    return D3D_OK;
  }
  HRESULT SetFloat(D3DXHANDLE parameter, float value) override { return SetValue(parameter, &value, 4); }
  HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) override {
    int i = Find(parameter);
    if (i < 0 || text_.parameters[size_t(i)].components != 0) return D3DERR_INVALIDCALL;
    // The effect keeps its own reference until the texture is replaced or the effect is destroyed;
    // null just drops the old one.
    AssignRef(textures_[size_t(i)], texture);
    return D3D_OK;
  }
  // Inside a pass this does not switch the shader; the next BeginPass does.
  HRESULT SetTechnique(D3DXHANDLE technique) override {
    int i = FindTechnique(technique);
    if (i < 0) return D3DERR_INVALIDCALL;
    technique_ = i;
    return D3D_OK;
  }
  HRESULT Begin(UINT* passes, DWORD) override {
    if (technique_ < 0) return D3DERR_INVALIDCALL;
    if (passes) *passes = 1;
    begun_ = true;
    return D3D_OK;
  }
  HRESULT BeginPass(UINT pass) override {
    if (!begun_ || pass != 0) return D3DERR_INVALIDCALL;
    // Sets the shader before CommitChanges sends its textures and constants.
    HRESULT hr = device_->SetPixelShader(shaders_[size_t(technique_)]);
    if (FAILED(hr)) return hr;
    return CommitChanges();
  }
  HRESULT CommitChanges() override {
    if (!begun_) return D3DERR_INVALIDCALL;
    // Parameters without a texture are skipped, so their samplers keep what the device had.
    for (size_t i = 0; i < textures_.size(); ++i)
      if (textures_[i]) device_->SetTexture(DWORD(text_.parameters[i].sampler), textures_[i]);
    if (registers_ > 0) return device_->SetPixelShaderConstantF(0, constants_, UINT(registers_));
    return D3D_OK;
  }
  HRESULT EndPass() override { return begun_ ? D3D_OK : D3DERR_INVALIDCALL; }
  // Only ends the sequence: the pixel shader, textures and constants stay set on the device.
  HRESULT End() override {
    if (!begun_) return D3DERR_INVALIDCALL;
    begun_ = false;
    return D3D_OK;
  }

 private:
  int Find(D3DXHANDLE name) const {
    if (!name) return -1;
    for (size_t i = 0; i < text_.parameters.size(); ++i)
      if (text_.parameters[i].name == name) return int(i);
    return -1;
  }
  int FindTechnique(D3DXHANDLE name) const {
    if (!name) return -1;
    for (size_t i = 0; i < text_.techniques.size(); ++i)
      if (text_.techniques[i].name == name) return int(i);
    return -1;
  }

  IDirect3DDevice9* device_;
  EffectText text_;
  // One per technique, in the same order, so technique_ indexes both lists.
  std::vector<GLPixelShader*> shaders_;
  // Parallel to the parameters; entries of numeric ones stay null.
  std::vector<IDirect3DBaseTexture9*> textures_;
  float constants_[4 * kPixelShaderConstants] = {};
  int registers_ = 0;
  // Stays -1 until SetTechnique succeeds, and Begin fails until then.
  int technique_ = -1;
  bool begun_ = false;
};

void ErrorText(const std::string& text, ID3DXBuffer** errors) {
  if (!errors) return;
  // One byte more than the text, for the terminating zero, so the buffer reads as a C string.
  D3DXCreateBuffer(DWORD(text.size() + 1), errors);
  std::memcpy((*errors)->GetBufferPointer(), text.c_str(), text.size() + 1);
}

}  // namespace

}  // namespace platform

HRESULT D3DXCreateEffectFromFileA(IDirect3DDevice9* device, const char* file, const void* defines, void* include,
                                  DWORD, void* pool, ID3DXEffect** effect, ID3DXBuffer** errors) {
  // Cleared before any check, so it stays null on success and on failures that carry no message.
  if (errors) *errors = nullptr;
  if (!device || !file || !effect || defines || include || pool) return D3DERR_INVALIDCALL;
  *effect = nullptr;
  // The effect binds GLPixelShader objects, so another implementation of the device, such as the
  // recording one, is turned down.
  if (!dynamic_cast<platform::GLDevice*>(device)) return D3DERR_NOTAVAILABLE;
  std::vector<uint8_t> bytes;
  if (!platform::ReadFileBytes(file, bytes)) {
    platform::ErrorText(std::string(file) + ": cannot be read", errors);
    return D3DERR_NOTFOUND;
  }
  platform::EffectText text;
  std::string error;
  if (!platform::ParseEffectText(std::string(bytes.begin(), bytes.end()), text, error)) {
    platform::ErrorText(std::string(file) + ": " + error, errors);
    return D3DXERR_INVALIDDATA;
  }
  *effect = new platform::Effect(device, std::move(text));
  return D3D_OK;
}
