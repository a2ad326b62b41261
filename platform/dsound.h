// DirectSound-shaped sound layer: the device, the primary buffer with the 3D
// listener, secondary (static, streamed and 3D) buffers and their duplicates,
// played through OpenAL. Volumes are hundredths of a decibel (0 is full
// volume, -10000 silence); 3D vectors are in the engine's left-handed
// coordinates (x right, y up, z forward).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Guid.h"
#include "platform/d3dx9math.h"

namespace platform {
class Window;
}

// Result codes.
constexpr HRESULT DS_OK = 0;
constexpr HRESULT DS_NO_VIRTUALIZATION = 0x0878000A;
constexpr HRESULT DSERR_ALLOCATED = static_cast<HRESULT>(0x8878000Au);
constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001Eu);
constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
constexpr HRESULT DSERR_GENERIC = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046u);
constexpr HRESULT DSERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
constexpr HRESULT DSERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
constexpr HRESULT DSERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x88780082u);
constexpr HRESULT DSERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);
constexpr HRESULT DSERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x887800A0u);
constexpr HRESULT DSERR_UNINITIALIZED = static_cast<HRESULT>(0x887800AAu);
constexpr HRESULT DSERR_NOINTERFACE = E_NOINTERFACE;
constexpr HRESULT DSERR_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT DSERR_BUFFERTOOSMALL = static_cast<HRESULT>(0x887800B4u);
constexpr HRESULT DSERR_DS8_REQUIRED = static_cast<HRESULT>(0x887800BEu);
constexpr HRESULT DSERR_SENDLOOP = static_cast<HRESULT>(0x887800C8u);
constexpr HRESULT DSERR_BADSENDBUFFERGUID = static_cast<HRESULT>(0x887800D2u);
constexpr HRESULT DSERR_FXUNAVAILABLE = static_cast<HRESULT>(0x887800DCu);
constexpr HRESULT DSERR_OBJECTNOTFOUND = static_cast<HRESULT>(0x88781161u);

// Cooperative levels.
enum : uint32_t { DSSCL_NORMAL = 1, DSSCL_PRIORITY = 2, DSSCL_EXCLUSIVE = 3, DSSCL_WRITEPRIMARY = 4 };

// Buffer capability flags.
enum : uint32_t {
  DSBCAPS_PRIMARYBUFFER = 0x1,
  DSBCAPS_STATIC = 0x2,
  DSBCAPS_LOCHARDWARE = 0x4,
  DSBCAPS_LOCSOFTWARE = 0x8,
  DSBCAPS_CTRL3D = 0x10,
  DSBCAPS_CTRLFREQUENCY = 0x20,
  DSBCAPS_CTRLPAN = 0x40,
  DSBCAPS_CTRLVOLUME = 0x80,
  DSBCAPS_CTRLPOSITIONNOTIFY = 0x100,
  DSBCAPS_CTRLFX = 0x200,
  DSBCAPS_STICKYFOCUS = 0x4000,
  DSBCAPS_GLOBALFOCUS = 0x8000,
  DSBCAPS_GETCURRENTPOSITION2 = 0x10000,
  DSBCAPS_MUTE3DATMAXDISTANCE = 0x20000,
  DSBCAPS_LOCDEFER = 0x40000,
};

enum : uint32_t { DSBPLAY_LOOPING = 0x1 };
enum : uint32_t { DSBSTATUS_PLAYING = 0x1, DSBSTATUS_BUFFERLOST = 0x2, DSBSTATUS_LOOPING = 0x4 };
enum : uint32_t { DSBLOCK_FROMWRITECURSOR = 0x1, DSBLOCK_ENTIREBUFFER = 0x2 };
enum : uint32_t { DS3D_IMMEDIATE = 0, DS3D_DEFERRED = 1 };
enum : uint32_t { DS3DMODE_NORMAL = 0, DS3DMODE_HEADRELATIVE = 1, DS3DMODE_DISABLE = 2 };

constexpr int32_t DSBVOLUME_MIN = -10000;
constexpr int32_t DSBVOLUME_MAX = 0;
constexpr uint32_t DSBSIZE_MIN = 4;
constexpr uint32_t DSBSIZE_MAX = 0x0FFFFFFF;
constexpr uint32_t DSBFREQUENCY_MIN = 100;
constexpr uint32_t DSBFREQUENCY_MAX = 200000;
constexpr float DS3D_MAXROLLOFFFACTOR = 10.0f;
constexpr float DS3D_MAXDOPPLERFACTOR = 10.0f;

