// The sound layer on OpenAL. Each secondary buffer is one OpenAL source over
// one OpenAL buffer; the buffer's bytes are mirrored in memory so that Lock
// hands out plain pointers, and Unlock copies what was written into the
// OpenAL buffer even while it plays (which streamed buffers rely on).
// Duplicates share the memory and the OpenAL buffer and have a source each.
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dsound.h"

namespace {

std::atomic<bool> outputLostForTests{false};
std::atomic<bool> renderedOutputForTests{false};

constexpr float kSpeedOfSound = 343.3f;  // metres per second

// The current OpenAL context belongs to the whole process, so every call into
// OpenAL, from the main thread or the sound thread, takes this one lock.
std::recursive_mutex& ALLock() {
  // Recursive because locked code calls other locking code: Init holds an ALScope when it calls
  // Register3D, and a buffer's destructor holds one while the sample store's destructor takes
  // another.
  static std::recursive_mutex m;
  return m;
}

// Holds the AL lock for its lifetime and makes ctx current first, because al* calls act on
// whichever context is current. The lock is taken before the comparison so that another thread
// cannot switch the context in between; the previous context is not restored on exit.
class ALScope {
 public:
  explicit ALScope(ALCcontext* ctx) : lock_(ALLock()) {
    if (alcGetCurrentContext() != ctx) alcMakeContextCurrent(ctx);
  }

