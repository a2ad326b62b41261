/*
 * Cuts Direct3D 9 vertex and index buffers into chunks and hands them out on request. GetVB and
 * GetIB walk the managers, one per D3D buffer, for a suitable free chunk, and otherwise add a
 * manager. A manager keeps its chunks in a list in buffer order, and files the free ones that hold
 * elements by size class as well, with a bit per class for quick search. Chunks lock their own
 * range through the manager's buffer. Vertex chunks merge with free neighbours when given back;
 * index chunks are only marked free. Strides come from the FVF or index format, worked out by the
 * helpers at the top.
 */
#include "render/RE_Buffers.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "core/Errors.h"
#include "core/logFile.h"
#include "render/RE_D3D.h"

// ---- Vertex constructors ----

void MakeVertexXyzDiffuseTex2(const D3DVECTOR& p, D3DCOLOR diffuse, TVertexXyzDiffuseTex2& out, float tu1, float tv1,
                              float tu2, float tv2) {
  // The values go in by position, so this line depends on the order in which the struct takes
  // them.
  out = {p.x, p.y, p.z, diffuse, tu1, tv1, tu2, tv2};
}

void MakeVertexXyzDiffuseTex1(TVertexXyzDiffuseTex1& out, const D3DVECTOR& p, D3DCOLOR diffuse, float tu, float tv) {
  out = {p.x, p.y, p.z, diffuse, tu, tv};
}

void MakeVertexXyzDiffuse(TVertexXyzDiffuse& out, const D3DVECTOR& p, D3DCOLOR diffuse) {
  out = {p.x, p.y, p.z, diffuse};
}

void MakeVertexXyzrhwDiffuseSpecularTex1(TVertexXyzrhwDiffuseSpecularTex1& out, D3DCOLOR diffuse, D3DCOLOR, float x,
                                         float y, float z, float rhw, float tu, float tv) {
  out.x = x;
  out.y = y;
  out.z = z;
  out.rhw = rhw;
  out.diffuse = diffuse;
  out.tu = tu;
  out.tv = tv;
}

// ---- FVF helpers ----

int FVFTexCoordSize(DWORD fvf, int set) {
  // The FVF stores two bits per texture set from bit 16 on, and the codes are not in order of
  // size: 0 means two floats, so a set with no size given gets the usual u and v. With code 1 in
  // bits 18 and 19, set 1 has three floats.
  static constexpr int kFloats[4] = {2, 3, 4, 1};
  return kFloats[(fvf >> (16 + 2 * set)) & 3];
}

