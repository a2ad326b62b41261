/*
 * Blends vertex data on the CPU: the base shape plus weighted differences to its targets goes into
 * one result buffer. AddVertexStream fills the list, whose order gives each stream its role,
 * SetStreamTracks ties streams to animation tracks by name, and CalcMAResultVertexBuffer takes a
 * frame's weights from those tracks. The morpher owns its stream objects until Free.
 */
#include "render/RE_Morph.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/Errors.h"
#include "render/CMParser.h"
#include "render/CM_Records.h"
#include "render/RE_D3D.h"

// ---- VertexStreamDataClass ----

void VertexStreamDataClass::Init(int32_t stream, const std::string& name, const CMAnimationTrackStruct* track,
                                 IDirect3DVertexBuffer9* vb, UINT stride, UINT vertexCount) {
  if (!vb) {
    ReportError("VertexStreamDataClass.Init: (_vb=nil)", "mhl");
    return;
  }
  stream_ = stream;
  name_ = name;
  track_ = track;
  vb_ = vb;
  // Pairs with the SafeRelease in the destructor, so the caller may release its own reference
  // after the call.
  vb_->AddRef();
  stride_ = stride;
  count_ = vertexCount;
  D3DVERTEXBUFFER_DESC desc{};
  if (vb_->GetDesc(&desc) == D3D_OK) fvf_ = desc.FVF;
}

VertexStreamDataClass::~VertexStreamDataClass() { SafeRelease(vb_); }

// ---- MorpherClass ----

void MorpherClass::Free() {
  for (VertexStreamDataClass* s : streams_) delete s;
  streams_.clear();
  TEngineObject::Free();
}

void MorpherClass::AddVertexStream(int32_t stream, UINT vertexCount, const std::string& name,
                                   const CMAnimationTrackStruct* track, IDirect3DVertexBuffer9* vb, UINT stride) {
  // Held by a unique_ptr so that the object is deleted if Init leaves by an exception; after that
  // the list owns it.
  auto s = std::make_unique<VertexStreamDataClass>();
  s->Init(stream, name, track, vb, stride, vertexCount);
  streams_.push_back(s.release());
}

bool MorpherClass::GetVertexData(int32_t index, VertexStreamDataClass*& out) {
  out = nullptr;
  if (index < 0 || index >= GetStreamCount()) return false;
  out = streams_[static_cast<size_t>(index)];
  return true;
}

void MorpherClass::SetSource(const std::string& name, const CMTreeClass* model) {
  sourceName_ = name;
  source_ = model;
}

void MorpherClass::SetStreamSources() {
  if (!d3dd) return;
  for (VertexStreamDataClass* s : streams_)
    d3dd->SetStreamSource(static_cast<UINT>(s->GetStream()), s->GetVertexBuffer(), 0, s->GetStride());
}

void MorpherClass::SetStreamTracks(const CMTreeClass* animation) {
  // A null animation clears the tracks, and with them the targets' part in the blend.
  for (VertexStreamDataClass* s : streams_) s->SetTrack(animation ? animation->FindAnimationTrack(s->GetName()) : nullptr);
}

namespace {
constexpr UINT kMorphStride = 28;
constexpr const char* kLockText = "CMParser.LockVB MSS ";

struct LockedStream {
  VertexStreamDataClass* stream;
  float* data;
};

// The weight of a target for frame f. A track shorter than the animation
// holds its last key; a track without keys contributes nothing.
bool TargetWeight(const CMAnimationTrackStruct& track, int32_t f, float& w) {
  const size_t keys = std::min<size_t>(track.keyCount, track.AnimationKeys.size());
  if (keys == 0) return false;
  // Clamps the frame to the keys there are: with 10 keys, frame 25 reads key 9 and frame -3 reads
  // key 0.
  const size_t k = std::min(static_cast<size_t>(std::max(f, 0)), keys - 1);
  w = track.AnimationKeys[k].scaled[0];
  return true;
}
}  // namespace

void MorpherClass::CalcMAResultVertexBuffer(int32_t f) {
  VertexStreamDataClass* res = nullptr;
  if (!GetVertexData(0, res)) {
    ReportError("MorpherClass.CalcMAResultVertexBuffer: not GetVertexData(0,pvsdRes)", "mhl");
    return;
  }
  if (res->GetStream() != -1) {
    ReportError("BRU MAObj: error: pvsdRes.Stream<>-1", "mhl");
    return;
  }
  // The 28 blended bytes come first in a result vertex, followed by one pair of floats (36) or,
  // with two texture coordinate sets, two pairs (44).
  const UINT resStride = (res->GetFVF() & D3DFVF_TEX2) == D3DFVF_TEX2 ? 44 : 36;
  void* resData = nullptr;
  HRESULT hr = res->GetVertexBuffer()->Lock(0, res->GetVertexCount() * resStride, &resData, 0);
  CheckHR(hr, kLockText, "mhl");
  if (hr != D3D_OK || !resData) return;

  // The base (stream 1) is always the reference, with or without a track of
  // its own; the targets after it take part when they have a track.
  std::vector<LockedStream> locked;
  // Leaves out the result at 0 and the texture-coordinate stream at the end: of five streams, 1 is
  // the base and 2 and 3 are targets.
  for (int32_t i = 1; i <= GetStreamCount() - 2; ++i) {
    VertexStreamDataClass* s = streams_[static_cast<size_t>(i)];
    if (i > 1 && !s->GetTrack()) continue;
    void* p = nullptr;
    hr = s->GetVertexBuffer()->Lock(0, s->GetVertexCount() * kMorphStride, &p, 0);
    CheckHR(hr, kLockText, "mhl");
    if (hr == D3D_OK && p) locked.push_back({s, static_cast<float*>(p)});
  }

  if (!locked.empty()) {
    auto* out = static_cast<uint8_t*>(resData);
    const LockedStream& base = locked.front();
    // Vertices beyond a shorter stream are never read.
    UINT n = std::min(res->GetVertexCount(), base.stream->GetVertexCount());
    // Each call starts again from the base, so weights of earlier frames do not pile up. Bytes
    // past the first 28 of a result vertex are not written.
    for (UINT v = 0; v < n; ++v) std::memcpy(out + v * resStride, base.data + v * 7, kMorphStride);
    for (size_t t = 1; t < locked.size(); ++t) {
      float w = 0;
      if (!TargetWeight(*locked[t].stream->GetTrack(), f, w)) continue;
      const UINT m = std::min(n, locked[t].stream->GetVertexCount());
      for (UINT v = 0; v < m; ++v) {
        auto* r = reinterpret_cast<float*>(out + v * resStride);
        const float* b = base.data + v * 7;
        const float* tv = locked[t].data + v * 7;
        // Differences are taken from the base and not from the running result, so the order of
        // targets does not matter. With base 2, a target of 4 at weight 0.5 and one of 5 at weight
        // 1 give 2 + 1 + 3 = 6. Float 3 keeps the base value.
        for (int k : {0, 1, 2, 4, 5, 6}) r[k] += (tv[k] - b[k]) * w;
      }
    }
  }
  for (const LockedStream& l : locked) CheckHR(l.stream->GetVertexBuffer()->Unlock(), kLockText, "mhl");
  CheckHR(res->GetVertexBuffer()->Unlock(), kLockText, "mhl");
}