 private:
  std::lock_guard<std::recursive_mutex> lock_;
};

// Volumes are hundredths of a decibel, and amplitude falls by a factor of 10 per 20 dB: 0 gives
// 1.0, -600 about 0.5 and -2000 gives 0.1. The minimum is mapped to exact 0 so that it is silence
// and not just very quiet.
float GainOf(int32_t volume) {
  return volume <= DSBVOLUME_MIN ? 0.0f : std::pow(10.0f, static_cast<float>(volume) / 2000.0f);
}

// The engine's coordinates are left-handed, OpenAL's right-handed: the z axis
// is flipped here and nowhere else.
void ToAL(const D3DVECTOR& v, ALfloat out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = -v.z;
}

bool Finite3(float x, float y, float z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

double Dot(const D3DVECTOR& a, const D3DVECTOR& b) {
  return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

// The listener's top vector at right angles to its front one. The device this
// layer stands in for keeps the front and stands the top upright on it;
// OpenAL builds its frame from the two as they come, so a top that leans over
// the front (a camera that pitches while its up stays the world's) would skew
// every position and velocity it hears. A top along the front has no upright
// part and is passed as it is.
D3DVECTOR UprightTop(const D3DVECTOR& front, const D3DVECTOR& top) {
  const double ff = Dot(front, front);
  if (ff == 0.0) return top;
  // Subtracts from top its projection on front. With front (0, 0.6, 0.8) and top (0, 1, 0), k is
  // 0.6 and the result is (0, 0.64, -0.48), whose dot product with front is 0. The result is not
  // normalised.
  const double k = Dot(front, top) / ff;
  const D3DVECTOR upright{static_cast<float>(top.x - k * front.x), static_cast<float>(top.y - k * front.y),
                          static_cast<float>(top.z - k * front.z)};
  // The comparison is relative to the length of top: a remainder under a millionth of it is
  // rounding noise with no usable direction. The <= also catches a zero top.
  if (Dot(upright, upright) <= 1e-12 * Dot(top, top)) return top;
  return upright;
}

float Distance(const D3DVECTOR& a, const D3DVECTOR& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// Passing this check guarantees a block align of 1, 2 or 4, which the modulo and division code in
// SecondaryBuffer depends on. nAvgBytesPerSec is not examined here; PrimaryBuffer::SetFormat adds
// that test itself.
bool ValidPcm(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
         f.nSamplesPerSec >= DSBFREQUENCY_MIN && f.nSamplesPerSec <= DSBFREQUENCY_MAX;
}

ALenum ALFormat(const WAVEFORMATEX& f) {
  if (f.nChannels == 1) return f.wBitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
  return f.wBitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

template <class T>
HRESULT Get(T* out, const T& value) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = value;
  return DS_OK;
}

struct Listener3D {
  D3DVECTOR pos{0, 0, 0}, vel{0, 0, 0}, front{0, 0, 1}, top{0, 1, 0};
  float rolloff = 1.0f, distance = 1.0f, doppler = 1.0f;
};

struct Source3D {
  D3DVECTOR pos{0, 0, 0}, vel{0, 0, 0};
  float minDistance = 1.0f, maxDistance = 1e9f;
  uint32_t mode = DS3DMODE_NORMAL;
};

// Sound bytes shared by a buffer and its duplicates.
struct SampleStore {
  ALCcontext* ctx = nullptr;
  ALuint id = 0;
  std::vector<uint8_t> bytes;  // never resized after creation: Lock pointers stay valid
  WAVEFORMATEX format{};
  ALenum alFormat = 0;
  uint32_t alBytes = 0;  // whole frames of bytes
  // Runs when the last sharing buffer lets go. OpenAL refuses to delete a buffer that is still
  // attached to a source, so each owner deletes its source before dropping its reference; id is 0
  // when creation failed.
  ~SampleStore() {
    if (id) {
      ALScope s(ctx);
      alDeleteBuffers(1, &id);
    }
  }
};

class SecondaryBuffer;
class PrimaryBuffer;

template <class Base>
class RefCounted : public Base {
 public:
  // Counting starts at 1, the reference of whoever created the object. Release keeps the new count
  // in a local because the object is gone after delete this. The destructors are not public, so
  // objects end through Release.
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    const uint32_t n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 protected:
  virtual ~RefCounted() = default;

 private:
  std::atomic<uint32_t> refs_{1};
};

// Owns the OpenAL device and context. Every buffer holds a reference on it, so a caller may
// release the device before its buffers; primary_ and buffers3D_ point back without owning, and
// the buffers take themselves out in their destructors. CreateSoundBuffer fails until
// SetCooperativeLevel has stored a level other than 0.
class Device final : public RefCounted<IDirectSound8> {
 public:
  static HRESULT Open(Device** out);

  HRESULT QueryInterface(const TGUID&, void** out) override {
    if (out) *out = nullptr;
    return DSERR_NOINTERFACE;
  }
  HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void* outer) override;
  HRESULT GetCaps(DSCAPS* caps) override;
  HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** out) override;
  HRESULT SetCooperativeLevel(platform::Window*, uint32_t level) override {
    if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    level_ = level;
    return DS_OK;
  }

  ALCcontext* Context() const { return ctx_; }
  uint32_t Level() const { return level_; }
  // True once the output device has gone (unplugged, or its server ended).
  bool Lost() const;
  const Listener3D& Listener() const { return listener_; }

  // Listener settings: deferred ones wait for Commit, immediate ones apply now.
  HRESULT SetListener(const std::function<void(Listener3D&)>& change, uint32_t apply);
  Listener3D& PendingListener() { return pendingListener_; }
  void Commit();
  void PushListener();

  void Register3D(SecondaryBuffer* b) {
    std::lock_guard<std::recursive_mutex> l(ALLock());
    buffers3D_.push_back(b);
  }
  void Unregister3D(SecondaryBuffer* b) {
    std::lock_guard<std::recursive_mutex> l(ALLock());
    buffers3D_.erase(std::remove(buffers3D_.begin(), buffers3D_.end(), b), buffers3D_.end());
  }
  void ForgetPrimary() { primary_ = nullptr; }
  // The open output that a test renders, or null (under ALLock).
  static ALCdevice*& Rendered() {
    static ALCdevice* rendered = nullptr;
    return rendered;
  }

 private:
  ~Device() override;
  // The output stays open for the life of the program; at its end the
  // outputs still open are closed here (the library would otherwise report
  // each as an error when it unloads).
  static std::vector<Device*>& OpenDevices() {
    static auto* open = new std::vector<Device*>;
    return *open;
  }
  static void CloseAtExit();
  void CloseOutput();
  ALCdevice* dev_ = nullptr;
  ALCcontext* ctx_ = nullptr;
  uint32_t level_ = 0;
  PrimaryBuffer* primary_ = nullptr;
  std::vector<SecondaryBuffer*> buffers3D_;
  Listener3D listener_, pendingListener_;
};

// A sound over a shared SampleStore with its own OpenAL source, volume and 3D state. Construction
// takes two steps because Init can fail; after a false result the caller must Release the object,
// whose destructor copes with source_ being 0. 3D settings change pending_ and, when immediate,
// current_ as well, while the getters report current_.
class SecondaryBuffer final : public RefCounted<IDirectSoundBuffer8>, public IDirectSound3DBuffer {
 public:
  SecondaryBuffer(Device* dev, std::shared_ptr<SampleStore> store, uint32_t flags) : dev_(dev), store_(std::move(store)), flags_(flags) {
    dev_->AddRef();
  }
  // Second step of construction; false when no source could be had.
  bool Init(const SecondaryBuffer* copyOf);

  // Both interface bases declare AddRef and Release; forwarding them to RefCounted gives the
  // object a single count whichever interface pointer is used.
  uint32_t AddRef() override { return RefCounted::AddRef(); }
  uint32_t Release() override { return RefCounted::Release(); }
  HRESULT QueryInterface(const TGUID& iid, void** out) override {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (iid == IID_IDirectSoundBuffer || iid == IID_IDirectSoundBuffer8) {
      *out = static_cast<IDirectSoundBuffer8*>(this);
    } else if (iid == IID_IDirectSound3DBuffer && Is3D()) {
      *out = static_cast<IDirectSound3DBuffer*>(this);
    } else {
      return DSERR_NOINTERFACE;
    }
    AddRef();
    return DS_OK;
  }

  HRESULT GetCurrentPosition(uint32_t* play, uint32_t* write) override;
  HRESULT GetFormat(WAVEFORMATEX* fmt, uint32_t sizeAllocated, uint32_t* written) override;
  HRESULT GetVolume(int32_t* volume) override {
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (!volume) return DSERR_INVALIDPARAM;
    *volume = volume_;
    return DS_OK;
  }
  HRESULT GetStatus(uint32_t* status) override;
  HRESULT Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1, void** ptr2, uint32_t* bytes2,
               uint32_t flags) override;
  HRESULT Play(uint32_t reserved, uint32_t priority, uint32_t flags) override;
  HRESULT SetCurrentPosition(uint32_t position) override;
  HRESULT SetFormat(const WAVEFORMATEX*) override { return DSERR_INVALIDCALL; }
  HRESULT SetVolume(int32_t volume) override {
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    volume_ = volume;
    ALScope s(dev_->Context());
    PushGain();
    return DS_OK;
  }
  HRESULT Stop() override {
    ALScope s(dev_->Context());
    // Stopping pauses the source, because an OpenAL stop would lose the position and a later Play
    // has to go on from here.
    if (State() == AL_PLAYING) alSourcePause(source_);
    return DS_OK;
  }
  HRESULT Unlock(void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2) override;

  HRESULT GetMaxDistance(float* d) override { return Get(d, current_.maxDistance); }
  HRESULT GetMinDistance(float* d) override { return Get(d, current_.minDistance); }
  HRESULT GetMode(uint32_t* mode) override { return Get(mode, current_.mode); }
  HRESULT GetPosition(D3DVECTOR* v) override { return Get(v, current_.pos); }
  HRESULT GetVelocity(D3DVECTOR* v) override { return Get(v, current_.vel); }
  HRESULT SetMaxDistance(float d, uint32_t apply) override {
    if (!std::isfinite(d) || d <= 0.0f) return DSERR_INVALIDPARAM;
    return Set3D([d](Source3D& s) { s.maxDistance = d; }, apply);
  }
  HRESULT SetMinDistance(float d, uint32_t apply) override {
    if (!std::isfinite(d) || d <= 0.0f) return DSERR_INVALIDPARAM;
    return Set3D([d](Source3D& s) { s.minDistance = d; }, apply);
  }
  HRESULT SetMode(uint32_t mode, uint32_t apply) override {
    if (mode > DS3DMODE_DISABLE) return DSERR_INVALIDPARAM;
    return Set3D([mode](Source3D& s) { s.mode = mode; }, apply);
  }
  HRESULT SetPosition(float x, float y, float z, uint32_t apply) override {
    if (!Finite3(x, y, z)) return DSERR_INVALIDPARAM;
    return Set3D([&](Source3D& s) { s.pos = {x, y, z}; }, apply);
  }
  HRESULT SetVelocity(float x, float y, float z, uint32_t apply) override {
    if (!Finite3(x, y, z)) return DSERR_INVALIDPARAM;
    return Set3D([&](Source3D& s) { s.vel = {x, y, z}; }, apply);
  }

  bool Is3D() const { return flags_ & DSBCAPS_CTRL3D; }
  Device* Owner() const { return dev_; }
  const std::shared_ptr<SampleStore>& Store() const { return store_; }
  uint32_t Flags() const { return flags_; }
  // Deferred 3D settings become current (inside Commit).
  void CommitPending() { current_ = pending_; }
  // Sends the current 3D settings and the gain to OpenAL (lock held).
  void Push3D();

 private:
  ~SecondaryBuffer() override;
  // Applying change to pending_ in both cases keeps a later commit from undoing an immediate
  // setting, since CommitPending copies the whole struct. Example: a deferred SetPosition followed
  // by an immediate SetMinDistance changes the distance now, and the commit brings the new
  // position while keeping that distance.
  HRESULT Set3D(const std::function<void(Source3D&)>& change, uint32_t apply) {
    if (apply != DS3D_IMMEDIATE && apply != DS3D_DEFERRED) return DSERR_INVALIDPARAM;
    ALScope s(dev_->Context());
    change(pending_);
    if (apply == DS3D_IMMEDIATE) {
      change(current_);
      Push3D();
    }
    return DS_OK;
  }
  ALint State() const {
    ALint state = AL_INITIAL;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    return state;
  }
  bool MutedByDistance() const;
  void PushGain();
  uint32_t Size() const { return static_cast<uint32_t>(store_->bytes.size()); }
  uint32_t Align() const { return store_->format.nBlockAlign; }
  uint32_t PlayPosition() const;
  bool InStore(const void* p, uint32_t n, uint32_t* offset) const;
  void Upload(uint32_t offset, uint32_t bytes);

  Device* dev_;
  std::shared_ptr<SampleStore> store_;
  uint32_t flags_;
  ALuint source_ = 0;
  int32_t volume_ = 0;
  bool looping_ = false;
  uint32_t heldPosition_ = 0;  // where a stopped (not paused) buffer starts
  Source3D current_, pending_;
};

// Holds no sound data: it stands for the mixed output, so it reports itself as playing and
// looping, Stop does nothing and Lock is refused. Its volume drives the gain of the OpenAL
// listener, and its 3D side passes the listener settings to the Device, which keeps them.
class PrimaryBuffer final : public RefCounted<IDirectSoundBuffer>, public IDirectSound3DListener {
 public:
  PrimaryBuffer(Device* dev, uint32_t flags) : dev_(dev), flags_(flags) {
    dev_->AddRef();
    format_ = {WAVE_FORMAT_PCM, 2, 22050, 22050 * 2, 2, 8, 0};
  }