namespace {
int TexSetCount(DWORD fvf) { return int((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT); }
}  // namespace

// Adds up the bytes of the parts the FVF names. XYZ, diffuse and one default texture set give 12 +
// 4 + 8 = 24. The result becomes the stride that sizes buffers and places locks, so it has to
// agree with the vertex structs.
UINT FVFGetVertexSize(DWORD fvf) {
  UINT size = 0;
  DWORD pos = fvf & D3DFVF_POSITION_MASK;
  // XYZB1 to XYZB5 are the even values 6 to 14 and XYZRHW is 4, so half the distance is the number
  // of blend floats: XYZB3 is 10, which gives (10 - 4) / 2 = 3 and a size of 24. An unknown
  // position adds nothing.
  if (pos == D3DFVF_XYZ) size = 12;
  else if (pos == D3DFVF_XYZRHW || pos == D3DFVF_XYZW) size = 16;
  else if (pos >= D3DFVF_XYZB1 && pos <= D3DFVF_XYZB5) size = 12 + 4 * ((pos - D3DFVF_XYZRHW) / 2);
  if (fvf & D3DFVF_NORMAL) size += 12;
  if (fvf & D3DFVF_PSIZE) size += 4;
  if (fvf & D3DFVF_DIFFUSE) size += 4;
  if (fvf & D3DFVF_SPECULAR) size += 4;
  // The count field has four bits and can say up to 15, while the size codes exist for eight sets
  // only.
  int sets = std::min(TexSetCount(fvf), 8);
  for (int i = 0; i < sets; ++i) size += 4 * UINT(FVFTexCoordSize(fvf, i));
  return size;
}

// Makes text for the dumps. Every part ends in a separator, so the result has a trailing one too.
std::string FVFToText(DWORD fvf) {
  std::string s;
  DWORD pos = fvf & D3DFVF_POSITION_MASK;
  if (pos == D3DFVF_XYZ) s += "D3DFVF_XYZ | ";
  else if (pos == D3DFVF_XYZRHW) s += "D3DFVF_XYZRHW | ";
  else if (pos == D3DFVF_XYZW) s += "D3DFVF_XYZW | ";
  else if (pos >= D3DFVF_XYZB1 && pos <= D3DFVF_XYZB5)
    s += "D3DFVF_XYZB" + std::to_string((pos - D3DFVF_XYZRHW) / 2) + " | ";
  if (fvf & D3DFVF_NORMAL) s += "D3DFVF_NORMAL | ";
  if (fvf & D3DFVF_DIFFUSE) s += "D3DFVF_DIFFUSE | ";
  if (fvf & D3DFVF_SPECULAR) s += "D3DFVF_SPECULAR | ";
  if (fvf & D3DFVF_PSIZE) s += "D3DFVF_PSIZE | ";
  int sets = TexSetCount(fvf);
  // Only the size of the last texture set is written, in floats; earlier sets may differ from it.
  if (sets == 0)
    s += "D3DFVF_TEX0 | ";
  else
    s += "D3DFVF_TEX" + std::to_string(sets) + " | TEXCOORDSIZE(" +
         std::to_string(FVFTexCoordSize(fvf, std::min(sets, 8) - 1)) + ") | ";
  return s;
}

std::string PoolToText(uint32_t pool) {
  // The order follows the D3DPOOL values 0 to 3, which index the table directly.
  static const char* kNames[4] = {"D3DPOOL_DEFAULT", "D3DPOOL_MANAGED", "D3DPOOL_SYSTEMMEM", "D3DPOOL_SCRATCH"};
  return pool < 4 ? kNames[pool] : "UNKNOWN";
}

// ---- Parameter sets ----

void BMParamClass::SetPool(uint32_t pool) {
  Set(BM_USEPOOL);
  Pool_ = pool;
}

void BMParamClass::SetUsage(DWORD usage) {
  Set(BM_USEUSAGE);
  Usage_ = usage;
}

// Sets the stride along with the FVF, so the two can't drift apart. SetFormat writes the same
// stride field, so on an object given both the later call decides.
void BMParamClass::SetFVF(DWORD fvf) {
  Set(BM_USEFVF);
  FVF_ = fvf;
  Stride_ = FVFGetVertexSize(fvf);
}

void BMParamClass::SetFormat(uint32_t format) {
  Set(BM_USEFORMAT);
  Format_ = format;
  // An index format fixes the stride by itself. Any other format is reported and leaves the stride
  // as it was.
  if (format == D3DFMT_INDEX16)
    Stride_ = 2;
  else if (format == D3DFMT_INDEX32)
    Stride_ = 4;
  else
    ReportError("BMParamClass.SetFormat: UNKNOWN FORMAT", "mhl");
}

uint32_t BMParamClass::GetPool() {
  if (!_Is(BM_USEPOOL)) ReportError("BMParamClass.GetPool: not _Is(BM_USEPOOL)", "mhl");
  return Pool_;
}

DWORD BMParamClass::GetUsage() {
  if (!_Is(BM_USEUSAGE)) ReportError("BMParamClass.GetFormat: not _Is(BM_USEUSAGE)", "mhl");
  return Usage_;
}

DWORD BMParamClass::GetFVF() {
  if (!_Is(BM_USEFVF)) ReportError("BMParamClass.GetFVF: not _Is(BM_USEFVF)", "mhl");
  return FVF_;
}

uint32_t BMParamClass::GetFormat() {
  if (!_Is(BM_USEFORMAT)) ReportError("BMParamClass.GetFormat: not _Is(BM_USEFORMAT)", "mhl");
  return Format_;
}

UINT BMParamClass::GetStride() {
  if (!_Is(BM_USEFVF | BM_USEFORMAT))
    ReportError("BMParamClass.GetStride: not _Is(BM_USEFVF): you must set fvf first", "mhl");
  return Stride_;
}

// ---- Chunks ----

namespace {

// The names a chunk class uses in its lock reports.
struct LockTexts {
  const char* cls;
  const char* from;
  const char* count;
};
constexpr LockTexts kVertexLock{"VertexBufferClass", "_vertFrom", "_vertCount"};
constexpr LockTexts kIndexLock{"IndexBufferClass", "_From", "_Count"};

// Locks `count` elements from `from` on inside a chunk of the buffer. The
// range is checked against the buffer and against the chunk itself, so that
// a chunk never hands out its neighbour's memory.
template <class Buffer, class Desc>
HRESULT LockChunk(Buffer* buffer, UINT stride, const TBufferChunk& chunk, UINT from, UINT count, DWORD flags,
                  void*& data, const LockTexts& t) {
  // Cleared first, so that a caller sees null after each early return below.
  data = nullptr;
  if (!buffer) return D3DERR_INVALIDCALL;
  // A count of 0 asks for the rest of the chunk: with 50 elements and from = 10 it becomes 40. A
  // start at or past the end leaves it 0, which is refused further down.
  if (count == 0) count = from < chunk.vertCount ? chunk.vertCount - from : 0;
  Desc desc{};
  buffer->GetDesc(&desc);
  // Computed in 64 bits so that a huge from or count can't wrap round and pass the checks. A
  // stride of 24, StartIndex 100, from 10 and count 40 need 24 * 150 = 3600 bytes.
  const uint64_t needed = uint64_t(stride) * (uint64_t(chunk.StartIndex) + from + count);
  if (needed > desc.Size) {
    ReportError(std::string(t.cls) + ".Lock crash: desc.Size(" + std::to_string(desc.Size) +
                    ")<=(size * (StartIndex+" + t.from + "+" + t.count + "))(" + std::to_string(needed) + ")",
                "mhl");
    return D3DERR_INVALIDCALL;
  }
  if (uint64_t(from) + count > chunk.vertCount) {
    ReportError(std::string(t.cls) + ".Lock crash: vertCount(" + std::to_string(chunk.vertCount) + ")<(" + t.from +
                    "+" + t.count + ")(" + std::to_string(uint64_t(from) + count) + ")",
                "mhl");
    return D3DERR_INVALIDCALL;
  }
  if (count == 0) return D3DERR_INVALIDCALL;  // nothing to lock: a size of 0 would mean the whole buffer
  // D3D wants bytes from the start of the whole buffer, so the chunk's own start is added here.
  // Callers count from the chunk's first element, and data points at element `from`.
  return buffer->Lock(stride * (chunk.StartIndex + from), stride * count, &data, flags);
}

// Copies the whole contents of one chunk into another of the same size.
template <class Chunk>
void CopyChunk(Chunk& from, Chunk& to) {
  // An empty chunk has nothing to copy, and its lock would be refused.
  if (from.vertCount == 0) return;
  void* src = nullptr;
  void* dst = nullptr;
  // Both chunks may lie in the same D3D buffer, in which case the two locks nest. Each lock that
  // succeeded is therefore matched by its own Unlock, even when the other one failed and nothing
  // is copied.
  bool srcLocked = SUCCEEDED(from.Lock(src, 0, from.vertCount, 0));
  bool dstLocked = SUCCEEDED(to.Lock(dst, 0, to.vertCount, 0));
  if (srcLocked && dstLocked) std::memcpy(dst, src, size_t(from.GetStride()) * from.vertCount);
  if (dstLocked) to.Unlock();
  if (srcLocked) from.Unlock();
}

}  // namespace

// Answers for the one interface added at this level and passes other ids, or a null out, to the
// base. The cast matters: with several bases, the interface pointer need not equal `this`.
HRESULT TBufferChunk::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IClone) {
    *out = static_cast<IClone*>(this);
    return S_OK;
  }
  return TEngineObject::QueryInterface(iid, out);
}