// Device capability flags.
enum : uint32_t {
  DSCAPS_PRIMARYMONO = 0x1,
  DSCAPS_PRIMARYSTEREO = 0x2,
  DSCAPS_PRIMARY8BIT = 0x4,
  DSCAPS_PRIMARY16BIT = 0x8,
  DSCAPS_CONTINUOUSRATE = 0x10,
  DSCAPS_EMULDRIVER = 0x20,
  DSCAPS_SECONDARYMONO = 0x100,
  DSCAPS_SECONDARYSTEREO = 0x200,
  DSCAPS_SECONDARY8BIT = 0x400,
  DSCAPS_SECONDARY16BIT = 0x800,
};

constexpr uint16_t WAVE_FORMAT_PCM = 1;

#pragma pack(push, 1)
// The 18-byte wave format record of wave files and buffers.
struct WAVEFORMATEX {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

// dwSize must be sizeof(DSBUFFERDESC).
struct DSBUFFERDESC {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwBufferBytes;
  uint32_t dwReserved;
  WAVEFORMATEX* lpwfxFormat;
  TGUID guid3DAlgorithm;
};

// dwSize must be sizeof(DSCAPS) (96).
struct DSCAPS {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwMinSecondarySampleRate;
  uint32_t dwMaxSecondarySampleRate;
  uint32_t dwPrimaryBuffers;
  uint32_t dwMaxHwMixingAllBuffers;
  uint32_t dwMaxHwMixingStaticBuffers;
  uint32_t dwMaxHwMixingStreamingBuffers;
  uint32_t dwFreeHwMixingAllBuffers;
  uint32_t dwFreeHwMixingStaticBuffers;
  uint32_t dwFreeHwMixingStreamingBuffers;
  uint32_t dwMaxHw3DAllBuffers;
  uint32_t dwMaxHw3DStaticBuffers;
  uint32_t dwMaxHw3DStreamingBuffers;
  uint32_t dwFreeHw3DAllBuffers;
  uint32_t dwFreeHw3DStaticBuffers;
  uint32_t dwFreeHw3DStreamingBuffers;
  uint32_t dwTotalHwMemBytes;
  uint32_t dwFreeHwMemBytes;
  uint32_t dwMaxContigFreeHwMemBytes;
  uint32_t dwUnlockTransferRateHwBuffers;
  uint32_t dwPlayCpuOverheadSwBuffers;
  uint32_t dwReserved1;
  uint32_t dwReserved2;
};
static_assert(sizeof(DSCAPS) == 96);

// {279AFA85-4981-11CE-A521-0020AF0BE560}
constexpr TGUID IID_IDirectSoundBuffer = {0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// {6825A449-7524-4D82-920F-50E36AB3AB1E}
constexpr TGUID IID_IDirectSoundBuffer8 = {0x6825A449, 0x7524, 0x4D82, {0x92, 0x0F, 0x50, 0xE3, 0x6A, 0xB3, 0xAB, 0x1E}};
// {279AFA86-4981-11CE-A521-0020AF0BE560}
constexpr TGUID IID_IDirectSound3DBuffer = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// {279AFA84-4981-11CE-A521-0020AF0BE560}
constexpr TGUID IID_IDirectSound3DListener = {0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr TGUID DS3DALG_DEFAULT = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
// {C241333F-1C1B-11D2-94F5-00C04FC28ACA}
constexpr TGUID DS3DALG_NO_VIRTUALIZATION = {0xC241333F, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};

// Reference-counted interfaces: QueryInterface and AddRef add a reference,
// Release drops one; the object goes with its last reference.
class IDirectSoundUnknown {
 public:
  virtual HRESULT QueryInterface(const TGUID& iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IDirectSoundUnknown() = default;
};

class IDirectSoundBuffer : public virtual IDirectSoundUnknown {
 public:
  virtual HRESULT GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
  // With fmt nil only *written (the bytes needed) is filled.
  virtual HRESULT GetFormat(WAVEFORMATEX* fmt, uint32_t sizeAllocated, uint32_t* written) = 0;
  virtual HRESULT GetVolume(int32_t* volume) = 0;
  virtual HRESULT GetStatus(uint32_t* status) = 0;
  virtual HRESULT Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1, void** ptr2,
                       uint32_t* bytes2, uint32_t flags) = 0;
  virtual HRESULT Play(uint32_t reserved, uint32_t priority, uint32_t flags) = 0;
  virtual HRESULT SetCurrentPosition(uint32_t position) = 0;
  virtual HRESULT SetFormat(const WAVEFORMATEX* fmt) = 0;
  virtual HRESULT SetVolume(int32_t volume) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Unlock(void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2) = 0;

 protected:
  ~IDirectSoundBuffer() = default;
};

class IDirectSoundBuffer8 : public IDirectSoundBuffer {
 protected:
  ~IDirectSoundBuffer8() = default;
};

class IDirectSound3DBuffer : public virtual IDirectSoundUnknown {
 public:
  virtual HRESULT GetMaxDistance(float* d) = 0;
  virtual HRESULT GetMinDistance(float* d) = 0;
  virtual HRESULT GetMode(uint32_t* mode) = 0;
  virtual HRESULT GetPosition(D3DVECTOR* v) = 0;
  virtual HRESULT GetVelocity(D3DVECTOR* v) = 0;
  virtual HRESULT SetMaxDistance(float d, uint32_t apply) = 0;
  virtual HRESULT SetMinDistance(float d, uint32_t apply) = 0;
  virtual HRESULT SetMode(uint32_t mode, uint32_t apply) = 0;
  virtual HRESULT SetPosition(float x, float y, float z, uint32_t apply) = 0;
  virtual HRESULT SetVelocity(float x, float y, float z, uint32_t apply) = 0;

 protected:
  ~IDirectSound3DBuffer() = default;
};

class IDirectSound3DListener : public virtual IDirectSoundUnknown {
 public:
  virtual HRESULT GetDistanceFactor(float* f) = 0;
  virtual HRESULT GetDopplerFactor(float* f) = 0;
  virtual HRESULT GetOrientation(D3DVECTOR* front, D3DVECTOR* top) = 0;
  virtual HRESULT GetPosition(D3DVECTOR* v) = 0;
  virtual HRESULT GetRolloffFactor(float* f) = 0;
  virtual HRESULT GetVelocity(D3DVECTOR* v) = 0;
  virtual HRESULT SetDistanceFactor(float f, uint32_t apply) = 0;
  virtual HRESULT SetDopplerFactor(float f, uint32_t apply) = 0;
  virtual HRESULT SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, uint32_t apply) = 0;
  virtual HRESULT SetPosition(float x, float y, float z, uint32_t apply) = 0;
  virtual HRESULT SetRolloffFactor(float f, uint32_t apply) = 0;
  virtual HRESULT SetVelocity(float x, float y, float z, uint32_t apply) = 0;
  // Applies every deferred setting of the listener and of the 3D buffers.
  virtual HRESULT CommitDeferredSettings() = 0;

 protected:
  ~IDirectSound3DListener() = default;
};

class IDirectSound8 : public virtual IDirectSoundUnknown {
 public:
  virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void* outer) = 0;
  virtual HRESULT GetCaps(DSCAPS* caps) = 0;
  virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** out) = 0;
  // The window ties focus on other systems; here any window (or none) is taken.
  virtual HRESULT SetCooperativeLevel(platform::Window* window, uint32_t level) = 0;