  uint32_t AddRef() override { return RefCounted::AddRef(); }
  uint32_t Release() override { return RefCounted::Release(); }
  HRESULT QueryInterface(const TGUID& iid, void** out) override {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (iid == IID_IDirectSoundBuffer) {
      *out = static_cast<IDirectSoundBuffer*>(this);
    } else if (iid == IID_IDirectSound3DListener && (flags_ & DSBCAPS_CTRL3D)) {
      *out = static_cast<IDirectSound3DListener*>(this);
    } else {
      return DSERR_NOINTERFACE;
    }
    AddRef();
    return DS_OK;
  }

  HRESULT GetCurrentPosition(uint32_t* play, uint32_t* write) override {
    if (play) *play = 0;
    if (write) *write = 0;
    return DS_OK;
  }
  HRESULT GetFormat(WAVEFORMATEX* fmt, uint32_t sizeAllocated, uint32_t* written) override {
    if (!fmt && !written) return DSERR_INVALIDPARAM;
    if (fmt) {
      // 16 bytes is the structure up to but not including cbSize, the least a caller may ask for.
      // With a null fmt, written returns the size needed for the full structure.
      if (sizeAllocated < 16) return DSERR_INVALIDPARAM;
      std::memcpy(fmt, &format_, std::min<uint32_t>(sizeAllocated, sizeof format_));
    }
    if (written) *written = fmt ? std::min<uint32_t>(sizeAllocated, sizeof format_) : sizeof format_;
    return DS_OK;
  }
  HRESULT GetVolume(int32_t* volume) override {
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (!volume) return DSERR_INVALIDPARAM;
    *volume = volume_;
    return DS_OK;
  }
  HRESULT GetStatus(uint32_t* status) override {
    if (!status) return DSERR_INVALIDPARAM;
    *status = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING;
    return DS_OK;
  }
  HRESULT Lock(uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*, uint32_t) override {
    return DSERR_PRIOLEVELNEEDED;
  }
  HRESULT Play(uint32_t reserved, uint32_t, uint32_t flags) override {
    if (reserved != 0 || !(flags & DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
    return DS_OK;
  }
  HRESULT SetCurrentPosition(uint32_t) override { return DSERR_INVALIDCALL; }
  HRESULT SetFormat(const WAVEFORMATEX* fmt) override {
    if (dev_->Level() < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
    if (!fmt) return DSERR_INVALIDPARAM;
    WAVEFORMATEX f = *fmt;
    f.cbSize = 0;
    if (!ValidPcm(f) || f.nAvgBytesPerSec != f.nSamplesPerSec * f.nBlockAlign) return DSERR_BADFORMAT;
    // The mixer keeps its own output rate; the format is kept for GetFormat.
    format_ = f;
    return DS_OK;
  }
  HRESULT SetVolume(int32_t volume) override {
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    volume_ = volume;
    ALScope s(dev_->Context());
    alListenerf(AL_GAIN, GainOf(volume));
    return DS_OK;
  }
  HRESULT Stop() override { return DS_OK; }
  HRESULT Unlock(void*, uint32_t, void*, uint32_t) override { return DSERR_INVALIDCALL; }

  HRESULT GetDistanceFactor(float* f) override { return Get(f, dev_->Listener().distance); }
  HRESULT GetDopplerFactor(float* f) override { return Get(f, dev_->Listener().doppler); }
  HRESULT GetOrientation(D3DVECTOR* front, D3DVECTOR* top) override {
    if (!front || !top) return DSERR_INVALIDPARAM;
    *front = dev_->Listener().front;
    *top = dev_->Listener().top;
    return DS_OK;
  }
  HRESULT GetPosition(D3DVECTOR* v) override { return Get(v, dev_->Listener().pos); }
  HRESULT GetRolloffFactor(float* f) override { return Get(f, dev_->Listener().rolloff); }
  HRESULT GetVelocity(D3DVECTOR* v) override { return Get(v, dev_->Listener().vel); }
  HRESULT SetDistanceFactor(float f, uint32_t apply) override {
    if (!std::isfinite(f) || f <= 0.0f) return DSERR_INVALIDPARAM;
    return dev_->SetListener([f](Listener3D& l) { l.distance = f; }, apply);
  }
  HRESULT SetDopplerFactor(float f, uint32_t apply) override {
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(f >= 0.0f && f <= DS3D_MAXDOPPLERFACTOR)) return DSERR_INVALIDPARAM;
    return dev_->SetListener([f](Listener3D& l) { l.doppler = f; }, apply);
  }
  HRESULT SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, uint32_t apply) override {
    if (!Finite3(fx, fy, fz) || !Finite3(tx, ty, tz)) return DSERR_INVALIDPARAM;
    return dev_->SetListener(
        [&](Listener3D& l) {
          l.front = {fx, fy, fz};
          l.top = {tx, ty, tz};
        },
        apply);
  }
  HRESULT SetPosition(float x, float y, float z, uint32_t apply) override {
    if (!Finite3(x, y, z)) return DSERR_INVALIDPARAM;
    return dev_->SetListener([&](Listener3D& l) { l.pos = {x, y, z}; }, apply);
  }
  HRESULT SetRolloffFactor(float f, uint32_t apply) override {
    if (!(f >= 0.0f && f <= DS3D_MAXROLLOFFFACTOR)) return DSERR_INVALIDPARAM;
    return dev_->SetListener([f](Listener3D& l) { l.rolloff = f; }, apply);
  }
  HRESULT SetVelocity(float x, float y, float z, uint32_t apply) override {
    if (!Finite3(x, y, z)) return DSERR_INVALIDPARAM;
    return dev_->SetListener([&](Listener3D& l) { l.vel = {x, y, z}; }, apply);
  }
  HRESULT CommitDeferredSettings() override {
    dev_->Commit();
    return DS_OK;
  }

 private:
  ~PrimaryBuffer() override {
    // The device must forget this object before losing its reference, because Release may delete
    // the device.
    dev_->ForgetPrimary();
    dev_->Release();
  }
  Device* dev_;
  uint32_t flags_;
  WAVEFORMATEX format_;
  int32_t volume_ = 0;
};

// ---- Device ----

HRESULT Device::Open(Device** out) {
  std::lock_guard<std::recursive_mutex> l(ALLock());
  // A rendered output mixes only when a test asks, in the format it reads.
  const bool rendered = renderedOutputForTests.load();
  ALCdevice* dev = rendered ? alcLoopbackOpenDeviceSOFT(nullptr) : alcOpenDevice(nullptr);
  if (!dev) return DSERR_NODRIVER;
  // Many sources: every loaded sound keeps one, as buffers do here.
  // A rendered one also needs the format of its samples; a device keeps its own.
  ALCint attrs[] = {ALC_FREQUENCY,        44100,           ALC_MONO_SOURCES,     2048, ALC_STEREO_SOURCES, 512,
                    ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT, 0};
  // Index 6 is the first of the loopback format keys; writing the terminating 0 there cuts the
  // list off after the source counts.
  if (!rendered) attrs[6] = 0;
  ALCcontext* ctx = alcCreateContext(dev, attrs);
  if (!ctx) {
    alcCloseDevice(dev);
    return DSERR_NODRIVER;
  }
  auto* d = new Device;
  d->dev_ = dev;
  d->ctx_ = ctx;
  // A function-local static registers the handler once, however many devices are opened. The mutex
  // in ALLock was created earlier, by the lock above, so it is destroyed after the handler has
  // run.
  static const bool closedAtExit = std::atexit(&Device::CloseAtExit) == 0;
  (void)closedAtExit;
  OpenDevices().push_back(d);
  if (rendered) Rendered() = dev;
  {
    ALScope s(ctx);
    // With this model a source at rolloff 1 and minimum distance 1 has gain 1 / 4 at distance 4.
    // Distances are clamped, so nothing gets louder inside the minimum or quieter beyond the
    // maximum.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    d->PushListener();
  }
  *out = d;
  return DS_OK;
}

bool Device::Lost() const {
  if (outputLostForTests.load()) return true;
  std::lock_guard<std::recursive_mutex> l(ALLock());
  if (!dev_) return true;
  if (!alcIsExtensionPresent(dev_, "ALC_EXT_disconnect")) return false;
  ALCint connected = 1;
  alcGetIntegerv(dev_, ALC_CONNECTED, 1, &connected);
  return connected == 0;
}

Device::~Device() {
  // All buffers hold a reference on the device, so none is left when this runs. Leaving the open
  // list keeps CloseAtExit from touching a deleted object.
  std::lock_guard<std::recursive_mutex> l(ALLock());
  std::vector<Device*>& open = OpenDevices();
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
  CloseOutput();
}

void Device::CloseOutput() {
  // Can be reached twice for one device, first from CloseAtExit and then from the destructor, so a
  // null dev_ ends it at once. The order below matters: a context should not be current when it is
  // destroyed, and OpenAL will not close a device that still has contexts.
  if (!dev_) return;
  if (Rendered() == dev_) Rendered() = nullptr;
  if (alcGetCurrentContext() == ctx_) alcMakeContextCurrent(nullptr);
  alcDestroyContext(ctx_);
  alcCloseDevice(dev_);
  ctx_ = nullptr;
  dev_ = nullptr;
}

void Device::CloseAtExit() {
  std::lock_guard<std::recursive_mutex> l(ALLock());
  for (Device* d : OpenDevices()) d->CloseOutput();
  OpenDevices().clear();
}

HRESULT Device::CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void* outer) {
  if (outer) return DSERR_NOAGGREGATION;
  if (!desc || !out || desc->dwSize != sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (level_ == 0) return DSERR_PRIOLEVELNEEDED;
  const uint32_t flags = desc->dwFlags;
  if ((flags & DSBCAPS_LOCHARDWARE) && (flags & DSBCAPS_LOCSOFTWARE)) return DSERR_INVALIDPARAM;
  if (flags & DSBCAPS_PRIMARYBUFFER) {
    if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
    // There is one primary buffer per device: a second request gets the same object with another
    // reference, and the flags of the first request stay in force.
    if (primary_) {
      primary_->AddRef();
    } else {
      primary_ = new PrimaryBuffer(this, flags);
    }
    *out = primary_;
    return DS_OK;
  }
  if (!desc->lpwfxFormat) return DSERR_INVALIDPARAM;
  WAVEFORMATEX f = *desc->lpwfxFormat;
  f.cbSize = 0;
  if (!ValidPcm(f)) return DSERR_BADFORMAT;
  if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
  // OpenAL places mono buffers in space but plays stereo ones without position, so a 3D buffer
  // must be mono.
  if ((flags & DSBCAPS_CTRL3D) && f.nChannels != 1) return DSERR_INVALIDPARAM;

  auto store = std::make_shared<SampleStore>();
  store->ctx = ctx_;
  store->format = f;
  store->alFormat = ALFormat(f);
  // OpenAL is given whole frames only, while bytes keeps the requested size: 1001 bytes of 16-bit
  // stereo, with 4-byte frames, give an alBytes of 1000.
  store->alBytes = desc->dwBufferBytes - desc->dwBufferBytes % f.nBlockAlign;
  try {
    // 8-bit PCM is unsigned with its midpoint at 0x80, 16-bit is signed around 0, so either fill
    // is silence.
    store->bytes.assign(desc->dwBufferBytes, f.wBitsPerSample == 8 ? 0x80 : 0);
  } catch (const std::bad_alloc&) {
    return DSERR_OUTOFMEMORY;
  }
  {
    ALScope s(ctx_);
    // Clears any error left by earlier calls, since OpenAL keeps the first one until it is read
    // and the checks below would blame it on this buffer.
    alGetError();
    alGenBuffers(1, &store->id);
    if (alGetError() != AL_NO_ERROR) {
      store->id = 0;
      return DSERR_OUTOFMEMORY;
    }
    alBufferData(store->id, store->alFormat, store->bytes.data(), static_cast<ALsizei>(store->alBytes),
                 static_cast<ALsizei>(f.nSamplesPerSec));
    if (alGetError() != AL_NO_ERROR) return DSERR_OUTOFMEMORY;
  }
  auto* b = new SecondaryBuffer(this, std::move(store), flags);
  if (!b->Init(nullptr)) {
    b->Release();
    return DSERR_ALLOCATED;
  }
  *out = b;
  return DS_OK;
}

HRESULT Device::DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** out) {
  if (!original || !out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  auto* src = dynamic_cast<SecondaryBuffer*>(original);
  if (!src) return DSERR_INVALIDCALL;  // the primary buffer cannot be duplicated
  if (src->Owner() != this) return DSERR_INVALIDPARAM;
  // The duplicate shares the store, so a write through either buffer's Lock and Unlock is heard in
  // both. Volume and 3D settings are copied by Init; the play position is not, and the duplicate
  // starts stopped at 0.
  auto* dup = new SecondaryBuffer(this, src->Store(), src->Flags());
  if (!dup->Init(src)) {
    dup->Release();
    return DSERR_ALLOCATED;
  }
  *out = dup;
  return DS_OK;
}

HRESULT Device::GetCaps(DSCAPS* caps) {
  if (!caps || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
  std::memset(caps, 0, sizeof *caps);
  caps->dwSize = sizeof(DSCAPS);
  caps->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                  DSCAPS_CONTINUOUSRATE | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY8BIT |
                  DSCAPS_SECONDARY16BIT;
  caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
  caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
  caps->dwPrimaryBuffers = 1;
  return DS_OK;
}

HRESULT Device::SetListener(const std::function<void(Listener3D&)>& change, uint32_t apply) {
  if (apply != DS3D_IMMEDIATE && apply != DS3D_DEFERRED) return DSERR_INVALIDPARAM;
  ALScope s(ctx_);
  change(pendingListener_);
  if (apply == DS3D_IMMEDIATE) {
    change(listener_);
    PushListener();
  }
  return DS_OK;
}

void Device::PushListener() {
  ALfloat v[3];
  ToAL(listener_.pos, v);
  alListenerfv(AL_POSITION, v);
  ToAL(listener_.vel, v);
  alListenerfv(AL_VELOCITY, v);
  ALfloat orient[6];
  ToAL(listener_.front, orient);
  ToAL(UprightTop(listener_.front, listener_.top), orient + 3);
  alListenerfv(AL_ORIENTATION, orient);
  alDopplerFactor(listener_.doppler);
  // One world unit is distance metres, so the speed in units per second is the quotient: a factor
  // of 0.5 gives 686.6. OpenAL uses this speed for Doppler shift; distance attenuation is
  // unaffected.
  alSpeedOfSound(kSpeedOfSound / listener_.distance);
  // The rolloff factor and the distance mute depend on the listener.
  for (SecondaryBuffer* b : buffers3D_) b->Push3D();
}

// Listener and buffers are all switched to their pending settings before anything is sent, because
// Push3D reads the listener's position and rolloff. PushListener then sends the listener and each
// 3D buffer once, however many settings were deferred.
void Device::Commit() {
  ALScope s(ctx_);
  listener_ = pendingListener_;
  for (SecondaryBuffer* b : buffers3D_) b->CommitPending();
  PushListener();
}

// ---- Secondary buffers ----

bool SecondaryBuffer::Init(const SecondaryBuffer* copyOf) {
  ALScope s(dev_->Context());
  alGetError();
  alGenSources(1, &source_);
  if (alGetError() != AL_NO_ERROR) {
    source_ = 0;
    return false;
  }
  alSourcei(source_, AL_BUFFER, static_cast<ALint>(store_->id));
  if (copyOf) {
    volume_ = copyOf->volume_;
    current_ = copyOf->current_;
    pending_ = copyOf->pending_;
  }
  if (Is3D()) {
    dev_->Register3D(this);
    Push3D();
  } else {
    // A plain buffer is heard as it is, without position or distance.
    alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source_, AL_POSITION, 0, 0, 0);
    alSourcef(source_, AL_ROLLOFF_FACTOR, 0);
    PushGain();
  }
  return true;
}

// The source goes before the store, which may delete the OpenAL buffer it plays. store_ is reset
// by hand because members are destroyed after this body, and by then dev_->Release() may have
// destroyed the context that the store's destructor needs. The device reference is therefore
// dropped last, outside the scope.
SecondaryBuffer::~SecondaryBuffer() {
  {
    ALScope s(dev_->Context());
    if (Is3D()) dev_->Unregister3D(this);
    if (source_) {
      alSourceStop(source_);
      alDeleteSources(1, &source_);
    }
    store_.reset();
  }
  dev_->Release();
}

// Distance is measured from the listener, or from the origin for a head-relative source, whose
// position is already relative to the listener. The test is strict, so a source exactly at the
// maximum is still heard. Without the mute flag the clamped distance model just stops the fading
// there.
bool SecondaryBuffer::MutedByDistance() const {
  if (!(flags_ & DSBCAPS_MUTE3DATMAXDISTANCE) || current_.mode == DS3DMODE_DISABLE) return false;
  const D3DVECTOR origin{0, 0, 0};
  const D3DVECTOR& from = current_.mode == DS3DMODE_HEADRELATIVE ? origin : dev_->Listener().pos;
  return Distance(current_.pos, from) > current_.maxDistance;
}

// The mute is worked out at each push and volume_ is left alone, so a source that comes back in
// range regains its own volume.
void SecondaryBuffer::PushGain() {
  const bool muted = Is3D() && MutedByDistance();
  alSourcef(source_, AL_GAIN, muted ? 0.0f : GainOf(volume_));
}

void SecondaryBuffer::Push3D() {
  if (!source_) return;
  ALfloat v[3];
  if (current_.mode == DS3DMODE_DISABLE) {
    // With 3D disabled the source is pinned to the listener with no rolloff, as Init does for a
    // plain buffer, so it plays at its set volume.
    alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source_, AL_POSITION, 0, 0, 0);
    alSource3f(source_, AL_VELOCITY, 0, 0, 0);
    alSourcef(source_, AL_ROLLOFF_FACTOR, 0);
  } else {
    alSourcei(source_, AL_SOURCE_RELATIVE, current_.mode == DS3DMODE_HEADRELATIVE ? AL_TRUE : AL_FALSE);
    ToAL(current_.pos, v);
    alSourcefv(source_, AL_POSITION, v);
    ToAL(current_.vel, v);
    alSourcefv(source_, AL_VELOCITY, v);
    alSourcef(source_, AL_ROLLOFF_FACTOR, dev_->Listener().rolloff);
  }
  alSourcef(source_, AL_REFERENCE_DISTANCE, current_.minDistance);
  alSourcef(source_, AL_MAX_DISTANCE, current_.maxDistance);
  PushGain();
}

// OpenAL's offset counts only while the source plays or is paused; otherwise the answer is where
// the next Play will start. After a sound has run out that is 0, because Play clears
// heldPosition_, unless SetCurrentPosition has set another.
uint32_t SecondaryBuffer::PlayPosition() const {
  const ALint state = State();
  if (state != AL_PLAYING && state != AL_PAUSED) return heldPosition_;
  ALint offset = 0;
  alGetSourcei(source_, AL_BYTE_OFFSET, &offset);
  if (offset < 0) offset = 0;
  uint32_t pos = static_cast<uint32_t>(offset);
  if (pos >= store_->alBytes) pos = 0;
  return pos - pos % Align();
}

HRESULT SecondaryBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) {
  ALScope s(dev_->Context());
  const uint32_t pos = PlayPosition();
  if (play) *play = pos;
  if (write) {
    uint32_t w = pos;
    if (State() == AL_PLAYING) {
      // The write cursor runs about 10 ms ahead of the play cursor.
      uint32_t lead = store_->format.nSamplesPerSec / 100 * Align();
      // At 22050 Hz 16-bit mono the lead is 220 frames or 440 bytes, so in a 1000-byte buffer a
      // play position of 800 gives a write position of 240.
      w = (pos + lead) % Size();
      w -= w % Align();
    }
    *write = w;
  }
  return DS_OK;
}