HRESULT VertexBufferClass::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IVertexBuffer) {
    *out = static_cast<IVertexBuffer*>(this);
    return S_OK;
  }
  return TBufferChunk::QueryInterface(iid, out);
}

void VertexBufferClass::GetD3DBuffer(IDirect3DVertexBuffer9*& buffer) { buffer = Manager->Buffer; }
DWORD VertexBufferClass::GetFVF() { return Manager->GetFVF(); }
UINT VertexBufferClass::GetStride() { return Manager->GetStride(); }

HRESULT VertexBufferClass::Lock(void*& data, UINT vertFrom, UINT count, DWORD flags) {
  return LockChunk<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>(Manager->Buffer, GetStride(), *this, vertFrom, count,
                                                                 flags, data, kVertexLock);
}

void VertexBufferClass::Unlock() { CheckHR(Manager->Buffer->Unlock(), "VertexBufferClass.Unlock", "mhl"); }

// Defragment may absorb the neighbours into this chunk, but this object itself stays in the list.
// Its start and count can differ afterwards, so they no longer describe the range that was given
// back.
void VertexBufferClass::FreeChunk() {
  IsFree = true;
  Manager->Defragment(this);
}

// Asks the owner for a chunk of the same count, FVF, pool and usage, then copies the contents. The
// downcast holds because GetVB hands out nothing but VertexBufferClass objects.
IClone* VertexBufferClass::CreateCopy() {
  IVertexBuffer* vb = nullptr;
  Manager->Owner->GetVB(vertCount, Manager->GetFVF(), Manager->GetPool(), Manager->GetUsage(), nullptr, vb);
  auto* to = static_cast<VertexBufferClass*>(vb);
  CopyChunk<VertexBufferClass>(*this, *to);
  return to;
}

