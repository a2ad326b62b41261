/*
 * Wraps DirectSound secondary buffers in three kinds: loaded whole, positioned in 3D, and streamed
 * through a ring. LoadFile stores the name and loop flag and hands over to the class's LoadSound,
 * which takes format_ from the wave header before CreateBuffer builds the description from it.
 * CreateBuffer then calls QueryBuffer8 for fdsb8_, the interface that playback goes through; while
 * it is null, playing and stopping return -1 and make no sound. New 3D positions wait for
 * Update3D, and a stream needs Refill at least once during each half of its ring.
 */
#include "sound/SE_Buffers.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/Errors.h"
#include "core/SErrorLog.h"
#include "sound/SE_Core.h"
#include "sound/SE_DynamicLink.h"
#include "sound/SE_WaveFile.h"

namespace {
IDirectSound8* SoundDevice() { return SoundCore() ? SoundCore()->Device() : nullptr; }

template <class I>
void ReleaseRef(I*& ref) {
  if (ref) ref->Release();
  ref = nullptr;
}
}  // namespace

// The curve keeps both ends and lifts the middle: 0 gives 0, -10000 gives -10000 / 1 = -10000, but
// -5000 gives -5000 / 6 = -833. At -11000 the denominator reaches 0 and the call fails, leaving
// *volume untouched.
bool SoundBufferCurve(int32_t a, int32_t* volume) {
  const double d = 11.0 + a / 1000.0;
  if (!(d > 0.0)) return false;
  const double v = std::trunc(a / d);
  if (std::fabs(v) > 1e9) return false;
  *volume = static_cast<int32_t>(v);
  return true;
}

void CheckSoundHR(HRESULT hr, const std::string& text) {
  if (hr != 0) ErrorReport(text + "\r" + DXErrorText(hr), false);
}

// ---- TCustomSoundBuffer ----

TCustomSoundBuffer::TCustomSoundBuffer() = default;

TCustomSoundBuffer::~TCustomSoundBuffer() {
  ReleaseRef(fdsb8_);
  ReleaseRef(buffer_);
}

// The description points at the member format_, so format_ and size_ must be set before
// CreateBuffer runs. Overrides add their fields after this call, because it clears the whole
// structure first.
void TCustomSoundBuffer::FillDesc() {
  desc_ = {};
  desc_.dwSize = sizeof desc_;
  desc_.dwFlags = creationFlags_;
  desc_.dwBufferBytes = size_;
  desc_.lpwfxFormat = &format_;
}

// Shared by CreateBuffer and Duplicate, so an override that fetches a further interface serves new
// and duplicated buffers alike.
HRESULT TCustomSoundBuffer::QueryBuffer8() {
  ReleaseRef(fdsb8_);
  if (!buffer_) return DSERR_INVALIDCALL;
  const HRESULT hr = buffer_->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&fdsb8_));
  if (hr != DS_OK) fdsb8_ = nullptr;
  return hr;
}

HRESULT TCustomSoundBuffer::StopPlaying() { return fdsb8_ ? fdsb8_->Stop() : -1; }

HRESULT TCustomSoundBuffer::StartPlaying() {
  if (!fdsb8_) return -1;
  // The volume value itself, not its curve; the curve applies at the next SetVolume.
  fdsb8_->SetVolume(volume_);
  return fdsb8_->Play(0, 0, playFlags_);
}

HRESULT TCustomSoundBuffer::CreateBuffer() {
  FillDesc();
  ReleaseRef(buffer_);
  IDirectSound8* device = SoundDevice();
  if (!device) return DSERR_UNINITIALIZED;
  const HRESULT hr = device->CreateSoundBuffer(&desc_, &buffer_, nullptr);
  if (hr != DS_OK) {
    // No interface of an older buffer stays behind to be played in its place.
    buffer_ = nullptr;
    ReleaseRef(fdsb8_);
    return hr;
  }
  return QueryBuffer8();
}

HRESULT TCustomSoundBuffer::LoadFile(const std::string& name, bool loop) {
  fileName_ = name;
  if (loop) {
    playFlags_ |= DSBPLAY_LOOPING;
  } else {
    playFlags_ &= ~DSBPLAY_LOOPING;
  }
  return LoadSound();
}

bool TCustomSoundBuffer::Play() {
  // playedMs_ is the clock that TSoundChannel uses to decide that a sound is over, so a fresh
  // start must begin it at 0.
  if (!paused_) playedMs_ = 0;  // a paused sound resumes where it was
  paused_ = false;
  stopRequested_ = false;
  StartPlaying();
  return true;
}