HRESULT SecondaryBuffer::GetFormat(WAVEFORMATEX* fmt, uint32_t sizeAllocated, uint32_t* written) {
  if (!fmt && !written) return DSERR_INVALIDPARAM;
  const uint32_t n = std::min<uint32_t>(sizeAllocated, sizeof(WAVEFORMATEX));
  if (fmt) {
    if (sizeAllocated < 16) return DSERR_INVALIDPARAM;
    std::memcpy(fmt, &store_->format, n);
  }
  if (written) *written = fmt ? n : sizeof(WAVEFORMATEX);
  return DS_OK;
}

HRESULT SecondaryBuffer::GetStatus(uint32_t* status) {
  if (!status) return DSERR_INVALIDPARAM;
  ALScope s(dev_->Context());
  *status = 0;
  if (State() == AL_PLAYING) *status = DSBSTATUS_PLAYING | (looping_ ? uint32_t{DSBSTATUS_LOOPING} : 0u);
  return DS_OK;
}

// Hands out pointers straight into the mirror, in two parts when the range runs past the end: in a
// 1000-byte buffer, offset 900 and 300 bytes give 100 at the end and 200 from the start. No mutex
// stays held afterwards; the data is heard once Unlock uploads it.
HRESULT SecondaryBuffer::Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1, void** ptr2,
                              uint32_t* bytes2, uint32_t flags) {
  if (!ptr1 || !bytes1) return DSERR_INVALIDPARAM;
  if (dev_->Lost()) return DSERR_BUFFERLOST;
  const uint32_t size = Size();
  if (flags & DSBLOCK_ENTIREBUFFER) {
    offset = 0;
    bytes = size;
  } else if (flags & DSBLOCK_FROMWRITECURSOR) {
    GetCurrentPosition(nullptr, &offset);
  }
  if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
  const uint32_t first = std::min(bytes, size - offset);
  const uint32_t second = bytes - first;
  if (second > 0 && (!ptr2 || !bytes2)) return DSERR_INVALIDPARAM;
  *ptr1 = store_->bytes.data() + offset;
  *bytes1 = first;
  if (ptr2) *ptr2 = second > 0 ? store_->bytes.data() : nullptr;
  if (bytes2) *bytes2 = second;
  return DS_OK;
}

