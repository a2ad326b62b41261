/*
 * Finds, loads and caches textures, one node per texture, in a list that the manager searches from
 * front to back. LoadTexture turns a name into an upper-case path key and returns the node with
 * that key, or makes one and has it load its file. The node tries extensions, falls back to the
 * checker texture and keeps its own reference to the result. Reloading is lazy: ReloadAll only
 * marks nodes, and the next GetTexture does the work. Node 0 is a permanent empty node that the
 * bulk operations skip.
 */
#include "render/RE_TextureMan.h"

#include "render/RE_RenderStates.h"

#include <algorithm>
#include <filesystem>

#include "core/Errors.h"
#include "core/Paths.h"
#include "core/logFile.h"
#include "platform/FileNames.h"
#include "render/RE_VideoRenderer.h"
#include "platform/d3d9ref.h"
#include "platform/d3dx9tex.h"
#include "render/RE_D3D.h"
#include "core/misc.h"


namespace {

// The part of a texture file text under the data root, or false when it is not under it.
bool UnderDataRoot(const std::string& file, std::string& relative) {
  // Compares without regard to case. With a root of "Data/", the text "DATA/TEXTURES/A.DDS" gives
  // "TEXTURES/A.DDS". On failure the output is left untouched.
  if (file.size() < DataRoot.size() || UpperCase(file.substr(0, DataRoot.size())) != UpperCase(DataRoot)) return false;
  relative = file.substr(DataRoot.size());
  return true;
}

// Plain colour formats become DXT1, except for textures in effect folders.
D3DFORMAT CompressedFormatFor(D3DFORMAT format, const std::string& file) {
  // These three formats carry no alpha, so DXT1 loses no transparency. Other formats pass through,
  // including D3DFMT_UNKNOWN, which lets the loader take the file's own.
  if (format != D3DFMT_R8G8B8 && format != D3DFMT_X8R8G8B8 && format != D3DFMT_R5G6B5) return format;
  std::string relative;
  if (!UnderDataRoot(file, relative)) relative = file;
  // The added slash lets a leading folder match too: "FX/SMOKE.BMP" is searched as
  // "/FX/SMOKE.BMP". Only the part below the data root counts where there is one.
  return UpperCase("/" + relative).find("/FX/") == std::string::npos ? D3DFMT_DXT1 : format;
}

}  // namespace

std::string CheckerTextureFile() { return DataRoot + "Textures/general/checker.bmp"; }

bool TextureFileOnDisk(const std::string& file, std::string& disk, platform::NoCaseLookups* lookups) {
  std::string relative;
  if (!UnderDataRoot(file, relative)) return false;
  // Backslashes go first, because the path class treats them as ordinary characters on some
  // platforms and would not resolve the ".." steps between them.
  std::replace(relative.begin(), relative.end(), '\\', '/');
  // What still climbs out of the data root after this ("..", an absolute path) the resolver refuses.
  relative = std::filesystem::path(relative).lexically_normal().generic_string();
  if (lookups) return lookups->Resolve(DataRoot, relative, disk);
  return platform::ResolveFileNoCase(DataRoot, relative, disk);
}

// ---- Nodes ----