 protected:
  ~IDirectSound8() = default;
};

// Opens the default output device (device must be nil). DSERR_NODRIVER when
// no output device can be opened.
HRESULT DirectSoundCreate8(const TGUID* device, IDirectSound8** out, void* outer);

namespace platform {
// Starts opening the default output on a thread of its own; the next
// DirectSoundCreate8 waits for it and answers with its device or its failure.
void OpenSoundOutputInBackground();
// Whether OpenSoundOutputInBackground was ever called.
bool SoundOutputOpenedInBackground();
// Name and description of a sound result code; false when it is not known.
bool DSResultText(HRESULT hr, std::string& name, std::string& description);
// Test hook: the output device behaves as if it had been disconnected, so a
// Lock answers DSERR_BUFFERLOST as it does after a real disconnection.
void SetSoundOutputLostForTests(bool lost);
// Test hook: the outputs opened from then on are no devices but mix only when
// RenderSoundForTests asks (44100 Hz, 16-bit stereo), so that a test steps the
// output with the game's clock.
void SetSoundOutputRenderedForTests(bool rendered);
// Mixes the next frames of the open rendered output onto the end of out
// (interleaved stereo); false when no rendered output is open.
bool RenderSoundForTests(int frames, std::vector<int16_t>& out);
}  // namespace platform