HRESULT IndexBufferClass::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == IID_IIndexBuffer) {
    *out = static_cast<IIndexBuffer*>(this);
    return S_OK;
  }
  return TBufferChunk::QueryInterface(iid, out);
}

void IndexBufferClass::GetD3DBuffer(IDirect3DIndexBuffer9*& buffer) { buffer = Manager->Buffer; }
UINT IndexBufferClass::GetStride() { return Manager->GetStride(); }

HRESULT IndexBufferClass::Lock(void*& data, UINT from, UINT count, DWORD flags) {
  return LockChunk<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>(Manager->Buffer, GetStride(), *this, from, count, flags,
                                                               data, kIndexLock);
}

// Keeps the chunk's bounds: without a merge, the space serves later requests of up to this chunk's
// own count.
void IndexBufferClass::MarkFree() { Manager->MarkFree(this); }

void IndexBufferClass::Unlock() { CheckHR(Manager->Buffer->Unlock(), "IndexBufferClass.Unlock", "mhl"); }

// The pointer comes from Lock and i counts from the locked start, not from the start of the
// buffer. The manager's format decides the width of the elements.
UINT IndexBufferClass::GetIndex(const void* data, UINT i) {
  if (Manager->GetFormat() == D3DFMT_INDEX16) return static_cast<const uint16_t*>(data)[i];
  return static_cast<const uint32_t*>(data)[i];
}

void IndexBufferClass::SetIndex(void* data, UINT i, UINT value) {
  if (Manager->GetFormat() == D3DFMT_INDEX16) {
    // The cast keeps the low 16 bits, so 70000 is stored as 4464 before the report below.
    static_cast<uint16_t*>(data)[i] = uint16_t(value);
    if (value > 0xFFFF)
      ReportError("IndexBufferClass.SetIndex: _value > $FFFF (GetFORMAT = D3DFMT_INDEX16)", "mhl");
  } else {
    static_cast<uint32_t*>(data)[i] = value;
  }
}

void IndexBufferClass::UpdateMinMax() {
  // Starting values that any smaller index replaces. They stay when the chunk is empty or can't be
  // locked, so a minimum above the maximum means that no index was read.
  MinIndex = 0x0FFFFFFF;
  MaxIndex = 0;
  void* data = nullptr;
  if (vertCount == 0 || FAILED(Lock(data, 0, vertCount, D3DLOCK_READONLY))) return;
  for (UINT i = 0; i < vertCount; ++i) {
    UINT v = GetIndex(data, i);
    MinIndex = std::min(MinIndex, v);
    MaxIndex = std::max(MaxIndex, v);
  }
  Unlock();
}

IClone* IndexBufferClass::CreateCopy() {
  IIndexBuffer* ib = nullptr;
  Manager->Owner->GetIB(vertCount, Manager->GetFormat(), Manager->GetPool(), ib);
  auto* to = static_cast<IndexBufferClass*>(ib);
  CopyChunk<IndexBufferClass>(*this, *to);
  // The contents are the same, so the range is taken over without locking and scanning the copy.
  to->MinIndex = MinIndex;
  to->MaxIndex = MaxIndex;
  return to;
}

// ---- Chunk managers ----

template <class Chunk>
TChunkManager<Chunk>::~TChunkManager() {
  // The list owns the chunk objects, used ones included. A derived manager's destructor has
  // already released the D3D buffer by now, so a chunk must not be locked once its manager goes.
  for (Chunk* c : Chunks) c->Free();
}

// Covers the whole buffer with one chunk, from which later ones are split. The cast gives the
// chunk its concrete manager, whose Buffer it needs for locking. A new chunk has to start out
// free, or Index would pass over it.
template <class Chunk>
void TChunkManager<Chunk>::StartList() {
  auto* chunk = new Chunk(static_cast<typename std::remove_pointer_t<decltype(Chunk::Manager)>*>(this));
  chunk->StartIndex = 0;
  chunk->vertCount = Count;
  Chunks.push_back(chunk);
  Index(chunk);
}

// Small counts have a class each; above them every power of two is cut into four classes by the
// two bits below the top one. For n = 100, k is 6 and (100 >> 4) & 3 is 2, so it shares class
// kExactClasses + 2 with the counts 96 to 111.
template <class Chunk>
int TChunkManager<Chunk>::ClassOf(UINT n) {
  if (n < UINT(kExactClasses)) return int(n);
  const int k = std::bit_width(n) - 1;  // 6..31
  return kExactClasses + 4 * (k - 6) + int((n >> (k - 2)) & 3);
}