// Turns a pointer from Lock back into an offset. The length is compared with the room left after
// off, not added to it, so a huge n cannot overflow the test.
bool SecondaryBuffer::InStore(const void* p, uint32_t n, uint32_t* offset) const {
  const auto* base = store_->bytes.data();
  const auto* q = static_cast<const uint8_t*>(p);
  if (q < base || q > base + store_->bytes.size()) return false;
  const auto off = static_cast<size_t>(q - base);
  if (n > store_->bytes.size() - off) return false;
  *offset = static_cast<uint32_t>(off);
  return true;
}

HRESULT SecondaryBuffer::Unlock(void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2) {
  uint32_t off1 = 0, off2 = 0;
  if (!ptr1 || !InStore(ptr1, bytes1, &off1)) return DSERR_INVALIDPARAM;
  // Both parts are checked before either is uploaded, so a bad second pointer leaves the OpenAL
  // buffer unchanged.
  if (ptr2 && !InStore(ptr2, bytes2, &off2)) return DSERR_INVALIDPARAM;
  ALScope s(dev_->Context());
  Upload(off1, bytes1);
  if (ptr2) Upload(off2, bytes2);
  return DS_OK;
}

void SecondaryBuffer::Upload(uint32_t offset, uint32_t bytes) {
  // Widens the range to whole frames: with 4-byte frames, offset 6 and 5 bytes become 4 to 12. The
  // extra bytes come from the mirror and so repeat what it already holds. A range that lies wholly
  // in the trailing part frame ends up empty and is skipped.
  const uint32_t a = Align();
  const uint32_t lo = offset - offset % a;
  uint32_t hi = offset + bytes;
  hi = std::min<uint32_t>((hi + a - 1) / a * a, store_->alBytes);
  if (hi <= lo) return;
  // Rewrites part of a buffer that may be playing.
  alBufferSubDataSOFT(store_->id, store_->alFormat, store_->bytes.data() + lo, static_cast<ALsizei>(lo),
                  static_cast<ALsizei>(hi - lo));
}

