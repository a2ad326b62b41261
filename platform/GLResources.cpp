#include "platform/GLResources.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/GLDevice.h"
#include "platform/d3d9state.h"

namespace platform {

bool GLContextLink::MakeCurrent() const {
  if (!alive) return false;
  if (SDL_GL_GetCurrentContext() != context && SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context)) != 0)
    return false;
  if (device) device->DrawQueued();
  return true;
}

// A block larger than this (a level of 1024 x 1024 at 32 bits) is freed when returned: a rare
// large texture does not hold its size for the life of the context.
constexpr size_t kKeptStagingBytes = size_t(4) << 20;

uint8_t* GLContextLink::BorrowStaging(size_t bytes) {
  if (stagingLent_ || !alive || !OnContextThread()) return nullptr;
  if (bytes > stagingBytes_) {
    staging_.reset();
    stagingBytes_ = 0;
    staging_.reset(new (std::nothrow) uint8_t[bytes]);  // not cleared: the borrower writes every byte
    if (!staging_) return nullptr;
    stagingBytes_ = bytes;
  }
  stagingLent_ = true;
  return staging_.get();
}

void GLContextLink::ReturnStaging() {
  stagingLent_ = false;
  if (stagingBytes_ > kKeptStagingBytes) {
    staging_.reset();
    stagingBytes_ = 0;
  }
}

namespace {

HRESULT DeviceOf(const ContextRef& ctx, IDirect3DDevice9** device) {
  if (!device) return D3DERR_INVALIDCALL;
  if (!ctx->alive || !ctx->device) return D3DERR_INVALIDCALL;
  ctx->device->AddRef();
  *device = ctx->device;
  return D3D_OK;
}

bool CheckRect(const RECT* r, UINT w, UINT h) {
  return !r || (r->left >= 0 && r->top >= 0 && r->right <= int32_t(w) && r->bottom <= int32_t(h) &&
                r->left < r->right && r->top < r->bottom);
}

size_t RectOffset(const RECT* r, D3DFORMAT f, UINT pitch) {
  if (!r) return 0;
  if (IsCompressed(f)) return size_t(r->top / 4) * pitch + size_t(r->left / 4) * FormatBytes(f);
  return size_t(r->top) * pitch + size_t(r->left) * FormatBytes(f);
}

}  // namespace

// ---- Surfaces ----

GLSurface::GLSurface(ContextRef ctx, Kind kind, const D3DSURFACE_DESC& desc)
    : ctx_(std::move(ctx)), kind_(kind), desc_(desc) {
  if (kind_ == kMemory) {
    bits_ = ZeroedBytes(size_t(Pitch()) * FormatRows(desc_.Format, desc_.Height));
    valid_ = !bits_.empty();
    return;
  }
  GLPixelFormat pf;
  if (!GLFormatFor(desc_.Format, pf) || pf.compressed || !ctx_->MakeCurrent()) {
    valid_ = false;
    return;
  }
  ClearGLErrors();
  samples_ = desc_.MultiSampleType >= D3DMULTISAMPLE_2_SAMPLES ? int(desc_.MultiSampleType) : 0;
  if (kind_ == kDepthStencil || samples_ > 1) {
    glGenRenderbuffers(1, &renderbuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    if (samples_ > 1)
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, pf.internalFormat, GLsizei(desc_.Width),
                                       GLsizei(desc_.Height));
    else
      glRenderbufferStorage(GL_RENDERBUFFER, pf.internalFormat, GLsizei(desc_.Width), GLsizei(desc_.Height));
  } else {
    GLint previous = 0;  // the device keeps track of what each unit holds
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(pf.internalFormat), GLsizei(desc_.Width), GLsizei(desc_.Height), 0,
                 pf.format, pf.type, nullptr);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
  }
  valid_ = glGetError() == GL_NO_ERROR;
}

GLSurface::GLSurface(ContextRef ctx, GLTexture* container, UINT level, const D3DSURFACE_DESC& desc)
    : ctx_(std::move(ctx)), kind_(kTextureLevel), desc_(desc), container_(container), level_(level) {}