// Files a free chunk under its size class and marks the class as used. The class follows from
// vertCount, so a chunk must be taken out with Unindex before its start or count changes;
// otherwise it could not be found again.
template <class Chunk>
void TChunkManager<Chunk>::Index(Chunk* chunk) {
  // A chunk of no elements serves only a request of none, which looks at the list itself.
  if (!chunk->IsFree || chunk->vertCount == 0) return;
  const int c = ClassOf(chunk->vertCount);
  free_[size_t(c)].insert(chunk);
  used_[c / 64] |= uint64_t(1) << (c % 64);
  // This buffer has room again, so the search must not start behind it. Without this step its free
  // space would stay hidden from GetVB and GetIB.
  if (RoomFrom && *RoomFrom > Place) *RoomFrom = Place;
}

template <class Chunk>
bool TChunkManager<Chunk>::HasRoom() const {
  for (uint64_t word : used_)
    if (word) return true;
  return false;
}

// Also true for a manager with no chunks at all, such as one whose Init found no device.
template <class Chunk>
bool TChunkManager<Chunk>::Idle() const {
  return std::all_of(Chunks.begin(), Chunks.end(), [](const Chunk* c) { return c->IsFree; });
}

template <class Chunk>
void TChunkManager<Chunk>::Unindex(Chunk* chunk) {
  if (chunk->vertCount == 0) return;
  const int c = ClassOf(chunk->vertCount);
  auto& bucket = free_[size_t(c)];
  // Free chunks of one or more elements never share a start: the one found is this one or none.
  auto it = bucket.find(chunk);
  if (it == bucket.end() || *it != chunk) return;
  bucket.erase(it);
  // The bit goes with the last chunk of its class, because FindFreeChunk takes the first element
  // of each marked class without checking for an empty one.
  if (bucket.empty()) used_[c / 64] &= ~(uint64_t(1) << (c % 64));
}

template <class Chunk>
int TChunkManager<Chunk>::IndexOf(const Chunk* chunk) const {
  // The list is in buffer order: only chunks of no elements share a start with the next one.
  auto it = std::lower_bound(Chunks.begin(), Chunks.end(), chunk->StartIndex,
                             [](const Chunk* c, UINT start) { return c->StartIndex < start; });
  for (; it != Chunks.end() && (*it)->StartIndex == chunk->StartIndex; ++it)
    if (*it == chunk) return int(it - Chunks.begin());
  return -1;
}

template <class Chunk>
Chunk* TChunkManager<Chunk>::FindFreeChunk(UINT n) {
  if (n == 0) {
    // Empty chunks aren't in the size classes, so a request for none takes the first free chunk in
    // the list, whatever its count.
    for (Chunk* c : Chunks)
      if (c->IsFree) return c;
    return nullptr;
  }
  // In the class of n (when it holds other counts too) the first in buffer
  // order that is large enough; in each class above it, every chunk is, so
  // its first. The first fit is the one of these that starts first.
  const int first = ClassOf(n);
  Chunk* best = nullptr;
  if (first >= kExactClasses)
    for (Chunk* c : free_[size_t(first)])
      if (c->vertCount >= n) {
        best = c;
        break;
      }
  // An exact class holds only counts of n, so it can be searched like the higher ones. A shared
  // class was scanned above and is skipped here: for n = 100 a chunk of 97 has the same class but
  // is too small.
  const int from = first >= kExactClasses ? first + 1 : first;
  for (int word = from / 64; word < int(std::size(used_)); ++word) {
    uint64_t bits = used_[word];
    // Drops the classes below `from` in the first word only; later words count in full. The loop
    // then clears the lowest set bit on each round.
    if (word == from / 64) bits &= ~uint64_t(0) << (from % 64);
    for (; bits; bits &= bits - 1) {
      Chunk* c = *free_[size_t(word * 64 + std::countr_zero(bits))].begin();
      if (!best || c->StartIndex < best->StartIndex) best = c;
    }
  }
  return best;
}

// Cuts a free chunk in two: the first n elements stay in this object, the rest go to a new one.
// Splitting 300 off a chunk of 2000 at 0 leaves 300 at 0 and 1700 at 300. An exact fit still adds
// a rest, with a count of 0.
template <class Chunk>
void TChunkManager<Chunk>::SplitChunk(Chunk* chunk, UINT n) {
  const std::string where = std::string(ManagerName()) + ".SplitChunk: ";
  int i = IndexOf(chunk);
  if (i < 0) return ReportError(where + "no such chunk in list", "mhl");
  if (!chunk->IsFree) return ReportError(where + "not chunk.IsFree", "mhl");
  if (chunk->vertCount < n) return ReportError(where + "not enought vertCount", "mhl");
  auto* rest = new Chunk(chunk->Manager);
  rest->StartIndex = chunk->StartIndex + n;
  rest->vertCount = chunk->vertCount - n;
  // Taken out under the old count and filed again under the new one, since the count picks the
  // class.
  Unindex(chunk);
  chunk->vertCount = n;
  Index(chunk);
  // Directly behind its first part, which keeps the list in buffer order for the binary search in
  // IndexOf and for the neighbour tests in Defragment.
  Chunks.insert(Chunks.begin() + i + 1, rest);
  Index(rest);
}