HRESULT SecondaryBuffer::Play(uint32_t reserved, uint32_t, uint32_t flags) {
  if (reserved != 0) return DSERR_INVALIDPARAM;
  ALScope s(dev_->Context());
  // Looping is updated even if the source is already playing, so a second Play can switch it on or
  // off without restarting the sound.
  looping_ = flags & DSBPLAY_LOOPING;
  alSourcei(source_, AL_LOOPING, looping_ ? AL_TRUE : AL_FALSE);
  const ALint state = State();
  if (state == AL_PLAYING) return DS_OK;
  alGetError();
  // A paused source goes on from its pause. Otherwise the held position is applied and used up, so
  // the Play after this one, once the sound has ended, starts from 0.
  if (state != AL_PAUSED) {
    alSourcei(source_, AL_BYTE_OFFSET, static_cast<ALint>(heldPosition_));
    heldPosition_ = 0;
  }
  alSourcePlay(source_);
  return alGetError() == AL_NO_ERROR ? DS_OK : DSERR_GENERIC;
}

HRESULT SecondaryBuffer::SetCurrentPosition(uint32_t position) {
  if (position >= Size()) return DSERR_INVALIDPARAM;
  position -= position % Align();
  // A position in the trailing part frame has no sample in OpenAL and goes to the start: with
  // 4-byte frames and a size of 1002, 1001 rounds to 1000, equal to alBytes, and becomes 0.
  if (position >= store_->alBytes) position = 0;
  ALScope s(dev_->Context());
  const ALint state = State();
  if (state == AL_PLAYING || state == AL_PAUSED) {
    alSourcei(source_, AL_BYTE_OFFSET, static_cast<ALint>(position));
  } else {
    heldPosition_ = position;
  }
  return DS_OK;
}

