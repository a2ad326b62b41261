#include "render/RE_SpritesRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "core/Errors.h"
#include "render/RE_D3D.h"
#include "render/RE_TEngine.h"
#include "render/RE_Camera.h"

namespace {

// Sort values of the renderers: 3.01 to 3.109, from a fixed sequence so
// that runs repeat.
float RendererSortValue(float base) {
  static std::minstd_rand rng(12345);
  return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng) * 0.099f + base;
}

bool UnderRoot(TBaseRenderUnit* parent, const char* cls) {
  if (parent && IsExactClass(parent, &TEngineClass::NewUnit)) return true;
  ReportError(std::string(cls) + ".Init: _PParent.ClassType<>TEngineClass", "mhl");
  return false;
}

// Shared set-up of both renderers under the root.
void SetUpUnderRoot(TBaseRenderUnit* unit, TBaseRenderUnit* parent) {
  unit->SetParent(parent);
  parent->AddChild(unit);
  unit->SetSortValue(RendererSortValue(3.01f));
  parent->SortChilds();
  unit->_Include(BRU_BLENDED | BRU_FX);
}

// The bits of a depth, ordered as the depths are: the bits of positive
// floats order as their values. Depths are never negative; zero of either
// sign is the nearest, and a depth that is not a number the farthest.
uint32_t DepthBits(float depth) {
  if (!(depth > 0)) return depth == depth ? 0 : 0xFFFFFFFFu;
  uint32_t bits;
  std::memcpy(&bits, &depth, sizeof bits);
  return bits;
}

// Sorts the keys, listed in ascending low words, by their high words; keys of
// equal high words keep their order. A byte at a time, from the lowest, each
// pass stable: the passes are as many as the bytes in which the keys differ,
// whatever their order, and nothing is allocated. Scratch holds as many keys;
// the sorted keys are in one of the two arrays, which is returned.
uint64_t* SortByHighWord(uint64_t* keys, uint64_t* scratch, size_t n) {
  for (int shift = 32; shift < 64; shift += 8) {
    size_t start[257] = {};
    for (size_t i = 0; i < n; ++i) ++start[((keys[i] >> shift) & 0xFF) + 1];
    // All in one bucket: this byte orders nothing.
    if (n == 0 || start[((keys[0] >> shift) & 0xFF) + 1] == n) continue;
    for (int b = 0; b < 256; ++b) start[b + 1] += start[b];
    for (size_t i = 0; i < n; ++i) scratch[start[(keys[i] >> shift) & 0xFF]++] = keys[i];
    std::swap(keys, scratch);
  }
  return keys;
}

}  // namespace

const char* SpriteFamilyName(SpriteFamily f) {
  static const char* const names[kFamilyCount] = {"fx_burst", "fx_smoke_alpha", "fx_smoke_blend", "fx_lamp"};
  return names[f];
}

SpriteFamily FamilyOfMode(int32_t mode) {
  switch (mode) {
    case 3: return kFamilySmokeBlend;
    case 4: return kFamilySmokeAlpha;
    case 5: return kFamilyLamp;
    default: return kFamilyBurst;
  }
}

// ---- SpritesRendererClass ----

SpritesRendererClass* SpritesRendererClass::Make(TBaseRenderUnit* parent, const std::string& family) {
  if (!UnderRoot(parent, "SpritesRendererClass")) return nullptr;
  auto* r = new SpritesRendererClass();
  r->TBaseRenderUnit::Init(parent);
  SetUpUnderRoot(r, parent);
  r->family_ = family;
  r->SetName("SpritesRenderer_" + family);
  r->quads_ = new QuadsRendererClass(kMaxClients, family);
  r->quads_->SetBlend(family == "fx_smoke_alpha" ? QuadBlend::Alpha : QuadBlend::Additive);
  r->quads_->CreateBuffers(d3dd);
  return r;
}

void SpritesRendererClass::Init(TBaseRenderUnit*) {
  ReportError("SpritesRendererClass.Init: use other constructor", "mhl");
}

void SpritesRendererClass::Free() {
  if (quads_) quads_->Free();
  quads_ = nullptr;
  TBaseRenderUnit::Free();
}

TBaseRenderUnit* SpritesRendererClass::CreateCopy(TBRUClass, TBaseRenderUnit*) {
  ReportError("SpritesRendererClass.CreateCopy: forbidden", "mhl");
  return nullptr;
}

