// The texture manager: the global cache of textures by name under the
// folder "TEXTURES/" of the data root, with the extension search, the checker
// texture for missing or damaged files, the DXT1 rule and lazy reloading.
#pragma once
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "platform/FileNames.h"
#include "platform/d3d9.h"

class TextureManagerClass;

// {8E4B2C1D-6F3A-4B5E-9D7C-1A2B3C4D5E61}
constexpr TGUID IID_ITextureNode = {0x8E4B2C1D, 0x6F3A, 0x4B5E, {0x9D, 0x7C, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x61}};

class ITextureNode : public virtual IEngineObject {
 public:
  virtual const std::string& GetPath() = 0;
  virtual std::string GetFileName() = 0;
  virtual std::string GetName() = 0;
  // 0 (full chain) when mipmaps were asked for, else 1.
  virtual UINT GetMipLevels() = 0;
  virtual D3DSURFACE_DESC GetLevelDesc() = 0;
  // The node's texture, reloaded first when marked (a borrowed reference; none for the empty node).
  virtual void GetTexture(IDirect3DTexture9*& texture) = 0;
  // Holds the texture (a reference of its own) and reads its level-0 description.
  virtual void SetTexture(IDirect3DTexture9* texture) = 0;
  virtual void CreateFromFile(const std::string& path, const std::string& key, bool mipmaps, D3DFORMAT format,
                              const std::string& name, const std::string& file) = 0;
  // Loads the file again; false when the node keeps what it has (no file, or a video).
  virtual bool Reload() = 0;
  virtual void MarkForReload() = 0;
  virtual void SetDivider(int divider) = 0;

 protected:
  ~ITextureNode() = default;
};

class ITextureManager {
 public:
  virtual void LoadTextureExactSize(const std::string& name, D3DFORMAT format, ITextureNode*& node, bool mipmaps) = 0;
  virtual void LoadTexture(const std::string& name, int divider, ITextureNode*& node, bool mipmaps,
                           D3DFORMAT format) = 0;
  virtual void AddTexture(const std::string& name, IDirect3DTexture9* texture, ITextureNode*& node) = 0;
  virtual bool RE_FindTextureByFileName(const std::string& name, ITextureNode*& node) = 0;
  virtual bool RE_ReloadTexture(const std::string& name) = 0;
  virtual void GetEmptyNode(ITextureNode*& node) = 0;
  virtual void ReloadAll() = 0;

 protected:
  ~ITextureManager() = default;
};

class TextureNodeClass : public TEngineObject, public ITextureNode {
 public:
  explicit TextureNodeClass(TextureManagerClass* owner) : owner_(owner) {}
  const char* ClassName() const override { return "TextureNodeClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  void Free() override;

  const std::string& GetPath() override { return pathKey_; }
  std::string GetFileName() override { return file_; }
  std::string GetName() override { return name_; }
  UINT GetMipLevels() override { return mipLevels_; }
  D3DSURFACE_DESC GetLevelDesc() override { return desc_; }
  void GetTexture(IDirect3DTexture9*& texture) override;
  void SetTexture(IDirect3DTexture9* texture) override;
  void CreateFromFile(const std::string& path, const std::string& key, bool mipmaps, D3DFORMAT format,
                      const std::string& name, const std::string& file) override;
  bool Reload() override;
  void MarkForReload() override;
  void SetDivider(int divider) override { divider_ = divider; }

  void SetPathKey(const std::string& key) { pathKey_ = key; }
  void SetName(const std::string& name) { name_ = name; }
  bool ReloadPending() const { return reload_; }

 private:
  // Steps of loading one image file, `disk` the file on disk of file_ (empty: looked up); false with the
  // failing result.
  bool LoadImageFile(const std::string& disk, D3DFORMAT format, HRESULT& hr);
  bool LoadVideoFile();

  TextureManagerClass* owner_;
  IDirect3DTexture9* texture_ = nullptr;
  std::string name_;
  std::string pathKey_;
  std::string file_;
  D3DSURFACE_DESC desc_{};
  UINT mipLevels_ = 1;
  IEngineObject* video_ = nullptr;
  bool reload_ = true;
  bool mipmaps_ = false;
  int divider_ = 1;
};

class TextureManagerClass : public TEngineObject, public ITextureManager {
 public:
  TextureManagerClass();
  const char* ClassName() const override { return "TextureManagerClass"; }

  void LoadTextureExactSize(const std::string& name, D3DFORMAT format, ITextureNode*& node, bool mipmaps) override;
  void LoadTexture(const std::string& name, int divider, ITextureNode*& node, bool mipmaps, D3DFORMAT format) override;
  void AddTexture(const std::string& name, IDirect3DTexture9* texture, ITextureNode*& node) override;
  bool RE_FindTextureByFileName(const std::string& name, ITextureNode*& node) override;
  bool RE_ReloadTexture(const std::string& name) override;
  void GetEmptyNode(ITextureNode*& node) override;
  void ReloadAll() override;

  // Deletes every cache entry that refers to the node.
  void RemoveNode(ITextureNode* node);
  // Frees every node but the empty one (the device is going away).
  void FreeAll();
  const std::vector<ITextureNode*>& Nodes() const { return nodes_; }

 private:
  std::vector<ITextureNode*> nodes_;
};

// The global texture manager.
TextureManagerClass& TextureManager();


// The file texture names fall back to: the data root + "Textures/general/checker.bmp".
std::string CheckerTextureFile();
// The file on disk for a texture file text (the data root, in any case, and a
// path under it): matched without regard to case, never outside the data root.
// Look-ups made together may share `lookups`.
bool TextureFileOnDisk(const std::string& file, std::string& disk, platform::NoCaseLookups* lookups = nullptr);
