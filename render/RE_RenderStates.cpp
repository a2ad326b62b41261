/*
 * Filters redundant Direct3D 9 state calls through one shared cache, and holds per manager two
 * lists of render states, one to set and one to restore. The CachedSet functions compare a request
 * with what the device is believed to hold and call it on a difference. That belief holds while
 * changes go through them; after a change made elsewhere, StateCacheForget has to run, and
 * StateCacheReset suits a fresh device. A manager fills its lists from flag bits or single calls
 * and plays them in list order straight to the device, because render states are not cached.
 */
#include "render/RE_RenderStates.h"

#include <algorithm>

#include "render/RE_D3D.h"

namespace {

// Entries are wider than the values, so that "not yet set" (-1) never equals a value.
using Entry = int64_t;
// The 64-bit width matters for a value such as 0xFFFFFFFF: it is stored as 4294967295 and stays
// distinct from -1, whereas in a 32-bit entry the two would match and the first call would be
// skipped.
constexpr Entry kUnknown = -1;

// Cached texture-stage state types, by their slot in the cache.
constexpr D3DTEXTURESTAGESTATETYPE kStageTypes[] = {D3DTSS_COLOROP,       D3DTSS_COLORARG1,
                                                    D3DTSS_COLORARG2,     D3DTSS_ALPHAOP,
                                                    D3DTSS_TEXCOORDINDEX, D3DTSS_TEXTURETRANSFORMFLAGS};
constexpr D3DSAMPLERSTATETYPE kSamplerTypes[] = {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER};
// Both counts follow their tables, so a type added to a table gets its own cache column without
// further edits.
constexpr int kStageSlots = int(std::size(kStageTypes));
constexpr int kSamplerSlots = int(std::size(kSamplerTypes));

// A cached device object; unknown when a path outside the cache may have changed it.
template <class T>
struct Slot {
  T* value = nullptr;
  bool known = true;
  bool Holds(T* v) const { return known && value == v; }
  void Set(T* v) {
    value = v;
    known = true;
  }
};

// Stage and sampler values start unknown, so their first request reaches the device. Objects and
// the FVF start as known and empty, so a first request for null or 0 is skipped.
struct DeviceStateCache {
  Entry stage[kCachedStages][kStageSlots];
  Entry sampler[kCachedStages][kSamplerSlots];
  Slot<IDirect3DBaseTexture9> texture[kCachedStages];
  DWORD fvf = 0;
  bool fvfKnown = true;
  Slot<IDirect3DVertexBuffer9> stream;
  UINT stride = 0;
  Slot<IDirect3DPixelShader9> shader;

  DeviceStateCache() { ForgetValues(); }
  void ForgetValues() {
    std::fill(&stage[0][0], &stage[0][0] + kCachedStages * kStageSlots, kUnknown);
    std::fill(&sampler[0][0], &sampler[0][0] + kCachedStages * kSamplerSlots, kUnknown);
  }
};

DeviceStateCache& Cache() {
  static DeviceStateCache cache;
  return cache;
}

// Returns the index used as the cache column, or -1 for a type that is not cached; callers must
// test for -1 before indexing.
template <class T, size_t N>
int SlotOf(const T (&types)[N], T type) {
  for (size_t i = 0; i < N; ++i)
    if (types[i] == type) return int(i);
  return -1;
}

// Sends a value unless the cache entry holds it already; the entry follows a successful call.
template <class Call>
HRESULT CachedValue(Entry& entry, DWORD value, Call call) {
  if (entry == Entry(value)) return D3D_OK;
  HRESULT hr = call();
  // A failed call leaves the entry unknown, so repeating the same request tries the device again
  // instead of reporting a success that never happened.
  entry = SUCCEEDED(hr) ? Entry(value) : kUnknown;
  return hr;
}

}  // namespace

HRESULT DeviceSetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  return d3dd ? d3dd->SetRenderState(state, value) : D3DERR_INVALIDCALL;
}

HRESULT CachedSetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (!d3dd) return D3DERR_INVALIDCALL;
  int slot = SlotOf(kStageTypes, type);
  // Uncached types and stages beyond the cache go directly to the device. This test also guards
  // the array access below it.
  if (slot < 0 || stage >= DWORD(kCachedStages)) return d3dd->SetTextureStageState(stage, type, value);
  return CachedValue(Cache().stage[stage][slot], value,
                     [&] { return d3dd->SetTextureStageState(stage, type, value); });
}

HRESULT CachedSetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  if (!d3dd) return D3DERR_INVALIDCALL;
  int slot = SlotOf(kSamplerTypes, type);
  if (slot < 0 || sampler >= DWORD(kCachedStages)) return d3dd->SetSamplerState(sampler, type, value);
  return CachedValue(Cache().sampler[sampler][slot], value, [&] { return d3dd->SetSamplerState(sampler, type, value); });
}