GLSurface::~GLSurface() {
  if ((texture_ || renderbuffer_) && ctx_->MakeCurrent()) {
    if (ctx_->device) ctx_->device->ForgetSurface(this);
    if (texture_) glDeleteTextures(1, &texture_);
    if (renderbuffer_) glDeleteRenderbuffers(1, &renderbuffer_);
  }
}

ULONG GLSurface::AddRef() { return container_ ? container_->AddRef() : D3DRefCounted::AddRef(); }
ULONG GLSurface::Release() { return container_ ? container_->Release() : D3DRefCounted::Release(); }

HRESULT GLSurface::GetDevice(IDirect3DDevice9** device) { return DeviceOf(ctx_, device); }

HRESULT GLSurface::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = desc_;
  return D3D_OK;
}

HRESULT GLSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (container_) return container_->LockRect(level_, locked, rect, flags);
  if (kind_ != kMemory || !locked || locked_ || !CheckRect(rect, desc_.Width, desc_.Height))
    return D3DERR_INVALIDCALL;
  locked->Pitch = int32_t(Pitch());
  locked->pBits = bits_.data() + RectOffset(rect, desc_.Format, Pitch());
  locked_ = true;
  return D3D_OK;
}

HRESULT GLSurface::UnlockRect() {
  if (container_) return container_->UnlockRect(level_);
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  return D3D_OK;
}

uint8_t* GLSurface::Bits() {
  if (container_) {
    if (container_->IsRenderTarget()) return nullptr;
    std::lock_guard<std::mutex> lock(container_->mutex_);
    if (!container_->HoldCopy(level_)) return nullptr;
    return container_->levels_[level_].shadow.data();
  }
  return bits_.empty() ? nullptr : bits_.data();
}

void GLSurface::MemoryChanged() {
  if (!container_) return;
  std::lock_guard<std::mutex> lock(container_->mutex_);
  container_->levels_[level_].dirty = true;
  container_->dirty_.store(true, std::memory_order_release);
}

bool GLSurface::StillZero() const {
  return container_ && container_->IsRenderTarget() && !container_->levels_[0].specified;
}

bool GLSurface::StencilHoldsOneValue(DWORD& value) const {
  if (stencil_ == Stencil::kWritten) return false;
  value = stencilValue_;
  return true;
}

void GLSurface::StencilCleared(bool whole, DWORD value) {
  // What was undefined may hold the value cleared anywhere; a part cleared to the value the rest
  // holds leaves one value.
  if (whole || stencil_ == Stencil::kUndefined || (stencil_ == Stencil::kOneValue && stencilValue_ == value)) {
    stencil_ = Stencil::kOneValue;
    stencilValue_ = value;
  } else {
    stencil_ = Stencil::kWritten;
  }
}

void GLSurface::Attach(GLenum target, GLenum attachment) const {
  if (container_) {
    container_->UploadIfDirty();  // the level's storage holds what was last written to its memory copy
    glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, container_->Name(), GLint(level_));
  }
  else if (texture_)
    glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, texture_, 0);
  else
    glFramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, renderbuffer_);
}

// ---- Textures ----

GLTexture::GLTexture(ContextRef ctx, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                     D3DPOOL pool)
    : ctx_(std::move(ctx)), usage_(usage), format_(format), pool_(pool) {
  if (!GLFormatFor(format, gl_) || !width || !height || !ctx_->MakeCurrent()) return;
  if (gl_.compressed && !ctx_->s3tc) return;
  ClearGLErrors();
  UINT full = FullMipCount(width, height);
  if (levels == 0 || levels > full) levels = full;
  if (usage & D3DUSAGE_RENDERTARGET) levels = 1;
  GLint previous = 0;  // the device keeps track of what each unit holds
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, gl_.swizzle);
  UINT w = width, h = height;
  for (UINT i = 0; i < levels; ++i) {
    // Storage is made when the level is filled from staging memory, or else on the first bind:
    // from the memory copy the level was written in, or cleared to zero (a render target when it
    // is first drawn to, read or drawn with; targets nobody uses cost no memory). No memory copy
    // is made before a lock asks for one.
    Level lv{w, h, {}};
    levels_.push_back(std::move(lv));
    surfaces_.push_back(new GLSurface(ctx_, this, i,
                                      {format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, w, h}));
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  dirty_.store(true, std::memory_order_release);
  glBindTexture(GL_TEXTURE_2D, GLuint(previous));
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &texture_);
    texture_ = 0;
  }
}