template <class Chunk>
bool TChunkManager<Chunk>::AllocChunk(UINT n, Chunk*& chunk) {
  chunk = FindFreeChunk(n);
  if (!chunk) return false;
  SplitChunk(chunk, n);
  // SplitChunk filed the front part as free again, so it has to come out before it is handed over,
  // or a second request could get the same range.
  Unindex(chunk);
  chunk->IsFree = false;
  return true;
}

template <class Chunk>
void TChunkManager<Chunk>::MarkFree(Chunk* chunk) {
  // A second call does nothing, so a chunk is not filed twice.
  if (chunk->IsFree) return;
  chunk->IsFree = true;
  Index(chunk);
}

// Callers must Unindex the chunk first, because its size class would otherwise keep a pointer to a
// freed object.
template <class Chunk>
void TChunkManager<Chunk>::EraseAt(int i) {
  Chunk* c = Chunks[size_t(i)];
  Chunks.erase(Chunks.begin() + i);
  c->Free();
}

// The member bodies are in a source file, so each chunk type that uses the template needs its own
// instantiation here.
template class TChunkManager<VertexBufferClass>;
template class TChunkManager<IndexBufferClass>;

BufferChunkManagerClass::~BufferChunkManagerClass() { SafeRelease(Buffer); }

void BufferChunkManagerClass::Init(DWORD fvf, UINT count, uint32_t pool, DWORD usage, BuffersManagerClass* owner) {
  // The FVF must be set before the buffer is created, because GetStride takes its size from it.
  SetFVF(fvf);
  SetPool(pool);
  SetUsage(usage);
  Owner = owner;
  Count = count;
  // Without a device there is no starting chunk, so the AllocChunk that follows in GetVB fails and
  // is reported.
  if (!d3dd) return ReportError("BufferChunkManagerClass.Init: d3dd = nil", "mhl");
  HRESULT hr = d3dd->CreateVertexBuffer(GetStride() * count, usage, fvf, D3DPOOL(pool), &Buffer, nullptr);
  if (FAILED(hr)) {
    if (hr == D3DERR_OUTOFVIDEOMEMORY && owner) owner->Dump();
    CheckHR(hr, "BufferChunkManagerClass.Init: d3dd.CreateVertexBuffer()", "mhl");
  }
  StartList();
}

// Merges a freed chunk with the free chunk on either side. With 300 free at 0, this one 100 at 300
// and 1600 free at 400, it ends up as 2000 at 0. The given object survives and the neighbours are
// dropped, so the caller's pointer stays valid.
void BufferChunkManagerClass::Defragment(VertexBufferClass* chunk) {
  int i = IndexOf(chunk);
  if (i < 0) return ReportError("BufferChunkManagerClass.Defragment: no such chunk: engine VB crash", "mhl");
  Unindex(chunk);  // when it was free already
  if (i > 0 && Chunks[i - 1]->IsFree) {
    VertexBufferClass* prev = Chunks[i - 1];
    Unindex(prev);
    chunk->StartIndex = prev->StartIndex;
    chunk->vertCount += prev->vertCount;
    EraseAt(i - 1);
    // The list moved up by one place when the previous chunk left it.
    --i;
  }
  if (i + 1 < int(Chunks.size()) && Chunks[i + 1]->IsFree) {
    VertexBufferClass* next = Chunks[i + 1];
    Unindex(next);
    chunk->vertCount += next->vertCount;
    EraseAt(i + 1);
  }
  // Filed only now, when start and count are final.
  Index(chunk);
}

// Chunks are written in buffer order, so each start plus count should equal the next start.
std::string BufferChunkManagerClass::Dump() const {
  std::string s = "[BCM begin dump] pool: " + PoolToText(Pool_);
  for (size_t i = 0; i < Chunks.size(); ++i)
    s += "\rchunk: index: " + std::to_string(i) + ", fvf: " + FVFToText(FVF_) + ", " +
         (Chunks[i]->IsFree ? "free" : "used") + ", start: " + std::to_string(Chunks[i]->StartIndex) +
         ", count: " + std::to_string(Chunks[i]->vertCount);
  return s + "\r[BCM end dump]";
}

IndexBufferChunkManagerClass::~IndexBufferChunkManagerClass() { SafeRelease(Buffer); }

