// Pixel shaders assembled from text files and shared by file name.
#pragma once
#include <string>
#include <vector>

#include "platform/ShaderAsm.h"
#include "render/RE_Clone.h"

class ShaderClass : public TEngineObject, public IClone {
 public:
  // The device is not referenced: it is the one device of the game, which outlives the shaders.
  explicit ShaderClass(IDirect3DDevice9* device) : device_(device) {}
  const char* ClassName() const override { return "ShaderClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  // Drops the shader, the code, the error text and the device, then frees the object.
  void Free() override;
  virtual HRESULT LoadFromFile(const std::string& file) = 0;
  virtual IDirect3DPixelShader9* GetPixelShader() = 0;
  IClone* CreateCopy() override = 0;

  // Frees the shader unless the manager holds it (it is loaded).
  void ReleaseUnloaded();

  bool Loaded() const { return loaded_; }
  void SetLoaded(bool loaded) { loaded_ = loaded; }
  const std::string& FileName() const { return fileName_; }
  IDirect3DDevice9* Device() const { return device_; }
  ID3DXBuffer* Code() const { return code_; }
  // The assembler's messages, or empty.
  std::string ErrorText() const;

 protected:
  // Takes a reference to each shared object.
  void ShareFrom(const ShaderClass& other);

  ID3DXBuffer* code_ = nullptr;
  ID3DXBuffer* errors_ = nullptr;
  std::string fileName_;
  IDirect3DDevice9* device_ = nullptr;
  bool loaded_ = false;
};

class PixelShaderClass : public ShaderClass {
 public:
  using ShaderClass::ShaderClass;
  static ShaderClass* New(IDirect3DDevice9* device) { return new PixelShaderClass(device); }
  const char* ClassName() const override { return "PixelShaderClass"; }
  void Free() override;
  // Assembles the file and creates the pixel shader. Failures are written to
  // the error log and leave no pixel shader; the result is 0 in every case.
  HRESULT LoadFromFile(const std::string& file) override;
  IDirect3DPixelShader9* GetPixelShader() override { return shader_; }
  // A loaded shader answers itself; otherwise a copy without device sharing
  // the code, the error text, the pixel shader and the file name.
  IClone* CreateCopy() override;

 private:
  IDirect3DPixelShader9* shader_ = nullptr;
};

using ShaderFactory = ShaderClass* (*)(IDirect3DDevice9* device);

class ShadersManagerClass {
 public:
  ShadersManagerClass(IDirect3DDevice9* device, ShaderFactory shaderClass) : device_(device), factory_(shaderClass) {}
  ~ShadersManagerClass();
  ShadersManagerClass(const ShadersManagerClass&) = delete;
  ShadersManagerClass& operator=(const ShadersManagerClass&) = delete;

  // The shader of the file (compared exactly), loaded on first request. A
  // failing load is passed back and nothing is kept.
  HRESULT GetShader(const std::string& file, ShaderClass** shader);
  size_t Count() const { return shaders_.size(); }

 private:
  IDirect3DDevice9* device_;
  ShaderFactory factory_;
  std::vector<ShaderClass*> shaders_;
};

// The global manager, made at start-up once the device exists; null before.
ShadersManagerClass*& ShadersManager();