GLTexture::~GLTexture() {
  for (const Level& lv : levels_)
    if (lv.staged) ctx_->ReturnStaging();  // released while locked
  for (auto* s : surfaces_) {
    if (ctx_->device && ctx_->alive) ctx_->device->ForgetSurface(s);
    delete s;
  }
  if (texture_ && ctx_->MakeCurrent()) {
    if (ctx_->device) ctx_->device->ForgetTexture(this);
    glDeleteTextures(1, &texture_);
  }
}

HRESULT GLTexture::GetDevice(IDirect3DDevice9** device) { return DeviceOf(ctx_, device); }

HRESULT GLTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (level >= surfaces_.size()) return D3DERR_INVALIDCALL;
  return surfaces_[level]->GetDesc(desc);
}

HRESULT GLTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
  if (level >= surfaces_.size() || !surface) return D3DERR_INVALIDCALL;
  AddRef();
  *surface = surfaces_[level];
  return D3D_OK;
}

HRESULT GLTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (level >= levels_.size() || !locked) return D3DERR_INVALIDCALL;
  Level& lv = levels_[level];
  // Render targets are read through GetRenderTargetData, as on the real device.
  if (IsRenderTarget() || lv.locked || !CheckRect(rect, lv.width, lv.height)) return D3DERR_INVALIDCALL;
  const UINT pitch = FormatPitch(format_, lv.width);
  const bool overwrite = !rect && (flags & D3DLOCK_DISCARD) && !(flags & D3DLOCK_READONLY);
  // Memory of the system pool is the texture's own, as on the real device.
  uint8_t* bits = overwrite && pool_ != D3DPOOL_SYSTEMMEM ? ctx_->BorrowStaging(LevelBytes(lv)) : nullptr;
  if (bits) {
    lv.staged = true;
  } else {
    if (!HoldCopy(level)) return D3DERR_INVALIDCALL;
    bits = overwrite ? lv.shadow.DataToOverwrite() : lv.shadow.data();
  }
  locked->Pitch = int32_t(pitch);
  locked->pBits = bits + RectOffset(rect, format_, pitch);
  lv.locked = true;
  if (!(flags & D3DLOCK_READONLY)) lv.dirty = true;
  return D3D_OK;
}

HRESULT GLTexture::UnlockRect(UINT level) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (level >= levels_.size() || !levels_[level].locked) return D3DERR_INVALIDCALL;
  Level& lv = levels_[level];
  lv.locked = false;
  if (lv.staged) {
    // The level goes up now, and the staging memory back for the next texture.
    lv.staged = false;
    lv.shadow = {};  // an older copy is out of date
    UploadLevel(level, ctx_->StagingData());
    ctx_->ReturnStaging();
  }
  if (lv.dirty) dirty_.store(true, std::memory_order_release);
  else dirty_.store(UploadPending(), std::memory_order_release);
  return D3D_OK;
}

bool GLTexture::HoldCopy(size_t i) {
  Level& lv = levels_[i];
  if (!lv.shadow.empty()) return true;
  ZeroedBytes copy(LevelBytes(lv), ZeroedBytes::kOnFirstUse);
  if (copy.empty()) return false;
  if (lv.specified) {
    // The contents are on the GL side only (filled from staging memory): read back.
    if (!ctx_->OnContextThread() || !ctx_->MakeCurrent()) return false;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (gl_.compressed) glGetCompressedTexImage(GL_TEXTURE_2D, GLint(i), copy.DataToOverwrite());
    else glGetTexImage(GL_TEXTURE_2D, GLint(i), gl_.format, gl_.type, copy.DataToOverwrite());
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
  }
  lv.shadow = std::move(copy);
  return true;
}