void IndexBufferChunkManagerClass::Init(uint32_t format, UINT count, uint32_t pool, BuffersManagerClass* owner) {
  SetPool(pool);
  SetFormat(format);
  Owner = owner;
  Count = count;
  if (!d3dd) return ReportError("IndexBufferChunkManagerClass.Init: d3dd = nil", "mhl");
  CheckHR(d3dd->CreateIndexBuffer(GetStride() * count, 0, D3DFORMAT(format), D3DPOOL(pool), &Buffer, nullptr),
          "IndexBufferChunkManagerClass.Init: d3dd.CreateIndexBuffer()", "mhl");
  StartList();
}

std::string IndexBufferChunkManagerClass::Dump() const {
  std::string s = std::string("[BCM IB begin dump]") + (Format_ == D3DFMT_INDEX16 ? ", fmt16" : ", fmt32");
  for (size_t i = 0; i < Chunks.size(); ++i)
    s += "\rchunk: index: " + std::to_string(i) + ", start: " + std::to_string(Chunks[i]->StartIndex) +
         ", count: " + std::to_string(Chunks[i]->vertCount) + (Chunks[i]->IsFree ? ", status: free" : ", status: used");
  return s + "\r[BCM IB end dump]";
}

// ---- The buffer manager ----

BuffersManagerClass::~BuffersManagerClass() { ReleaseAll(); }

// Values set in params override the matching arguments. The search skips buffers of another FVF,
// pool or usage and takes the first with a large enough free chunk.
void BuffersManagerClass::GetVB(UINT count, DWORD fvf, uint32_t pool, DWORD usage, BMParamClass* params,
                                IVertexBuffer*& vb) {
  vb = nullptr;
  if (params) {
    if (params->_Is(BM_USEPOOL)) pool = params->GetPool();
    if (params->_Is(BM_USEFVF)) fvf = params->GetFVF();
    if (params->_Is(BM_USEUSAGE)) usage = params->GetUsage();
  }
  const bool dynamic = (usage & D3DUSAGE_DYNAMIC) != 0;
  VertexBufferClass* chunk = nullptr;
  // No buffer before vertexRoomFrom_ has a free chunk with elements. A request for none starts at
  // 0, since a full buffer may still hold an empty free chunk.
  for (size_t i = count ? vertexRoomFrom_ : 0; i < VertexManagers.size(); ++i) {
    BufferChunkManagerClass* m = VertexManagers[i];
    // The full buffers at the front are passed once, not by every request.
    if (count && i == vertexRoomFrom_ && !m->HasRoom()) {
      ++vertexRoomFrom_;
      continue;
    }
    if (m->GetFVF() != fvf || m->GetPool() != pool || m->GetUsage() != usage) continue;
    // A dynamic buffer serves one request at a time, which matters because a D3DLOCK_DISCARD drops
    // the contents of the whole buffer. An allocation always leaves at least two chunks, if only
    // an empty rest, and Defragment brings them back to one.
    if (dynamic && m->Chunks.size() != 1) continue;
    if (m->AllocChunk(count, chunk)) {
      vb = chunk;
      return;
    }
  }
  struct Kind {
    DWORD fvf, usage;
    uint32_t pool;
  } kind{fvf, usage, pool};
  auto sameKind = +[](BufferChunkManagerClass* m, const void* k) {
    const auto* want = static_cast<const Kind*>(k);
    return m->GetFVF() == want->fvf && m->GetPool() == want->pool && m->GetUsage() == want->usage;
  };
  // A dynamic request may take the place of an idle buffer that was too small: with 500 free and
  // 800 wanted, the old one is replaced and the list doesn't grow. Other requests append.
  auto* m = dynamic ? NewManager(VertexManagers, &vertexRoomFrom_, sameKind, &kind)
                    : NewManager<BufferChunkManagerClass>(VertexManagers, &vertexRoomFrom_, nullptr, nullptr);
  // Dynamic buffers get exactly the requested size; others get at least MinVertCount, so that the
  // rest can serve later requests.
  m->Init(fvf, dynamic ? count : std::max(count, MinVertCount), pool, usage, this);
  if (!m->AllocChunk(count, chunk)) ReportError("BuffersManagerClass.GetVB: vbchunkman.AllocChunk", "mhl");
  vb = chunk;
}

