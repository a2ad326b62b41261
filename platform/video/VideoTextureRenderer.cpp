// The texture renderer of the video library on FFmpeg: one object answers the
// renderer and its three media interfaces. The position runs on the video
// clock while the clip runs; Render decodes up to the picture of the current
// position and copies it into the texture only when it changed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>

#include "platform/VideoModule.h"
#include "platform/VideoFile.h"
#include "platform/d3d9ref.h"
#include "platform/dshow.h"

namespace platform {

namespace {

// A local static exists from its first use, whatever the order in which other statics are set up.
// All renderers share the one clock.
std::function<double()>& ClockSlot() {
  static std::function<double()> clock;
  return clock;
}

// Seconds from the clock that was set, or else from the steady clock, which never runs backwards.
// The zero point does not matter, as just the difference of two readings is used.
double ClockNow() {
  if (ClockSlot()) return ClockSlot()();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The object is born with one reference, owned by its creator, and the private destructor leaves
// deletion to Release. Its media interfaces and its texture are handed out without AddRef, so
// their users must not release them.
class VideoTextureRenderer final : public ITextureRendererAbstractClass,
                                   public IMediaControl,
                                   public IMediaPosition,
                                   public IMediaSeeking {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // ---- ITextureRendererAbstractClass ----
  HRESULT Init(IDirect3D9*, IDirect3DDevice9* device) override {
    if (!device) return D3DERR_INVALIDCALL;
    AssignRef(device_, device);
    // A small black texture, so GetTexture has something to give before a clip is loaded.
    return MakeTexture(2, 2);
  }
  HRESULT Load(const std::string& file) override {
    if (!device_) return D3DERR_INVALIDCALL;
    std::string error;
    auto clip = VideoFile::Open(file, &error);
    if (!clip) return E_FAIL;
    // The clip and its texture are both ready before anything is replaced, so a failed Load leaves
    // the old clip playing. After a successful one the texture pointer must be fetched again.
    if (HRESULT hr = MakeTexture(UINT(clip->Width()), UINT(clip->Height())); FAILED(hr)) return hr;
    clip_ = std::move(clip);
    state_ = State_Stopped;
    position_ = 0;
    stopTime_ = clip_->Duration();
    return D3D_OK;
  }
  IDirect3DTexture9* GetTexture() override { return texture_; }
  IMediaControl* GetMediaControl() override { return clip_ ? this : nullptr; }
  IMediaPosition* GetMediaPosition() override { return clip_ ? this : nullptr; }
  IMediaSeeking* GetMediaSeeking() override { return clip_ ? this : nullptr; }
  HRESULT Render() override {
    if (!clip_) return D3D_OK;
    // No newer picture is due, so the texture is neither locked nor written.
    if (!clip_->ShowAt(Current())) return D3D_OK;
    // Converted straight into the texture's memory, bottom row first: the
    // texture holds the picture bottom-up, as the renderer's screen quad and
    // the models that show clips expect.
    D3DLOCKED_RECT r{};
    if (HRESULT hr = texture_->LockRect(0, &r, nullptr, 0); FAILED(hr)) return hr;
    auto* bits = static_cast<uint8_t*>(r.pBits);
    // Starts at the last row and steps backwards. With 4 rows and a pitch of 32 the rows go to
    // bytes 96, 64, 32 and 0.
    clip_->CopyTexels(bits + ptrdiff_t(clip_->Height() - 1) * r.Pitch, -r.Pitch);
    return texture_->UnlockRect(0);
  }
  bool GetSound(std::vector<int16_t>& samples, int& channels, int& rate) override {
    return clip_ && clip_->HasSound() && clip_->ReadSound(samples, channels, rate, nullptr);
  }

  // ---- IMediaControl ----
  HRESULT Run() override {
    // A second Run must not restart the count, or the time run since the first would be lost.
    if (state_ != State_Running) {
      runStart_ = ClockNow();
      state_ = State_Running;
    }
    return D3D_OK;
  }
  HRESULT Pause() override {
    // The position is taken before the state changes, because Current counts the clock only while
    // running. Started at position 2 with the clock at 10 and paused at 13.5, the clip stands at
    // 5.5.
    position_ = Current();
    state_ = State_Paused;
    return D3D_OK;
  }
  // Stop keeps the position and does not go back to the start.
  HRESULT Stop() override {
    position_ = Current();
    state_ = State_Stopped;
    return D3D_OK;
  }
  HRESULT StopWhenReady() override { return Stop(); }
  HRESULT GetState(int32_t, OAFilterState* state) override {
    if (!state) return D3DERR_INVALIDCALL;
    *state = state_;
    return D3D_OK;
  }

  // ---- IMediaPosition ----
  HRESULT get_Duration(REFTIME* s) override { return Answer(s, clip_ ? clip_->Duration() : 0); }
  HRESULT put_CurrentPosition(REFTIME s) override {
    position_ = std::clamp(s, 0.0, stopTime_);
    // The count starts again here, or a running clip would add the time already run to the new
    // position.
    runStart_ = ClockNow();
    return D3D_OK;
  }
  HRESULT get_CurrentPosition(REFTIME* s) override { return Answer(s, Current()); }
  HRESULT get_StopTime(REFTIME* s) override { return Answer(s, stopTime_); }
  HRESULT put_StopTime(REFTIME s) override {
    stopTime_ = std::clamp(s, 0.0, clip_ ? clip_->Duration() : 0.0);
    return D3D_OK;
  }

  // ---- IMediaSeeking ----
  HRESULT SetTimeFormat(const TGUID* format) override {
    // Media time is the one format accepted. Nothing is stored, and null is refused.
    return format && *format == TIME_FORMAT_MEDIA_TIME ? D3D_OK : E_FAIL;
  }
  HRESULT GetCapabilities(DWORD* c) override {
    if (!c) return D3DERR_INVALIDCALL;
    *c = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
         AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
    return D3D_OK;
  }

 private:
  ~VideoTextureRenderer() {
    SafeRelease(texture_);
    SafeRelease(device_);
  }
  static HRESULT Answer(REFTIME* out, double value) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = value;
    return D3D_OK;
  }
  // The position: running, it moves with the clock up to the stop time.
  double Current() const {
    if (state_ != State_Running) return position_;
    return std::min(stopTime_, position_ + (ClockNow() - runStart_));
  }
  // The old texture is released once the new one exists, so a failure changes nothing. X8R8G8B8
  // lies in memory as blue, green, red and a spare byte, the order in which CopyTexels writes.
  HRESULT MakeTexture(UINT width, UINT height) {
    IDirect3DTexture9* t = nullptr;
    HRESULT hr = device_->CreateTexture(width, height, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
    if (FAILED(hr)) return hr;
    // Black until the first picture.
    D3DLOCKED_RECT r{};
    if (SUCCEEDED(t->LockRect(0, &r, nullptr, 0))) {
      // Cleared row by row, as the pitch may be larger than width * 4.
      for (UINT y = 0; y < height; ++y) std::memset(static_cast<uint8_t*>(r.pBits) + ptrdiff_t(y) * r.Pitch, 0, width * 4);
      t->UnlockRect(0);
    }
    SafeRelease(texture_);
    texture_ = t;
    return D3D_OK;
  }

  std::atomic<ULONG> refs_{1};
  IDirect3DDevice9* device_ = nullptr;
  IDirect3DTexture9* texture_ = nullptr;
  std::unique_ptr<VideoFile> clip_;
  OAFilterState state_ = State_Stopped;
  // In seconds: position_ is where the clip stood when runStart_ was read from the clock, and
  // stopTime_ is the limit for both playing and seeking.
  double position_ = 0, runStart_ = 0, stopTime_ = 0;
};

}  // namespace

}  // namespace platform

// C linkage and default visibility let a program find the function by its plain name in the loaded
// module. The table is static, so the pointer stays valid while the module is loaded. Its entries
// must keep the order of VideoModuleApi's members. Setting an empty clock brings back the steady
// clock.
extern "C" __attribute__((visibility("default"))) const platform::VideoModuleApi* VlVideoModule() {
  static const platform::VideoModuleApi api = {
      [] () -> ITextureRendererAbstractClass* { return new platform::VideoTextureRenderer(); },
      [](std::function<double()> clock) { platform::ClockSlot() = std::move(clock); },
      &platform::EncodeVideoFile,
  };
  return &api;
}