void GLTexture::UploadLevel(size_t i, const void* data) {
  Level& lv = levels_[i];
  if (!ctx_->MakeCurrent()) return;
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (!lv.specified) Specify(i, lv, data);
  else if (gl_.compressed)
    glCompressedTexSubImage2D(GL_TEXTURE_2D, GLint(i), 0, 0, GLsizei(lv.width), GLsizei(lv.height),
                              gl_.internalFormat, GLsizei(LevelBytes(lv)), data);
  else
    glTexSubImage2D(GL_TEXTURE_2D, GLint(i), 0, 0, GLsizei(lv.width), GLsizei(lv.height), gl_.format, gl_.type,
                    data);
  glBindTexture(GL_TEXTURE_2D, GLuint(previous));
  lv.specified = true;
  lv.dirty = false;
}

bool GLTexture::UploadPending() const {
  return std::any_of(levels_.begin(), levels_.end(), [](const Level& lv) { return !lv.specified || lv.dirty; });
}

void GLTexture::Specify(size_t i, const Level& lv, const void* data) {
  if (gl_.compressed)
    glCompressedTexImage2D(GL_TEXTURE_2D, GLint(i), gl_.internalFormat, GLsizei(lv.width), GLsizei(lv.height), 0,
                           GLsizei(size_t(FormatPitch(format_, lv.width)) * FormatRows(format_, lv.height)), data);
  else
    glTexImage2D(GL_TEXTURE_2D, GLint(i), GLint(gl_.internalFormat), GLsizei(lv.width), GLsizei(lv.height), 0,
                 gl_.format, gl_.type, data);
}

void GLTexture::SpecifyZero(size_t i, const Level& lv) {
  if (ctx_->clearTexture && !gl_.compressed) {
    Specify(i, lv, nullptr);
    glClearTexImage(texture_, GLint(i), gl_.format, gl_.type, nullptr);
    return;
  }
  const ZeroedBytes zero(size_t(FormatPitch(format_, lv.width)) * FormatRows(format_, lv.height));
  Specify(i, lv, zero.data());
}

void GLTexture::Upload() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ctx_->MakeCurrent()) return;
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  bool pending = false;
  for (size_t i = 0; i < levels_.size(); ++i) {
    Level& lv = levels_[i];
    if (!lv.specified) {
      // First upload: the level's storage made from its memory copy, or cleared.
      if (lv.shadow.empty()) SpecifyZero(i, lv);
      else Specify(i, lv, lv.shadow.data());
      lv.specified = true;
      if (lv.locked) pending = true;
      else lv.dirty = false;
      continue;
    }
    if (!lv.dirty) continue;
    if (lv.locked) {
      pending = true;  // still being written: upload on a later bind
      continue;
    }
    if (gl_.compressed)
      glCompressedTexSubImage2D(GL_TEXTURE_2D, GLint(i), 0, 0, GLsizei(lv.width), GLsizei(lv.height),
                                gl_.internalFormat, GLsizei(lv.shadow.size()), lv.shadow.data());
    else
      glTexSubImage2D(GL_TEXTURE_2D, GLint(i), 0, 0, GLsizei(lv.width), GLsizei(lv.height), gl_.format, gl_.type,
                      lv.shadow.data());
    lv.dirty = false;
  }
  glBindTexture(GL_TEXTURE_2D, GLuint(previous));
  dirty_.store(pending, std::memory_order_release);
}

// ---- Buffers ----

template <class Interface, class Desc>
GLBuffer<Interface, Desc>::GLBuffer(ContextRef ctx, const Desc& desc)
    : ctx_(std::move(ctx)), desc_(desc), shadow_(desc.Size, ZeroedBytes::kOnFirstUse) {
  // Without memory for the copy the buffer is not made. Its storage comes with the first write or draw.
  if (!ctx_->MakeCurrent() || shadow_.empty()) return;
  glGenBuffers(1, &buffer_);
}

