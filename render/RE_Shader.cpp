/*
 * Assembles pixel shaders and keeps one object per file name. The manager has its factory make a
 * shader, loads the file into it, then marks it loaded and lists it. That mark settles ownership:
 * a loaded shader stays with the manager until its destructor, ReleaseUnloaded passes it by, and
 * CreateCopy returns the shader itself.
 */
#include "render/RE_Shader.h"

#include <cstring>

#include "core/logFile.h"
#include "platform/d3d9ref.h"

HRESULT ShaderClass::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IClone) {
    *out = static_cast<IClone*>(this);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

void ShaderClass::Free() {
  SafeRelease(code_);
  SafeRelease(errors_);
  device_ = nullptr;
  TEngineObject::Free();
}

void ShaderClass::ReleaseUnloaded() {
  if (!loaded_) Free();
}

std::string ShaderClass::ErrorText() const {
  if (!errors_ || !errors_->GetBufferSize()) return "";
  const char* p = static_cast<const char*>(errors_->GetBufferPointer());
  // The length stops at the first zero byte, or at the buffer's end if there is none.
  return std::string(p, strnlen(p, errors_->GetBufferSize()));
}

void ShaderClass::ShareFrom(const ShaderClass& other) {
  platform::AssignRef(code_, other.code_);
  platform::AssignRef(errors_, other.errors_);
  fileName_ = other.fileName_;
  // Copies made by CreateCopy get false here, since a loaded shader never reaches this call.
  loaded_ = other.loaded_;
}

void PixelShaderClass::Free() {
  SafeRelease(shader_);
  ShaderClass::Free();
}

HRESULT PixelShaderClass::LoadFromFile(const std::string& file) {
  fileName_ = file;
  SafeRelease(code_);
  SafeRelease(errors_);
  SafeRelease(shader_);
  // Success without code counts as failure too. The messages in errors_ are kept for ErrorText.
  if (FAILED(D3DXAssembleShaderFromFileA(file.c_str(), nullptr, nullptr, 0, &code_, &errors_)) || !code_) {
    WriteErrLog("ShaderClass.LoadFromFile: D3DXAssembleShaderFromFile: " + file);
    SafeRelease(code_);
    return 0;
  }
  if (!device_ || FAILED(device_->CreatePixelShader(static_cast<const DWORD*>(code_->GetBufferPointer()), &shader_))) {
    WriteErrLog("ShaderClass.LoadFromFile: " + file);
    shader_ = nullptr;
  }
  // Zero is S_OK, so GetShader also keeps a shader whose file failed: later requests get the same
  // object, with a null pixel shader, and the file is not assembled again.
  return 0;
}

IClone* PixelShaderClass::CreateCopy() {
  if (loaded_) return this;
  auto* copy = new PixelShaderClass(nullptr);
  copy->ShareFrom(*this);
  platform::AssignRef(copy->shader_, shader_);
  return copy;
}

ShadersManagerClass::~ShadersManagerClass() {
  for (ShaderClass* s : shaders_) s->Free();
}

HRESULT ShadersManagerClass::GetShader(const std::string& file, ShaderClass** shader) {
  if (!shader) return E_POINTER;
  *shader = nullptr;
  for (ShaderClass* s : shaders_)
    if (s->FileName() == file) {
      *shader = s;
      return 0;
    }
  ShaderClass* s = factory_(device_);
  HRESULT hr = s->LoadFromFile(file);
  if (FAILED(hr)) {
    s->Free();
    return hr;
  }
  s->SetLoaded(true);
  shaders_.push_back(s);
  *shader = s;
  return 0;
}

ShadersManagerClass*& ShadersManager() {
  static ShadersManagerClass* manager = nullptr;
  return manager;
}