HRESULT TCustomSoundBuffer::Stop() {
  paused_ = false;
  stopRequested_ = true;
  const HRESULT hr = StopPlaying();
  // DirectSound's Stop leaves the play cursor where it is. Pause relies on that to resume; a real
  // stop has to rewind by hand.
  if (fdsb8_) fdsb8_->SetCurrentPosition(0);
  return hr;
}

void TCustomSoundBuffer::Pause() {
  paused_ = true;
  StopPlaying();
}

bool TCustomSoundBuffer::GetPlaying() {
  if (!fdsb8_) return false;
  uint32_t status = 0;
  if (fdsb8_->GetStatus(&status) != DS_OK) {
    ReportError("TCustomSoundBuffer.GetPlaying: fdsb8.GetStatus", "mhl");
    return false;
  }
  return status & DSBSTATUS_PLAYING;
}

int32_t TCustomSoundBuffer::GetVolume() {
  int32_t v = 0;
  if (!fdsb8_ || fdsb8_->GetVolume(&v) != DS_OK) return 0;
  return v;
}

void TCustomSoundBuffer::SetVolume(int32_t a) {
  volume_ = a;
  if (!fdsb8_) return;
  int32_t v = 0;
  // volume_ keeps the value before the curve, while the device gets the curved one. GetVolume
  // reads the device, so after SetVolume(-5000) it gives -833 and VolumeValue gives -5000.
  if (!SoundBufferCurve(a, &v) || fdsb8_->SetVolume(v) != DS_OK) volume_ = 0;
}

float TCustomSoundBuffer::GetPlayedFraction() {
  if (IsLooping()) return 0.0f;
  if (size_ == 0) return 1.0f;
  uint32_t play = 0;
  if (fdsb8_) fdsb8_->GetCurrentPosition(&play, nullptr);
  return static_cast<float>(play) / static_cast<float>(size_);
}

// The copy shares the sample memory but has its own play cursor. NewBlank makes it the same class
// with zeroed fields; volume, distances and log callback are not carried over, so the caller sets
// them and owns the result. If duplication fails, the copy is still returned, without a buffer.
TCustomSoundBuffer* TCustomSoundBuffer::Duplicate() {
  TCustomSoundBuffer* copy = NewBlank();
  if (IDirectSound8* device = SoundDevice()) {
    if (buffer_ && device->DuplicateSoundBuffer(buffer_, &copy->buffer_) == DS_OK) {
      copy->QueryBuffer8();
    } else {
      copy->buffer_ = nullptr;
    }
  }
  copy->fileName_ = fileName_;
  copy->size_ = size_;
  copy->format_ = format_;
  copy->playFlags_ = playFlags_;
  return copy;
}

void TCustomSoundBuffer::Log(const std::string& text) {
  if (log_) log_(text);
}

// ---- TFastSoundBuffer ----

HRESULT TFastSoundBuffer::LoadSound() {
  // A missing file returns 0 like a success, so TSoundChannel::Add still gives such a buffer an
  // id, though it has no sound data.
  if (!SoundFileExists(fileName_)) return 0;
  wave_ = std::make_unique<TWaveFile3>();
  wave_->LoadHeader(fileName_);
  format_ = wave_->GetFormat();
  size_ = wave_->GetDataSize();
  HRESULT hr = CreateBuffer();
  if (hr == DS_OK) {
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    hr = fdsb8_->Lock(0, size_, &p1, &n1, &p2, &n2, DSBLOCK_FROMWRITECURSOR);
    if (hr == DS_OK) {
      wave_->Read(p1, n1);
      hr = fdsb8_->Unlock(p1, n1, p2, n2);
    }
  }
  // The samples now live in the device buffer, so the file is closed whether or not the copy
  // succeeded.
  wave_->Close();
  return hr;
}

HRESULT TFastSoundBuffer::StartPlaying() {
  const HRESULT hr = TCustomSoundBuffer::StartPlaying();
  // Set even when the device refused to play: the channel then still finishes the sound by its
  // clock and frees it for reuse.
  started = true;
  return hr;
}

// ---- TCustom3DSoundBuffer ----

TCustom3DSoundBuffer::~TCustom3DSoundBuffer() {
  if (link_) {
    TDynamicLink* link = link_;
    // link_ is cleared before the link is called, so code reached from those calls no longer finds
    // it here.
    link_ = nullptr;
    link->ClearBuffer();
    link->Free();
  }
}