template <class Interface, class Desc>
void GLBuffer<Interface, Desc>::Hold(uint64_t end) {
  if (!buffer_ || !ctx_->MakeCurrent()) return;
  // At least doubled, so that a buffer filled a little further each time is copied a few times only.
  constexpr uint64_t kFirstBytes = 64 << 10;
  const uint64_t want = std::max({end, uint64_t(held_) * 2, kFirstBytes});
  const UINT size = UINT(std::min<uint64_t>(want, desc_.Size));
  // Index buffers are bound to the array target here: the element target belongs to the vertex array.
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  // The memory copy holds what was written and zero elsewhere: the new storage starts as the buffer is.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size), shadow_.DataUpTo(size),
               (desc_.Usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  if (ctx_->device) ctx_->device->ForgetArrayBinding();
  held_ = size;
}

template <class Interface, class Desc>
GLBuffer<Interface, Desc>::~GLBuffer() {
  if (buffer_ && ctx_->MakeCurrent()) {
    if (ctx_->device) ctx_->device->ForgetBuffer(buffer_);
    glDeleteBuffers(1, &buffer_);
  }
}

template <class Interface, class Desc>
HRESULT GLBuffer<Interface, Desc>::GetDevice(IDirect3DDevice9** device) {
  return DeviceOf(ctx_, device);
}

template <class Interface, class Desc>
HRESULT GLBuffer<Interface, Desc>::Lock(UINT offset, UINT size, void** data, DWORD flags) {
  if (!data || offset > desc_.Size) return D3DERR_INVALIDCALL;
  if (size == 0) size = desc_.Size - offset;
  if (offset + size > desc_.Size) return D3DERR_INVALIDCALL;
  *data = shadow_.DataUpTo(offset + size) + offset;
  if (!(flags & D3DLOCK_READONLY)) {
    if (dirtyEnd_ == dirtyBegin_) {
      dirtyBegin_ = offset;
      dirtyEnd_ = offset + size;
    } else {
      dirtyBegin_ = std::min(dirtyBegin_, offset);
      dirtyEnd_ = std::max(dirtyEnd_, offset + size);
    }
  }
  ++locks_;
  return D3D_OK;
}

template <class Interface, class Desc>
HRESULT GLBuffer<Interface, Desc>::Unlock() {
  if (locks_ == 0) return D3DERR_INVALIDCALL;
  if (--locks_ > 0 || dirtyEnd_ == dirtyBegin_) return D3D_OK;
  if (dirtyEnd_ > held_) {
    Hold(dirtyEnd_);  // made afresh from the memory copy, which holds what was written
  } else if (buffer_ && ctx_->MakeCurrent()) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    // What was written goes up in place, after a DISCARD lock too: storage made afresh at each
    // such lock (a buffer rewritten every frame) cost the driver a new allocation, filled, each
    // time; in place, the GL buffer also keeps holding what the memory copy holds.
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(dirtyBegin_), GLsizeiptr(dirtyEnd_ - dirtyBegin_),
                    shadow_.DataUpTo(dirtyEnd_) + dirtyBegin_);
    if (ctx_->device) ctx_->device->ForgetArrayBinding();
  }
  dirtyBegin_ = dirtyEnd_ = 0;
  return D3D_OK;
}

template class GLBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
template class GLBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

// ---- Declarations and shaders ----

GLVertexDeclaration::GLVertexDeclaration(const D3DVERTEXELEMENT9* e) {
  for (int i = 0; i < 64; ++i, ++e) {
    elements_.push_back(*e);
    if (e->Stream == 0xFF) break;
  }
  layout_ = LayoutFromDeclaration(elements_);
}

HRESULT GLVertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* out, UINT* count) {
  if (!count) return D3DERR_INVALIDCALL;
  if (out) std::copy(elements_.begin(), elements_.end(), out);
  *count = UINT(elements_.size());
  return D3D_OK;
}

}  // namespace platform