void SpritesRendererClass::RenderEnd() {
  ClearClients();
  TBaseRenderUnit::RenderEnd();
}

int32_t SpritesRendererClass::AddClient(ISpriteRender* client) {
  if (!client) {
    ReportError("SpritesRendererClass.AddClient: _client = nil", "mhl");
    return -1;
  }
  // A full list keeps its last slot for the newest client.
  if (count_ > kMaxClients) count_ = kMaxClients;
  clients_[static_cast<size_t>(count_)] = client;
  return count_++;
}

void SpritesRendererClass::ClearClients() {
  std::fill(clients_.begin(), clients_.begin() + count_, nullptr);
  count_ = 0;
}

void SpritesRendererClass::Draw() {
  if (count_ == 0 || !quads_ || !d3dd) return;
  auto* first = clients_.data();
  auto* last = first + count_;
  // Stable, so clients of one texture keep their order and frames repeat.
  // The clients of a run mostly share one texture: then there is nothing to sort.
  auto byTexture = [](ISpriteRender* a, ISpriteRender* b) {
    return std::less<ITextureNode*>()(a->GetTexture(), b->GetTexture());
  };
  if (!std::is_sorted(first, last, byTexture)) std::stable_sort(first, last, byTexture);
  D3DXMATRIX identity;
  for (auto* run = first; run != last;) {
    ITextureNode* tex = (*run)->GetTexture();
    quads_->SetTexture(tex);
    quads_->BeginFrame();
    auto* p = run;
    while (p != last && (*p)->GetTexture() == tex) ++p;
    // The run's quads under one lock; those beyond the batch are dropped.
    uint32_t room = static_cast<uint32_t>(p - run);
    if (QuadVertex* v = quads_->OpenQuads(room)) {
      for (uint32_t i = 0; i < room; ++i)
        QuadsRendererClass::PlaceQuad(v + 4 * i, run[i]->GetColor(), run[i]->GetMatrix(), 2 * run[i]->GetSize());
      quads_->CloseQuads(room);
    }
    d3dd->SetTransform(D3DTS_WORLD, &identity);
    quads_->Render();
    run = p;
  }
}

// ---- SpritesRendererDRClass ----

SpritesRendererDRClass* SpritesRendererDRClass::Make(TBaseRenderUnit* parent, RenderOpsClass* ops) {
  if (!UnderRoot(parent, "SpritesRendererDRClass")) return nullptr;
  auto* r = new SpritesRendererDRClass();
  r->TBaseRenderUnit::Init(parent);
  SetUpUnderRoot(r, parent);
  r->SetName("SpritesRendererDR");
  r->ops_ = ops;
  return r;
}

void SpritesRendererDRClass::Init(TBaseRenderUnit*) {
  ReportError("SpritesRendererDRClass.Init: use other constructor", "mhl");
}

TBaseRenderUnit* SpritesRendererDRClass::CreateCopy(TBRUClass, TBaseRenderUnit*) {
  ReportError("SpritesRendererDRClass.CreateCopy: forbidden", "mhl");
  return nullptr;
}

void SpritesRendererDRClass::RenderEnd() {
  ClearClients();
  TBaseRenderUnit::RenderEnd();
}

int32_t SpritesRendererDRClass::AddClient(ISpriteRender* client) {
  if (!client) {
    ReportError("SpritesRendererDRClass.AddClient: _client = nil", "mhl");
    return -1;
  }
  D3DXVECTOR3 eye(0, 0, 0), dir(1, 0, 0);
  if (IRenderCamera* cam = GetCamera()) {
    cam->GetPosition(eye);
    cam->GetDirection(dir);
  }
  // The distance from the eye along the view direction.
  const D3DXVECTOR3 p = client->GetPosition();
  const D3DXVECTOR3 rel(p.x - eye.x, p.y - eye.y, p.z - eye.z);
  const float dd = dir.x * dir.x + dir.y * dir.y + dir.z * dir.z;
  const float t = dd > 0 ? (rel.x * dir.x + rel.y * dir.y + rel.z * dir.z) / dd : 0.0f;
  const float distance = std::abs(t) * std::sqrt(dd);
  client->SetDistance(distance);
  if (count_ > kMaxClients) count_ = kMaxClients;
  const auto slot = static_cast<size_t>(count_);
  (*clients_)[slot] = client;
  (*families_)[slot] = static_cast<uint8_t>(FamilyOfMode(client->GetRenderMode()));
  (*keys_)[slot] = uint64_t(~DepthBits(distance)) << 32 | slot;
  return count_++;
}