// An output opened ahead on a thread of its own: creating a context with many
// sources takes a while, which the rest of the start spends beside it. The
// next DirectSoundCreate8 takes what the thread opened, or its failure.
class EarlyOpen {
 public:
  static EarlyOpen& Get() {
    // The AL lock is made first so that it outlives this object at exit.
    ALLock();
    static EarlyOpen e;
    return e;
  }
  void Start() {
    std::lock_guard<std::mutex> l(m_);
    if (thread_.joinable() || device_) return;
    started_ = true;
    rendered_ = renderedOutputForTests.load();
    // The thread writes hr_ and device_ without taking m_, so they may be read only after join, as
    // Take does; the test above looks at device_ only when no thread is joinable.
    thread_ = std::thread([this] { hr_ = Device::Open(&device_); });
  }
  // Waits for the opening; false when none was started or it was opened for
  // other test settings (it is closed then, and the caller opens afresh).
  bool Take(HRESULT& hr, Device*& device) {
    std::lock_guard<std::mutex> l(m_);
    if (!thread_.joinable()) return false;
    // The thread needs the AL lock to open the output, so a caller that held it here would wait
    // for ever.
    thread_.join();
    Device* d = std::exchange(device_, nullptr);
    if (rendered_ != renderedOutputForTests.load()) {
      if (d) d->Release();
      return false;
    }
    hr = hr_;
    device = d;
    return true;
  }
  bool Started() const { return started_.load(); }
  // Joins a thread nobody took, since destroying a joinable std::thread ends the program, and
  // releases the device it opened.
  ~EarlyOpen() {
    HRESULT hr;
    Device* d = nullptr;
    if (Take(hr, d) && d) d->Release();
  }

