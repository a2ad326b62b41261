// The video library's texture renderer and the media interfaces it hands
// out, shaped after DirectShow's IMediaControl, IMediaPosition and
// IMediaSeeking. One implementation stands behind them: clips decoded with
// FFmpeg (platform/VideoFile.h) into a Direct3D texture on the device.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Guid.h"
#include "platform/d3d9.h"

enum OAFilterState : int32_t { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
// Times of IMediaPosition, in seconds.
using REFTIME = double;

class IMediaControl : public IDirect3DUnknown9 {
 public:
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT StopWhenReady() = 0;
  virtual HRESULT GetState(int32_t timeoutMs, OAFilterState* state) = 0;
};

class IMediaPosition : public IDirect3DUnknown9 {
 public:
  virtual HRESULT get_Duration(REFTIME* seconds) = 0;
  // Positions beyond the stop time are set to the stop time, before 0 to 0.
  virtual HRESULT put_CurrentPosition(REFTIME seconds) = 0;
  virtual HRESULT get_CurrentPosition(REFTIME* seconds) = 0;
  virtual HRESULT get_StopTime(REFTIME* seconds) = 0;
  virtual HRESULT put_StopTime(REFTIME seconds) = 0;
};

// Time formats of IMediaSeeking; only media time (100 ns units) is accepted.
// {7B785574-8C82-11CF-BC0C-00AA00AC74F6}
constexpr TGUID TIME_FORMAT_MEDIA_TIME = {0x7B785574, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};
// {7B785570-8C82-11CF-BC0C-00AA00AC74F6}
constexpr TGUID TIME_FORMAT_FRAME = {0x7B785570, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};
// {7B785571-8C82-11CF-BC0C-00AA00AC74F6}
constexpr TGUID TIME_FORMAT_BYTE = {0x7B785571, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};
// {7B785573-8C82-11CF-BC0C-00AA00AC74F6}
constexpr TGUID TIME_FORMAT_FIELD = {0x7B785573, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};
constexpr TGUID TIME_FORMAT_NONE = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
enum : DWORD {
  AM_SEEKING_CanSeekAbsolute = 0x1,
  AM_SEEKING_CanSeekForwards = 0x2,
  AM_SEEKING_CanSeekBackwards = 0x4,
  AM_SEEKING_CanGetCurrentPos = 0x8,
  AM_SEEKING_CanGetStopPos = 0x10,
  AM_SEEKING_CanGetDuration = 0x20,
};

class IMediaSeeking : public IDirect3DUnknown9 {
 public:
  virtual HRESULT SetTimeFormat(const TGUID* format) = 0;
  virtual HRESULT GetCapabilities(DWORD* capabilities) = 0;
};

// The texture renderer of one clip.
class ITextureRendererAbstractClass : public IDirect3DUnknown9 {
 public:
  // Makes a blank 2 x 2 texture on the device (the picture until a clip loads).
  virtual HRESULT Init(IDirect3D9* d3d, IDirect3DDevice9* device) = 0;
  // Opens the clip (stopped at 0) and makes its texture; E_FAIL when the
  // file cannot be decoded, the blank texture staying in place.
  virtual HRESULT Load(const std::string& file) = 0;
  // A borrowed reference, valid while the renderer lives.
  virtual IDirect3DTexture9* GetTexture() = 0;
  // Borrowed references; null before a clip is loaded.
  virtual IMediaControl* GetMediaControl() = 0;
  virtual IMediaPosition* GetMediaPosition() = 0;
  virtual IMediaSeeking* GetMediaSeeking() = 0;
  // Copies the picture of the current position into the texture, when it changed.
  virtual HRESULT Render() = 0;
  // The clip's sound as interleaved 16-bit samples; false for a silent clip.
  virtual bool GetSound(std::vector<int16_t>& samples, int& channels, int& rate) = 0;
};

namespace platform {
// The library's export: a new texture renderer with one reference.
ITextureRendererAbstractClass* CreateTexRen();
// The clock clips run on, in seconds (the performance counter unless a test installs its own).
void SetVideoClock(std::function<double()> clock);
}  // namespace platform