void SpritesRendererDRClass::ClearClients() {
  std::fill(clients_->begin(), clients_->begin() + count_, nullptr);
  count_ = 0;
}

void SpritesRendererDRClass::Draw() {
  if (count_ == 0 || !ops_) return;
  // Back to front, equal depths in the order they came, so frames repeat:
  // the keys say both.
  uint64_t* first = SortByHighWord(keys_->data(), sorting_->data(), static_cast<size_t>(count_));
  uint64_t* last = first + count_;
  auto slotOf = [](uint64_t key) { return static_cast<size_t>(key & 0xFFFFFFFFu); };
  for (uint64_t* run = first; run != last;) {
    const uint8_t fam = (*families_)[slotOf(*run)];
    uint64_t* p = run;
    while (p != last && (*families_)[slotOf(*p)] == fam) ++p;
    // A renderer already gone drops its run.
    if (SpritesRendererClass* r = ops_->Renderer(static_cast<SpriteFamily>(fam))) {
      r->ClearClients();
      for (uint64_t* c = run; c != p; ++c) r->AddClient((*clients_)[slotOf(*c)]);
      r->Draw();
      r->ClearClients();
    }
    run = p;
  }
}

void SpritesRendererDRClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS && sender && ops_ && sender->GetSelf() == ops_) ops_ = nullptr;
  TBaseRenderUnit::Message(sender, code, param);
}

// ---- RenderOpsClass ----

SpritesRendererDRClass* RenderOpsClass::GetSpritesRendererDR() {
  if (dr_) return dr_;
  auto* root = dynamic_cast<TBaseRenderUnit*>(Carrier() ? Carrier()->GetSelf() : nullptr);
  // Made in this order; the smoke-alpha renderer is drawn after the others.
  const SpriteFamily order[] = {kFamilyBurst, kFamilySmokeBlend, kFamilyLamp, kFamilySmokeAlpha};
  for (SpriteFamily f : order) {
    renderers_[f] = SpritesRendererClass::Make(root, SpriteFamilyName(f));
    if (!renderers_[f]) return nullptr;
    AddMutualSubscriber(renderers_[f]);
  }
  renderers_[kFamilySmokeAlpha]->SetSortValue(RendererSortValue(3.1f));
  dr_ = SpritesRendererDRClass::Make(root, this);
  if (dr_) AddMutualSubscriber(dr_);
  return dr_;
}

HRESULT RenderOpsClass::QueryInterface(const TGUID& iid, void** out) {
  if (iid == IID_IRenderOps) {
    *out = static_cast<IRenderOps*>(this);
    return S_OK;
  }
  if (iid == IID_ICreateCopy) {
    *out = static_cast<ICreateCopy*>(this);
    return S_OK;
  }
  return ClamClass::QueryInterface(iid, out);
}

RenderOpsClass* RenderOpsClass::CreateCopy(IEngineObject* carrier) { return new RenderOpsClass(carrier); }

IBRUComponent* RenderOpsClass::CopyToCarrier(TBaseRenderUnit* carrier) { return CreateCopy(carrier); }

void RenderOpsClass::Free() {
  if (Carrier()) {
    ReportError("RenderOpsClass.Free: not tested yet", "mhl");
    return;
  }
  ClamClass::Free();
}

void RenderOpsClass::ClearAll() {
  for (SpritesRendererClass* r : renderers_)
    if (r) r->ClearClients();
  if (dr_) dr_->ClearClients();
}

void RenderOpsClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  // A renderer that goes away is dropped; the others stay usable.
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS && sender) {
    TEngineObject* self = sender->GetSelf();
    for (SpritesRendererClass*& r : renderers_)
      if (r && static_cast<TEngineObject*>(r) == self) r = nullptr;
    if (dr_ && static_cast<TEngineObject*>(dr_) == self) {
      dr_->DropOps();
      dr_ = nullptr;
    }
  }
  ClamClass::Message(sender, code, param);
}