 private:
  EarlyOpen() = default;
  std::mutex m_;
  std::thread thread_;
  std::atomic<bool> started_{false};
  bool rendered_ = false;
  HRESULT hr_ = DS_OK;
  Device* device_ = nullptr;
};

}  // namespace

HRESULT DirectSoundCreate8(const TGUID*, IDirectSound8** out, void* outer) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (outer) return DSERR_NOAGGREGATION;
  Device* d = nullptr;
  HRESULT hr = DS_OK;
  // A failure from the background opening is returned as it is; a fresh Open is tried only when
  // there was nothing to take.
  if (!EarlyOpen::Get().Take(hr, d)) hr = Device::Open(&d);
  if (hr == DS_OK) *out = d;
  return hr;
}

namespace platform {
void OpenSoundOutputInBackground() { EarlyOpen::Get().Start(); }

bool SoundOutputOpenedInBackground() { return EarlyOpen::Get().Started(); }

void SetSoundOutputLostForTests(bool lost) { outputLostForTests = lost; }

void SetSoundOutputRenderedForTests(bool rendered) { renderedOutputForTests = rendered; }

bool RenderSoundForTests(int frames, std::vector<int16_t>& out) {
  std::lock_guard<std::recursive_mutex> l(ALLock());
  ALCdevice* dev = Device::Rendered();
  if (!dev || frames <= 0) return false;
  const size_t at = out.size();
  // Appends to out: stereo makes two samples a frame, so 100 frames add 200 values. The 16-bit
  // stereo layout matches the attributes given in Open.
  out.resize(at + static_cast<size_t>(frames) * 2);
  alcRenderSamplesSOFT(dev, out.data() + at, frames);
  return true;
}
}  // namespace platform