HRESULT TextureNodeClass::QueryInterface(const TGUID& iid, void** out) {
  // The object has several bases, so the pointer must be cast to the interface before it is stored
  // as void; the object's own address may differ.
  if (out && iid == IID_ITextureNode) {
    *out = static_cast<ITextureNode*>(this);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

void TextureNodeClass::Free() {
  SafeRelease(texture_);
  if (video_) {
    video_->Release();
    video_ = nullptr;
  }
  // Taking the node out of the manager's list before the base Free keeps later searches from
  // finding it.
  if (owner_) owner_->RemoveNode(this);
  TEngineObject::Free();
}

void TextureNodeClass::GetTexture(IDirect3DTexture9*& texture) {
  // Nodes start out marked, so the first call on one made by AddTexture enters Reload too; having
  // no file, it keeps its texture and loses the mark.
  if (reload_) Reload();
  texture = texture_;
}

void TextureNodeClass::SetTexture(IDirect3DTexture9* texture) {
  platform::AssignRef(texture_, texture);
  // A null texture leaves desc_ with the values of the last one.
  if (!texture) return;
  IDirect3DSurface9* surface = nullptr;
  CheckHR(texture->GetSurfaceLevel(0, &surface), "TextureNodeClass.SetTexture: _tex.GetSurfaceLevel(0,surf)", "mhl");
  if (surface) {
    surface->GetDesc(&desc_);
    surface->Release();
  }
}

bool TextureNodeClass::LoadImageFile(const std::string& found, D3DFORMAT format, HRESULT& hr) {
  std::string disk = found;
  // An empty path means the caller has none for file_. A failed look-up is reported as invalid
  // data, so the caller handles missing and unreadable files alike.
  if (disk.empty() && !TextureFileOnDisk(file_, disk)) {
    hr = D3DXERR_INVALIDDATA;
    return false;
  }
  // With a divider the file's own size is asked for, which the loader reads from the file it decodes
  // (without reading its header a second time); else the loader's default size.
  const UINT size = divider_ > 0 ? D3DX_FROM_FILE : 0;
  IDirect3DTexture9* tex = nullptr;
  hr = D3DXCreateTextureFromFileExA(d3dd, disk.c_str(), size, size, mipLevels_, 0,
                                    CompressedFormatFor(format, file_), D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                    nullptr, nullptr, &tex);
  if (FAILED(hr)) return false;
  SetTexture(tex);
  // SetTexture took a reference of its own, so the loader's is given back here and the node alone
  // keeps the texture alive.
  tex->Release();
  return true;
}

bool TextureNodeClass::LoadVideoFile() {
  std::string disk;
  IEngineObject* renderer = nullptr;
  IDirect3DTexture9* tex = TextureFileOnDisk(file_, disk) ? MakeVideoTexture(disk, renderer) : nullptr;
  if (!tex) return false;
  // The renderer is kept beside its texture and released in Free.
  video_ = renderer;
  SetTexture(tex);
  tex->Release();
  mipLevels_ = 1;
  return true;
}

void TextureNodeClass::CreateFromFile(const std::string&, const std::string& key, bool mipmaps, D3DFORMAT format,
                                      const std::string& name, const std::string& file) {
  pathKey_ = key;
  name_ = name;
  mipmaps_ = mipmaps;
  std::string f = file, disk;
  platform::NoCaseLookups lookups;  // the tries below check each folder on disk once
  auto exists = [&](const std::string& name) { return TextureFileOnDisk(name, disk, &lookups); };
  // The search looks at the file name only: a "." in a folder of the path does not stop it.
  if (f.substr(f.find_last_of('/') + 1).find('.') == std::string::npos) {
    // The order sets the preference: dds, jpg, bmp, avi. After a hit the later tests ask for
    // double names such as "HULL.DDS.jpg", so normally the first hit stands. A DDS found this way
    // keeps the format stored in it.
    if (exists(f + ".dds")) {
      f += ".DDS";
      format = D3DFMT_UNKNOWN;
    }
    if (exists(f + ".jpg")) f += ".JPG";
    if (exists(f + ".bmp")) f += ".BMP";
    if (exists(f + ".avi")) f += ".AVI";
  }
  // Repeated after the search because each try shares the variable disk; this call leaves it set
  // for the final name.
  const bool found = exists(f);
  if (!found) {
    // The game's own spelling of the name follows the key the search used.
    WriteErrLog("TEXTURE NOT FOUND: " + f + " (named \"" + name + "\")");
    f = CheckerTextureFile();
  }
  // Zero asks the loader for the full mipmap chain, 1 for a single level.
  mipLevels_ = mipmaps ? 0 : 1;
  file_ = f;
  if (found && EndsWith(UpperCase(f), ".AVI")) {
    if (LoadVideoFile()) {
      reload_ = false;
      return;
    }
    mipLevels_ = mipmaps ? 0 : 1;
  }
  HRESULT hr = D3D_OK;
  // When the file was not found, file_ already names the checker and disk does not belong to it,
  // so an empty path makes LoadImageFile look it up.
  if (!LoadImageFile(found ? disk : std::string(), format, hr)) {
    // A file that cannot be read shows the checker texture; only a broken checker ends the game.
    WriteErrLog("TEXTURE DAMAGED: " + file_);
    file_ = CheckerTextureFile();
    if (!LoadImageFile({}, format, hr))
      CheckHR(hr, "Failed TextureNodeClass.CreateFromFile: d3dxCreateTextureFromFile(" + file_ + "): ", "mhl");
  }
  reload_ = false;
}

bool TextureNodeClass::Reload() {
  // Cleared before the early return, so a node that cannot reload is not tried again at every
  // GetTexture.
  reload_ = false;
  if (file_.empty() || EndsWith(UpperCase(file_), ".AVI")) return false;
  // Taken from the loaded texture, so one that was compressed to DXT1 is asked for as DXT1 again.
  // file_ already has its extension, so no new search is needed.
  const D3DFORMAT format = desc_.Format;
  SafeRelease(texture_);
  CreateFromFile(pathKey_, pathKey_, mipmaps_, format, name_, UpperCase(file_));
  return true;
}

void TextureNodeClass::MarkForReload() {
  if (texture_ && !pathKey_.empty()) reload_ = true;
}

// ---- The manager ----

TextureManagerClass::TextureManagerClass() { nodes_.push_back(new TextureNodeClass(this)); }

void TextureManagerClass::LoadTextureExactSize(const std::string& name, D3DFORMAT format, ITextureNode*& node,
                                               bool mipmaps) {
  // A divider of 1 makes LoadImageFile ask for the file's own size.
  LoadTexture(name, 1, node, mipmaps, format);
}

void TextureManagerClass::LoadTexture(const std::string& name, int divider, ITextureNode*& node, bool mipmaps,
                                      D3DFORMAT format) {
  std::string n = name;
  std::replace(n.begin(), n.end(), '\\', '/');
  n = UpperCase(n);
  const size_t at = n.find("TEXTURES/");
  // Skips the 9 characters of "TEXTURES/" and all before them: "Data/Textures/Ships/Hull.dds"
  // becomes "SHIPS/HULL.DDS", so full paths and short names share a key.
  if (at != std::string::npos) n = n.substr(at + 9);
  const std::string path = DataRoot + "TEXTURES/" + n;
  const std::string key = UpperCase(path);
  // Only the path decides a hit, so the node keeps the format, mipmaps and divider of its first
  // request. The key is taken before the extension search, so "HULL" and "HULL.DDS" get separate
  // nodes.
  for (ITextureNode* t : nodes_)
    if (t && t->GetPath() == key) {
      node = t;
      return;
    }
  auto* created = new TextureNodeClass(this);
  // Must come before CreateFromFile, which reads the divider while loading.
  created->SetDivider(divider);
  nodes_.push_back(created);
  created->CreateFromFile(path, key, mipmaps, format, name, key);
  node = created;
}

// Adds a node without looking for an existing one, so using a name twice gives two nodes and a
// search by name returns the earlier.
void TextureManagerClass::AddTexture(const std::string& name, IDirect3DTexture9* texture, ITextureNode*& node) {
  auto* created = new TextureNodeClass(this);
  created->SetTexture(texture);
  created->SetPathKey(name);
  created->SetName(name);
  nodes_.push_back(created);
  node = created;
}

bool TextureManagerClass::RE_FindTextureByFileName(const std::string& name, ITextureNode*& node) {
  const std::string wanted = UpperCase(name);
  for (ITextureNode* t : nodes_) {
    if (!t) {
      ReportError("TextureManagerClass.RE_FindTextureByFileName: tnode = nil", "mhl");
      continue;
    }
    // Compares the names as callers gave them, not the path keys, so the text must match the one
    // used at loading apart from case.
    if (UpperCase(t->GetName()) == wanted) {
      node = t;
      return true;
    }
  }
  WriteLog("--------------------------begin texes[]--------------------------");
  WriteLog("try to find \"" + name + "\" in: ");
  for (ITextureNode* t : nodes_)
    if (t) WriteLog(t->GetName());
  WriteLog("--------------------------end texes[]--------------------------");
  return false;
}

bool TextureManagerClass::RE_ReloadTexture(const std::string& name) {
  ITextureNode* node = nullptr;
  if (!RE_FindTextureByFileName(name, node)) {
    ReportError("TextureManagerClass.RE_ReloadTexture: tex not found: " + name, "mhl");
    return false;
  }
  return node->Reload();
}

void TextureManagerClass::GetEmptyNode(ITextureNode*& node) { node = nodes_[0]; }

void TextureManagerClass::ReloadAll() {
  // The state cache drops its textures first, because the marked nodes will release theirs when
  // next used.
  StateCacheClearTextures();
  for (size_t i = 1; i < nodes_.size(); ++i)
    if (nodes_[i]) nodes_[i]->MarkForReload();
}

void TextureManagerClass::RemoveNode(ITextureNode* node) {
  nodes_.erase(std::remove(nodes_.begin(), nodes_.end(), node), nodes_.end());
}

void TextureManagerClass::FreeAll() {
  // Works from the back and takes each node off the list before freeing it, so the RemoveNode call
  // made by its Free finds nothing left to erase.
  while (nodes_.size() > 1) {
    ITextureNode* node = nodes_.back();
    nodes_.pop_back();
    node->GetSelf()->Free();
  }
}

TextureManagerClass& TextureManager() {
  // Made on first use and never deleted, so it stays usable while static objects are being
  // destroyed at exit.
  static auto* m = new TextureManagerClass();
  return *m;
}