HRESULT CachedSetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  if (!d3dd) return D3DERR_INVALIDCALL;
  if (stage >= DWORD(kCachedStages)) return d3dd->SetTexture(stage, texture);
  // The device holds a reference to the texture it is given, so a cached
  // address cannot be taken by another texture while it is set.
  Slot<IDirect3DBaseTexture9>& slot = Cache().texture[stage];
  if (slot.Holds(texture)) return D3D_OK;
  HRESULT hr = d3dd->SetTexture(stage, texture);
  // On failure the old pointer stays in the slot but no longer counts, so even a request for that
  // same texture is sent next time.
  if (SUCCEEDED(hr)) slot.Set(texture);
  else slot.known = false;
  return hr;
}

HRESULT CachedSetFVF(DWORD fvf) {
  if (!d3dd) return D3DERR_INVALIDCALL;
  DeviceStateCache& c = Cache();
  if (c.fvfKnown && c.fvf == fvf) return D3D_OK;
  HRESULT hr = d3dd->SetFVF(fvf);
  c.fvf = fvf;
  c.fvfKnown = SUCCEEDED(hr);
  return hr;
}

HRESULT CachedSetPixelShader(IDirect3DPixelShader9* shader) {
  if (!d3dd) return D3DERR_INVALIDCALL;
  Slot<IDirect3DPixelShader9>& slot = Cache().shader;
  if (slot.Holds(shader)) return D3D_OK;
  HRESULT hr = d3dd->SetPixelShader(shader);
  if (SUCCEEDED(hr)) slot.Set(shader);
  else slot.known = false;
  return hr;
}

HRESULT CachedSetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT stride) {
  if (!d3dd) return D3DERR_INVALIDCALL;
  // Stream 0 alone is tracked; calls for other streams are passed on each time.
  if (stream != 0) return d3dd->SetStreamSource(stream, buffer, 0, stride);
  DeviceStateCache& c = Cache();
  // Buffer and stride must both match: the same buffer requested with stride 24 after stride 32 is
  // a real change and is sent.
  if (c.stream.Holds(buffer) && c.stride == stride) return D3D_OK;
  HRESULT hr = d3dd->SetStreamSource(0, buffer, 0, stride);
  c.stream.Set(buffer);
  c.stride = stride;
  // This has to follow Set, which marks the slot as known.
  if (FAILED(hr)) c.stream.known = false;
  return hr;
}

// Stage and sampler values are forgotten rather than preset, so the first request for each is
// sent. The three render states at the end go to the device at once, so d3dd should already point
// to the new device.
void StateCacheReset() {
  DeviceStateCache& c = Cache();
  c.ForgetValues();
  // A fresh device holds no texture, FVF, stream or pixel shader.
  StateCacheClearTextures();
  c.fvf = 0;
  c.fvfKnown = true;
  c.stream.Set(nullptr);
  c.stride = 0;
  c.shader.Set(nullptr);
  DeviceSetRenderState(D3DRS_DITHERENABLE, 1);
  DeviceSetRenderState(D3DRS_SPECULARENABLE, 0);
  DeviceSetRenderState(D3DRS_NORMALIZENORMALS, 1);
}

// Changes the cache's record and makes no device call. It is correct only when the device really
// has no textures bound; otherwise a later request for null would be skipped and the old texture
// would stay.
void StateCacheClearTextures() {
  for (auto& t : Cache().texture) t.Set(nullptr);
}

// Makes no device call either; it just ensures that the next request for each cached item is sent,
// whatever its value.
void StateCacheForget() {
  DeviceStateCache& c = Cache();
  c.ForgetValues();
  for (auto& t : c.texture) t.known = false;
  c.fvfKnown = false;
  c.stream.known = false;
  c.shader.known = false;
}

// ---- Render-state lists ----