void TCustom3DSoundBuffer::OnFinished() {
  if (link_) {
    TDynamicLink* link = link_;
    link_ = nullptr;
    link->Release();
  }
  if (IsLooping()) Stop();
}

// Bad ranges are repaired, not refused: (-5, 0) becomes 0 to 1000 and (200, 100) becomes 200 to
// 1200. Without a 3D interface the values are only stored, and loading does not apply them later,
// so call this after the sound is loaded.
void TCustom3DSoundBuffer::SetDistances(int32_t minDistance, int32_t maxDistance, int32_t divisor) {
  if (divisor < 1) divisor = 1;
  if (minDistance < 0 || maxDistance <= minDistance) {
    if (minDistance < 0) minDistance = 0;
    if (maxDistance <= minDistance) maxDistance = minDistance + 1000;
  }
  minDistance_ = minDistance;
  maxDistance_ = maxDistance;
  divisor_ = divisor;
  ApplyDistances();
}

void TCustom3DSoundBuffer::SetPosition(const D3DXVECTOR3& v) {
  position_ = v;
  changed_ = true;
}

void TCustom3DSoundBuffer::SetVelocity(const D3DXVECTOR3& v) {
  velocity_ = v;
  changed_ = true;
}

// Gathers any number of SetPosition and SetVelocity calls into one device update.
void TCustom3DSoundBuffer::Update3D() {
  if (!changed_) return;
  Apply3D();
  changed_ = false;
}

void TCustom3DSoundBuffer::GetController(IEngineObject* controller, ISoundObjectController** link) {
  // A buffer has at most one link. A second request is logged and gets null until OnFinished has
  // dropped the first.
  if (link_) {
    Log("TCustom3DSoundBuffer.GetController fault: link already exist. Index=" + std::to_string(playStamp_) +
        ", filename=" + fileName_);
    if (link) *link = nullptr;
    return;
  }
  if (!controller) {
    if (link) *link = nullptr;
    return;
  }
  link_ = new TDynamicLink(this, controller);
  if (link) *link = link_;
}

// ---- TFast3DSoundBuffer ----

TFast3DSoundBuffer::TFast3DSoundBuffer() {
  // DSBCAPS_CTRL3D is what lets QueryBuffer8 obtain the 3D interface. Duplicates skip this
  // constructor, as they are not created from a description.
  creationFlags_ = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE | DSBCAPS_LOCSOFTWARE |
                   DSBCAPS_STATIC;
}

TFast3DSoundBuffer::~TFast3DSoundBuffer() { ReleaseRef(ds3d_); }

void TFast3DSoundBuffer::FillDesc() {
  TCustomSoundBuffer::FillDesc();
  desc_.guid3DAlgorithm = DS3DALG_NO_VIRTUALIZATION;
}

HRESULT TFast3DSoundBuffer::QueryBuffer8() {
  HRESULT hr = TCustomSoundBuffer::QueryBuffer8();
  if (hr != DS_OK) return hr;
  ReleaseRef(ds3d_);
  hr = buffer_->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&ds3d_));
  if (hr != DS_OK) {
    ds3d_ = nullptr;
    return hr;
  }
  // Deferred settings, here and in the two methods below, take effect when the listener commits
  // them.
  ds3d_->SetMode(DS3DMODE_NORMAL, DS3D_DEFERRED);
  return hr;
}

void TFast3DSoundBuffer::Apply3D() {
  if (!ds3d_) return;
  ds3d_->SetPosition(position_.x, position_.y, position_.z, DS3D_DEFERRED);
  ds3d_->SetVelocity(velocity_.x, velocity_.y, velocity_.z, DS3D_DEFERRED);
}

void TFast3DSoundBuffer::ApplyDistances() {
  if (!ds3d_) return;
  ds3d_->SetMinDistance(static_cast<float>(minDistance_), DS3D_DEFERRED);
  ds3d_->SetMaxDistance(static_cast<float>(maxDistance_), DS3D_DEFERRED);
}

// ---- TStreamSoundBuffer ----

TStreamSoundBuffer::TStreamSoundBuffer() { size_ = 2 * kStreamHalf; }

uint32_t TStreamSoundBuffer::FillBlock(uint8_t* block, uint32_t bytes) {
  const uint32_t got = wave_->Read(block, bytes);
  // A short read is the end of what the file can give, even when a damaged
  // stream has not reached its last byte: the rest is silence, never old data.
  if (got < bytes || wave_->IsEOF()) std::memset(block + got, wave_->GetSilenceByte(), bytes - got);
  return got;
}

