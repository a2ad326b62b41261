// Resources of the OpenGL back end: textures, surfaces, vertex and index
// buffers, vertex declarations and shader objects.
#pragma once
#include <epoxy/gl.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/GLFormats.h"
#include "platform/ZeroedBytes.h"
#include "platform/d3d9ref.h"
#include "platform/d3d9state.h"

namespace platform {

class GLDevice;

// The GL context the resources of one device live in. Resources released
// after their device skip their GL calls.
struct GLContextLink {
  SDL_Window* window = nullptr;
  void* context = nullptr;
  GLDevice* device = nullptr;
  bool alive = true;
  // The driver takes DXT1/3/5 blocks (asked once: the extension list is long to search).
  bool s3tc = false;
  // Textures can be cleared in place (GL_ARB_clear_texture).
  bool clearTexture = false;
  // The thread the device was made on, which makes the GL calls.
  std::thread::id thread;
  // Makes the context current and draws the device's queued draws, so that
  // the GL work that follows (uploads, copies, read-backs, deletions) comes
  // after them, as it came after them in the device's calls.
  bool MakeCurrent() const;
  bool OnContextThread() const { return std::this_thread::get_id() == thread; }

  // Staging memory: one block that write locks of whole texture levels
  // borrow on the context's thread, uploaded when the level is unlocked. Every
  // texture loaded fills the same pages, which stay mapped and warm. Null when
  // it is borrowed already, off the context's thread or without memory.
  uint8_t* BorrowStaging(size_t bytes);
  const uint8_t* StagingData() const { return staging_.get(); }
  void ReturnStaging();