void BuffersManagerClass::GetIB(UINT count, uint32_t format, uint32_t pool, IIndexBuffer*& ib) {
  ib = nullptr;
  // Format 0 leaves the choice to the number of indices: 65534 gives 16 bits, 65535 gives 32. The
  // index values aren't looked at, so a caller with few but large indices has to name the 32-bit
  // format.
  if (format == 0) format = count < 0xFFFF ? D3DFMT_INDEX16 : D3DFMT_INDEX32;
  IndexBufferClass* chunk = nullptr;
  const bool own = pool == D3DPOOL_SYSTEMMEM;
  for (size_t i = count && !own ? indexRoomFrom_ : 0; i < IndexManagers.size(); ++i) {
    IndexBufferChunkManagerClass* m = IndexManagers[i];
    if (count && !own && i == indexRoomFrom_ && !m->HasRoom()) {
      ++indexRoomFrom_;
      continue;
    }
    if (m->GetFormat() != format) continue;
    // A system-memory buffer is of its chunk's size: it serves again a
    // request of that size once its chunk came back.
    if (own && (m->GetPool() != pool || m->Count != count || !m->Idle())) continue;
    if (m->AllocChunk(count, chunk)) {
      ib = chunk;
      return;
    }
  }
  struct Kind {
    uint32_t format, pool;
  } kind{format, pool};
  auto sameKind = +[](IndexBufferChunkManagerClass* m, const void* k) {
    const auto* want = static_cast<const Kind*>(k);
    return m->GetFormat() == want->format && m->GetPool() == want->pool;
  };
  auto* m = own ? NewManager(IndexManagers, &indexRoomFrom_, sameKind, &kind)
                : NewManager<IndexBufferChunkManagerClass>(IndexManagers, &indexRoomFrom_, nullptr, nullptr);
  m->Init(format, pool == D3DPOOL_SYSTEMMEM ? count : std::max(count, MinIndexCount), pool, this);
  if (!m->AllocChunk(count, chunk)) ReportError("BuffersManagerClass.GetIB: ibchunkman.AllocChunk", "mhl");
  ib = chunk;
}

// Adds a manager, or puts it in the place of an idle one when sameKind is given. RoomFrom and
// Place are set before the caller runs Init, because Init files the first chunk and Index uses
// both.
template <class Manager>
Manager* BuffersManagerClass::NewManager(std::vector<Manager*>& list, size_t* roomFrom,
                                         bool (*sameKind)(Manager*, const void*), const void* kind) {
  auto* m = new Manager();
  m->RoomFrom = roomFrom;
  for (size_t i = 0; sameKind && i < list.size(); ++i) {
    Manager* old = list[i];
    if (!old->Idle() || !sameKind(old, kind)) continue;
    if constexpr (std::is_same_v<Manager, IndexBufferChunkManagerClass>)
      if (static_cast<void*>(old->Buffer) == static_cast<void*>(lastIndices_)) lastIndices_ = nullptr;
    delete old;
    m->Place = i;
    list[i] = m;
    // The new buffer's room is indexed from its place on.
    if (*roomFrom > i) *roomFrom = i;
    return m;
  }
  m->Place = list.size();
  list.push_back(m);
  return m;
}

// Skips the device call when this buffer is already the current one. The memory holds only while
// index buffers are set through here; a direct call on the device would leave it out of date.
void BuffersManagerClass::SetIndices(IIndexBuffer* ib) {
  if (!ib || !d3dd) return;
  IDirect3DIndexBuffer9* buffer = nullptr;
  ib->GetD3DBuffer(buffer);
  if (buffer == lastIndices_) return;
  lastIndices_ = buffer;
  d3dd->SetIndices(buffer);
}

void BuffersManagerClass::Dump() {
  WriteLog("[BMC VB DUMP BEGIN]");
  for (BufferChunkManagerClass* m : VertexManagers) WriteLog(m->Dump());
  WriteLog("[BMC VB DUMP END]");
  WriteLog("[BMC IB DUMP BEGIN]");
  for (IndexBufferChunkManagerClass* m : IndexManagers) WriteLog(m->Dump());
  WriteLog("[BMC IB DUMP END]");
}

// Deletes the managers with their D3D buffers and chunks, so chunks handed out earlier must not be
// used again. The search positions and the remembered index buffer are reset with the lists they
// refer to.
void BuffersManagerClass::ReleaseAll() {
  for (BufferChunkManagerClass* m : VertexManagers) delete m;
  for (IndexBufferChunkManagerClass* m : IndexManagers) delete m;
  VertexManagers.clear();
  IndexManagers.clear();
  vertexRoomFrom_ = indexRoomFrom_ = 0;
  lastIndices_ = nullptr;
}

BuffersManagerClass& BuffersManager() {
  // Created on the first call and not deleted at exit, so the destructor doesn't run by itself;
  // ReleaseAll is the way to let go of the D3D buffers before the device goes.
  static auto* m = new BuffersManagerClass(2000, 1000);
  return *m;
}