HRESULT TStreamSoundBuffer::LoadSound() {
  if (!SoundFileExists(fileName_)) return 0;
  if (wave_) {
    wave_->Close();
  } else {
    wave_ = std::make_unique<TWaveFile3>();
  }
  wave_->LoadHeader(fileName_);
  format_ = wave_->GetFormat();

  HRESULT hr = DS_OK;
  if (!buffer_) {
    hr = CreateBuffer();
  } else {
    // Zeroed first, so if GetFormat fails the comparison sees a different format and the buffer is
    // created anew.
    WAVEFORMATEX old{};
    buffer_->GetFormat(&old, sizeof old, nullptr);
    if (old.wFormatTag != format_.wFormatTag || old.nChannels != format_.nChannels ||
        old.nSamplesPerSec != format_.nSamplesPerSec || old.nAvgBytesPerSec != format_.nAvgBytesPerSec ||
        old.wBitsPerSample != format_.wBitsPerSample) {
      // A failed re-creation leaves the stream without a buffer, never with
      // the old one playing the new file in the old format.
      hr = CreateBuffer();
    }
  }
  if (hr != DS_OK) {
    CheckSoundHR(hr, "TStreamSoundBuffer.LoadSound: " + fileName_);
    return hr;
  }

  // Reached when an earlier load made buffer_ but got no interface from it, and the new file has
  // the same format.
  if (!fdsb8_) return -1;
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  hr = fdsb8_->Lock(0, kStreamHalf, &p1, &n1, &p2, &n2, 0);
  if (hr != DS_OK) return hr;
  FillBlock(static_cast<uint8_t*>(p1), n1);
  hr = fdsb8_->Unlock(p1, n1, p2, n2);
  // Only the first half holds data now. With the cursor in half 0, the first Refill sees 0 differ
  // from 1 and fills offset 1 * 0x20000, which must happen before the cursor gets there.
  lastHalf_ = 1;
  // The ring has to wrap whatever loop flag LoadFile was given, so IsLooping is true for every
  // loaded stream and the end is told by IsEnded.
  playFlags_ |= DSBPLAY_LOOPING;
  ended_ = false;
  exhausted_ = false;
  fdsb8_->SetCurrentPosition(0);
  return hr;
}

// Works once per change of half: when the cursor enters one half, the other is filled. With 300000
// bytes of data, loading and the first refill take 262144, the second takes 37856 plus silence,
// the third reads 0 and sets exhausted_. The next change sets ended_, just after the half with the
// last data has played out.
HRESULT TStreamSoundBuffer::Refill() {
  if (!GetPlaying()) return 0;
  uint32_t play = 0;
  HRESULT hr = fdsb8_->GetCurrentPosition(&play, nullptr);
  KeepRefillReport(hr, "Streamsound error: fdsb8.GetCurrentPosition()");
  const uint32_t current = play >= kStreamHalf ? 1 : 0;
  if (current == lastHalf_) return hr;
  // Past the end of the data the halves are filled with silence: the theme
  // ends by the game's clock, which may come a little later, and until then
  // the ring must not play its last half again.
  if (exhausted_) ended_ = true;
  if (hr != DS_OK) {
    lastHalf_ = current;
    return hr;
  }
  const uint32_t offset = lastHalf_ * kStreamHalf;
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  hr = fdsb8_->Lock(offset, kStreamHalf, &p1, &n1, &p2, &n2, 0);
  if (hr != DS_OK) KeepRefillReport(hr, "Streamsound error: fdsb8.Lock(): " + fileName_ + ", offset: " + std::to_string(offset));
  if (hr == DS_OK) {
    if (FillBlock(static_cast<uint8_t*>(p1), n1) == 0) exhausted_ = true;
    hr = fdsb8_->Unlock(p1, n1, p2, n2);
    KeepRefillReport(hr, "Streamsound error: fdsb8.UnLock()");
  }
  // Moves on even after a failed lock, so that half is skipped instead of being tried again at
  // every call.
  lastHalf_ = current;
  return hr;
}

void TStreamSoundBuffer::KeepRefillReport(HRESULT hr, const std::string& text) {
  // Bounded: a device that fails every step does not grow this without end.
  if (hr != 0 && refillReports_.size() < 16) refillReports_.push_back(text + "\r" + DXErrorText(hr));
}

// Leaves an empty list behind, so each report is handed out once and the limit of 16 starts
// afresh.
std::vector<std::string> TStreamSoundBuffer::TakeRefillReports() { return std::exchange(refillReports_, {}); }