 private:
  std::unique_ptr<uint8_t[]> staging_;
  size_t stagingBytes_ = 0;
  bool stagingLent_ = false;
};
using ContextRef = std::shared_ptr<GLContextLink>;

// Drops the errors GL holds from earlier calls, so that a check after a
// piece of work sees only that work's errors (another user of the context
// may have left one behind).
inline void ClearGLErrors() {
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

class GLTexture;

class GLSurface : public D3DRefCounted<IDirect3DSurface9> {
 public:
  enum Kind { kTextureLevel, kRenderTarget, kDepthStencil, kMemory };
  // A surface of its own: a render target, depth-stencil buffer or plain memory.
  GLSurface(ContextRef ctx, Kind kind, const D3DSURFACE_DESC& desc);
  // A level of a texture: shares the texture's reference count.
  GLSurface(ContextRef ctx, GLTexture* container, UINT level, const D3DSURFACE_DESC& desc);
  ~GLSurface() override;

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;

  Kind kind() const { return kind_; }
  const D3DSURFACE_DESC& desc() const { return desc_; }
  bool valid() const { return valid_; }
  // Attaches the surface to the bound draw or read framebuffer.
  void Attach(GLenum target, GLenum attachment) const;
  bool HasGLStorage() const { return kind_ != kMemory; }
  bool IsMultisampled() const { return samples_ > 1; }
  // Memory of a plain surface, or the memory copy of a texture level (made if need be; null
  // for render targets or when it cannot be made).
  uint8_t* Bits();
  // Marks memory written behind a lock's back (read-backs into texture levels).
  void MemoryChanged();
  // A level of a render-target texture not used yet: it still reads zero in every byte.
  bool StillZero() const;
  UINT Pitch() const { return FormatPitch(desc_.Format, desc_.Width); }
  // The stencil of a depth-stencil surface holds one value everywhere: nothing written yet (what
  // it holds is undefined, so any one value), or a clear set it and nothing wrote it since.
  bool StencilHoldsOneValue(DWORD& value) const;
  // A clear set the stencil to value, over the whole surface or a part of it.
  void StencilCleared(bool whole, DWORD value);
  // A draw with the stencil test on, or a copy, may have written the stencil anywhere.
  void StencilWritten() { stencil_ = Stencil::kWritten; }

 private:
  enum class Stencil { kUndefined, kOneValue, kWritten };
  ContextRef ctx_;
  Kind kind_;
  D3DSURFACE_DESC desc_;
  GLTexture* container_ = nullptr;
  UINT level_ = 0;
  GLuint texture_ = 0, renderbuffer_ = 0;
  int samples_ = 0;
  ZeroedBytes bits_;
  bool locked_ = false;
  bool valid_ = true;
  Stencil stencil_ = Stencil::kUndefined;
  DWORD stencilValue_ = 0;
};

class GLTexture : public D3DRefCounted<IDirect3DTexture9> {
 public:
  GLTexture(ContextRef ctx, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
  ~GLTexture() override;
  bool valid() const { return texture_ != 0; }

  HRESULT GetDevice(IDirect3DDevice9** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD GetLevelCount() override { return DWORD(levels_.size()); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
  // D3DLOCK_DISCARD on a whole level: the caller writes every byte of it, so what it held
  // before (zero for a level never written) is undefined. On the context's thread such a lock
  // hands out the context's staging memory, uploaded at the unlock: the level keeps no copy.
  // Other locks work on a memory copy of the level, made for them (read back from GL when the
  // level was uploaded from staging) and kept; a read back needs the context's thread.
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;

  GLuint Name() const { return texture_; }
  bool IsRenderTarget() const { return (usage_ & D3DUSAGE_RENDERTARGET) != 0; }
  // Uploads the levels changed since the last upload, and gives a render target its
  // storage (cleared to zero) when it is first used; on the context's thread.
  void UploadIfDirty() {
    if (dirty_.load(std::memory_order_acquire)) Upload();
  }

 private:
  friend class GLSurface;
  // A level's contents are its memory copy when it has one, else its GL storage when that is
  // made, else zero.
  struct Level {
    UINT width, height;
    ZeroedBytes shadow;  // memory copy (never for render targets), made by the first lock that needs it
    bool specified = false;  // the GL storage is made (on the first upload, first use or staged unlock)
    bool dirty = false;      // written since the last upload
    bool locked = false;
    bool staged = false;  // locked with the context's staging memory
  };
  size_t LevelBytes(const Level& lv) const {
    return size_t(FormatPitch(format_, lv.width)) * FormatRows(format_, lv.height);
  }
  void Upload();
  // Gives level i a memory copy holding its contents; false without memory, or when its
  // contents are on the GL side only and this is not the context's thread. Mutex held.
  bool HoldCopy(size_t i);
  // Uploads level i from data, whose bytes are all the level's. Mutex held.
  void UploadLevel(size_t i, const void* data);
  // Makes level i's storage, filled from data (none: contents undefined); the texture is bound.
  void Specify(size_t i, const Level& lv, const void* data);
  // Makes level i's storage reading zero in every byte; the texture is bound.
  void SpecifyZero(size_t i, const Level& lv);
  // Some level is still unmade or written since its upload.
  bool UploadPending() const;

  ContextRef ctx_;
  GLuint texture_ = 0;
  DWORD usage_;
  D3DFORMAT format_;
  D3DPOOL pool_;
  GLPixelFormat gl_;
  std::vector<Level> levels_;
  std::vector<GLSurface*> surfaces_;
  std::mutex mutex_;  // locks may come from the frame-capture threads
  std::atomic<bool> dirty_{false};
};

// Vertex and index buffers: a GL buffer with a memory copy that locks hand out.
// The GL buffer holds a leading part of the buffer, grown as far as locks
// write or draws read: a large buffer of which a frame uses the start (the
// glyph points) costs only that start.
template <class Interface, class Desc>
class GLBuffer : public D3DRefCounted<Interface> {
 public:
  GLBuffer(ContextRef ctx, const Desc& desc);
  ~GLBuffer() override;
  bool valid() const { return buffer_ != 0; }

  HRESULT GetDevice(IDirect3DDevice9** device) override;
  D3DRESOURCETYPE GetType() override { return desc_.Type; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(Desc* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
  }

  // The GL buffer holding all of the buffer.
  GLuint Name() { return NameCovering(desc_.Size); }
  // The GL buffer holding at least the bytes before end (a draw's last vertex).
  GLuint NameCovering(uint64_t end) {
    if (end > held_) Hold(end);
    return buffer_;
  }
  // Bytes the GL buffer holds.
  UINT HeldBytes() const { return held_; }
  const uint8_t* Data() const { return shadow_.data(); }

 private:
  // Grows the GL buffer to hold at least the bytes before end, from the memory copy.
  void Hold(uint64_t end);

  ContextRef ctx_;
  Desc desc_;
  GLuint buffer_ = 0;
  UINT held_ = 0;
  ZeroedBytes shadow_;  // zero until written; cleared as far as locked or held
  int locks_ = 0;
  UINT dirtyBegin_ = 0, dirtyEnd_ = 0;
};

using GLVertexBuffer = GLBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
using GLIndexBuffer = GLBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

class GLVertexDeclaration : public D3DRefCounted<IDirect3DVertexDeclaration9> {
 public:
  explicit GLVertexDeclaration(const D3DVERTEXELEMENT9* elements);
  HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;
  const VertexLayout& Layout() const { return layout_; }

 private:
  std::vector<D3DVERTEXELEMENT9> elements_;
  VertexLayout layout_;
};

inline GLTexture* AsGLTexture(IDirect3DBaseTexture9* t) { return static_cast<GLTexture*>(t); }
inline GLSurface* AsGLSurface(IDirect3DSurface9* s) { return static_cast<GLSurface*>(s); }

}  // namespace platform