const RenderStateFlag kRenderStateFlagTable[21] = {
    {0x1, D3DRS_ZENABLE, 1},
    {0x2, D3DRS_ZENABLE, 0},
    {0x4, D3DRS_LIGHTING, 0xFFFFFFFFu},
    {0x8, D3DRS_LIGHTING, 0},
    {0x10, D3DRS_ZWRITEENABLE, 0xFFFFFFFFu},
    {0x20, D3DRS_ZWRITEENABLE, 0},
    {0x40, D3DRS_DITHERENABLE, 0xFFFFFFFFu},
    {0x80, D3DRS_DITHERENABLE, 0},
    {0x100, D3DRS_ALPHABLENDENABLE, 0xFFFFFFFFu},
    {0x200, D3DRS_ALPHABLENDENABLE, 0},
    {0x400, D3DRS_SPECULARENABLE, 0xFFFFFFFFu},
    {0x800, D3DRS_SPECULARENABLE, 0},
    {0x1000, D3DRS_COLORVERTEX, 0xFFFFFFFFu},
    {0x2000, D3DRS_COLORVERTEX, 0},
    {0x4000, D3DRS_NORMALIZENORMALS, 0xFFFFFFFFu},
    {0x8000, D3DRS_NORMALIZENORMALS, 0},
    {0x10000, D3DRS_CLIPPING, 0xFFFFFFFFu},
    {0x20000, D3DRS_CLIPPING, 0},
    {0x40000, D3DRS_CULLMODE, D3DCULL_NONE},
    {0x80000, D3DRS_CULLMODE, D3DCULL_CW},
    {0x100000, D3DRS_CULLMODE, D3DCULL_CCW},
};

namespace {

// State and name together form the key. A repeated pair gets the new value in its old position,
// while the same state under another name is a separate entry, and the later one in the list wins
// when applied.
void AddState(std::vector<TRSType>& list, D3DRENDERSTATETYPE state, DWORD value, const std::string& name) {
  for (TRSType& e : list)
    if (e.state == state && e.name == name) {
      e.value = value;
      return;
    }
  list.push_back({state, value, name});
}

void Apply(const std::vector<TRSType>& list) {
  for (const TRSType& e : list) DeviceSetRenderState(e.state, e.value);
}

}  // namespace

HRESULT RenderStateManagerClass::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IRenderStatesInterface) {
    *out = static_cast<IRenderStatesInterface*>(this);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

// The subscription is how Message learns that the owner is gone.
void RenderStateManagerClass::Init(IEngineObject* owner) {
  owner_ = owner;
  if (owner_) owner_->AddSubscriber(this);
}

void RenderStateManagerClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  TEngineObject::Message(sender, code, param);
  // Other senders and codes do not lead to a release, and neither does the owner's notice once
  // IsReleased reports true.
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS && ClearRefIfSame(sender, owner_) && !IsReleased()) Release();
}

void RenderStateManagerClass::Free() {
  set_.clear();
  restore_.clear();
  // Freed before its owner: the owner must not message a freed manager.
  if (owner_) {
    if (TEngineObject* o = owner_->GetSelf(); o && o->IsSubscriber(this)) o->RemoveSubscriber(this);
    owner_ = nullptr;
  }
  TEngineObject::Free();
}

// Bits are taken in table order, not by priority. With 0x1 and 0x2 both in setFlags, D3DRS_ZENABLE
// is added as 1 and then overwritten with 0, leaving one entry. Bits above 0x100000 have no row
// and are ignored.
void RenderStateManagerClass::AddStatesFromFlags(uint64_t setFlags, uint64_t restoreFlags) {
  for (const RenderStateFlag& f : kRenderStateFlagTable)
    if (setFlags & f.bit) AddSetState(f.state, f.value, "");
  for (const RenderStateFlag& f : kRenderStateFlagTable)
    if (restoreFlags & f.bit) AddRestoreState(f.state, f.value, "");
}

void RenderStateManagerClass::AddSetState(D3DRENDERSTATETYPE state, DWORD value, const std::string& name) {
  AddState(set_, state, value, name);
}
void RenderStateManagerClass::AddRestoreState(D3DRENDERSTATETYPE state, DWORD value, const std::string& name) {
  AddState(restore_, state, value, name);
}
// Drops the state under every name, unlike the removal by name below, which can drop several
// states at once.
void RenderStateManagerClass::RemoveSetState(D3DRENDERSTATETYPE state) {
  std::erase_if(set_, [state](const TRSType& e) { return e.state == state; });
}
void RenderStateManagerClass::RemoveRestoreState(D3DRENDERSTATETYPE state) {
  std::erase_if(restore_, [state](const TRSType& e) { return e.state == state; });
}
// Results of the device calls are ignored, so one failed state does not stop the rest.
void RenderStateManagerClass::ApplySetStates() { Apply(set_); }
void RenderStateManagerClass::ApplyRestoreStates() { Apply(restore_); }
void RenderStateManagerClass::RemoveSetStatesByName(const std::string& name) {
  std::erase_if(set_, [&name](const TRSType& e) { return e.name == name; });
}
void RenderStateManagerClass::RemoveRestoreStatesByName(const std::string& name) {
  std::erase_if(restore_, [&name](const TRSType& e) { return e.name == name; });
}
void RenderStateManagerClass::ClearUnnamed() {
  RemoveSetStatesByName("");
  RemoveRestoreStatesByName("");
}
