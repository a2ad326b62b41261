// Vertex and index buffer pools: a few large device buffers split into
// chunks, each of which a render object locks, fills and draws as if it were
// a buffer of its own. Also the buffer parameter set, the FVF helpers and the
// engine's vertex formats.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "platform/d3d9.h"
#include "render/RE_Clone.h"

// ---- Engine vertex formats ----

inline constexpr DWORD FVF_XYZ_DIFFUSE_TEX2 = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2;  // 0x242
inline constexpr DWORD FVF_XYZRHW_DIFFUSE_SPECULAR_TEX1 = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;  // 0x1C4
inline constexpr DWORD FVF_XYZRHW_DIFFUSE_TEX1 = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // 0x144
inline constexpr DWORD FVF_XYZ_DIFFUSE_TEX1 = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // 0x142
inline constexpr DWORD FVF_XYZ_NORMAL = D3DFVF_XYZ | D3DFVF_NORMAL;  // 0x12
inline constexpr DWORD FVF_XYZ_NORMAL_TEX1 = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;  // 0x112
inline constexpr DWORD FVF_XYZ_NORMAL_TEX2 = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2;  // 0x212
inline constexpr DWORD FVF_XYZ_PSIZE_DIFFUSE = D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_DIFFUSE;  // 0x62

#pragma pack(push, 1)
struct TVertexXyzDiffuseTex2 {
  float x, y, z;
  D3DCOLOR diffuse;
  float tu1, tv1, tu2, tv2;
};
struct TVertexXyzrhwDiffuseSpecularTex1 {
  float x, y, z, rhw;
  D3DCOLOR diffuse, specular;
  float tu, tv;
};
struct TVertexXyzrhwDiffuseTex1 {
  float x, y, z, rhw;
  D3DCOLOR diffuse;
  float tu, tv;
};
struct TVertexXyzDiffuseTex1 {
  float x, y, z;
  D3DCOLOR diffuse;
  float tu, tv;
};
struct TVertexXyzNormal {
  float x, y, z, nx, ny, nz;
};
struct TVertexXyzNormalTex1 {
  float x, y, z, nx, ny, nz, tu, tv;
};
struct TVertexXyzNormalTex2 {
  float x, y, z, nx, ny, nz, tu1, tv1, tu2, tv2;
};
struct TVertexXyzPsizeDiffuse {
  float x, y, z, size;
  D3DCOLOR diffuse;
};
struct TVertexXyzDiffuse {
  float x, y, z;
  D3DCOLOR diffuse;
};
#pragma pack(pop)

void MakeVertexXyzDiffuseTex2(const D3DVECTOR& position, D3DCOLOR diffuse, TVertexXyzDiffuseTex2& out, float tu1,
                              float tv1, float tu2, float tv2);
void MakeVertexXyzDiffuseTex1(TVertexXyzDiffuseTex1& out, const D3DVECTOR& position, D3DCOLOR diffuse, float tu,
                              float tv);
void MakeVertexXyzDiffuse(TVertexXyzDiffuse& out, const D3DVECTOR& position, D3DCOLOR diffuse);
// The specular word of the record is left as it is.
void MakeVertexXyzrhwDiffuseSpecularTex1(TVertexXyzrhwDiffuseSpecularTex1& out, D3DCOLOR diffuse, D3DCOLOR specular,
                                         float x, float y, float z, float rhw, float tu, float tv);

// ---- FVF helpers ----

UINT FVFGetVertexSize(DWORD fvf);
// Float count of texture set `set` of the code.
int FVFTexCoordSize(DWORD fvf, int set);
// The Direct3D names of the parts of the code, each followed by " | ".
std::string FVFToText(DWORD fvf);
std::string PoolToText(uint32_t pool);

// ---- Parameter sets ----

class FlagClass {
 public:
  bool _Is(uint64_t mask) const { return (flags_ & mask) != 0; }
  void Set(uint64_t mask) { flags_ |= mask; }

 private:
  uint64_t flags_ = 0;
};

enum : uint64_t { BM_USEPOOL = 1, BM_USEUSAGE = 2, BM_USEFVF = 4, BM_USEFORMAT = 8 };

class BMParamClass : public FlagClass {
 public:
  void SetPool(uint32_t pool);
  void SetUsage(DWORD usage);
  // Also sets the stride to the vertex size of the code.
  void SetFVF(DWORD fvf);
  // D3DFMT_INDEX16 or D3DFMT_INDEX32; also sets the stride.
  void SetFormat(uint32_t format);
  // Each getter reports (with "mhl") when its value was never set.
  uint32_t GetPool();
  DWORD GetUsage();
  DWORD GetFVF();
  uint32_t GetFormat();
  UINT GetStride();

 protected:
  DWORD FVF_ = 0;
  uint32_t Pool_ = 0;
  uint32_t Format_ = 0;
  DWORD Usage_ = 0;
  UINT Stride_ = 0;
};

// ---- Chunk interfaces ----

// {A3E1D2C4-5B6F-4A7E-8C9D-0E1F2A3B4C51}
constexpr TGUID IID_IVertexBuffer = {0xA3E1D2C4, 0x5B6F, 0x4A7E, {0x8C, 0x9D, 0x0E, 0x1F, 0x2A, 0x3B, 0x4C, 0x51}};
// {A3E1D2C4-5B6F-4A7E-8C9D-0E1F2A3B4C52}
constexpr TGUID IID_IIndexBuffer = {0xA3E1D2C4, 0x5B6F, 0x4A7E, {0x8C, 0x9D, 0x0E, 0x1F, 0x2A, 0x3B, 0x4C, 0x52}};

class IVertexBuffer : public virtual IEngineObject {
 public:
  // The device buffer the chunk lives in (not an extra reference).
  virtual void GetD3DBuffer(IDirect3DVertexBuffer9*& buffer) = 0;
  virtual DWORD GetFVF() = 0;
  virtual UINT GetStride() = 0;
  virtual UINT GetStartIndex() = 0;
  virtual UINT GetVertCount() = 0;
  // Locks vertCount vertices from vertFrom on, counted inside the chunk; a
  // count of 0 locks the rest of the chunk. A range outside the chunk is reported.
  virtual HRESULT Lock(void*& data, UINT vertFrom, UINT vertCount, DWORD flags) = 0;
  virtual void Unlock() = 0;
  // Gives the chunk back to its buffer; the reference must not be used afterwards.
  virtual void FreeChunk() = 0;

 protected:
  ~IVertexBuffer() = default;
};

class IIndexBuffer : public virtual IEngineObject {
 public:
  virtual void GetD3DBuffer(IDirect3DIndexBuffer9*& buffer) = 0;
  virtual UINT GetStride() = 0;
  virtual HRESULT Lock(void*& data, UINT from, UINT count, DWORD flags) = 0;
  virtual void Unlock() = 0;
  virtual void MarkFree() = 0;
  virtual void UpdateMinMax() = 0;
  virtual UINT GetMinIndex() = 0;
  virtual UINT GetMaxIndex() = 0;
  virtual UINT GetStartIndex() = 0;
  // Index i of a locked array of this chunk.
  virtual UINT GetIndex(const void* data, UINT i) = 0;
  virtual void SetIndex(void* data, UINT i, UINT value) = 0;

 protected:
  ~IIndexBuffer() = default;
};

// ---- Chunks and their managers ----

class BuffersManagerClass;
class BufferChunkManagerClass;
class IndexBufferChunkManagerClass;

// What vertex and index chunks share: a range of one device buffer.
class TBufferChunk : public TEngineObject, public IClone {
 public:
  bool IsFree = true;
  UINT StartIndex = 0;
  UINT vertCount = 0;

  HRESULT QueryInterface(const TGUID& iid, void** out) override;
};

class VertexBufferClass : public TBufferChunk, public IVertexBuffer {
 public:
  explicit VertexBufferClass(BufferChunkManagerClass* manager) : Manager(manager) {}
  const char* ClassName() const override { return "VertexBufferClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;

  void GetD3DBuffer(IDirect3DVertexBuffer9*& buffer) override;
  DWORD GetFVF() override;
  UINT GetStride() override;
  UINT GetStartIndex() override { return StartIndex; }
  UINT GetVertCount() override { return vertCount; }
  HRESULT Lock(void*& data, UINT vertFrom, UINT count, DWORD flags) override;
  void Unlock() override;
  void FreeChunk() override;
  IClone* CreateCopy() override;

  BufferChunkManagerClass* Manager;
};

class IndexBufferClass : public TBufferChunk, public IIndexBuffer {
 public:
  explicit IndexBufferClass(IndexBufferChunkManagerClass* manager) : Manager(manager) {}
  const char* ClassName() const override { return "IndexBufferClass"; }
  HRESULT QueryInterface(const TGUID& iid, void** out) override;

  void GetD3DBuffer(IDirect3DIndexBuffer9*& buffer) override;
  UINT GetStride() override;
  HRESULT Lock(void*& data, UINT from, UINT count, DWORD flags) override;
  void Unlock() override;
  void MarkFree() override;
  void UpdateMinMax() override;
  UINT GetMinIndex() override { return MinIndex; }
  UINT GetMaxIndex() override { return MaxIndex; }
  UINT GetStartIndex() override { return StartIndex; }
  UINT GetIndex(const void* data, UINT i) override;
  void SetIndex(void* data, UINT i, UINT value) override;
  IClone* CreateCopy() override;

  UINT MaxIndex = 0;
  UINT MinIndex = 0;
  IndexBufferChunkManagerClass* Manager;
};

// The chunk list of one device buffer: chunks in buffer order, covering it
// without gaps; first fit. Beside the list, the free chunks of at least one
// element are indexed by size class and, in each class, by start: a request
// looks at the classes that can hold it instead of at every chunk, and so
// costs the same in a buffer of five chunks as in one of five thousand.
template <class Chunk>
class TChunkManager : public BMParamClass {
 public:
  virtual ~TChunkManager();
  // First free chunk of at least n, split to n and handed out.
  bool AllocChunk(UINT n, Chunk*& chunk);
  // The first free chunk in buffer order with a count of at least n; null when none.
  Chunk* FindFreeChunk(UINT n);
  void SplitChunk(Chunk* chunk, UINT n);
  int IndexOf(const Chunk* chunk) const;
  // The chunk is free again (a given-back index chunk: nothing is merged).
  void MarkFree(Chunk* chunk);
  // Whether a free chunk of at least one element is left.
  bool HasRoom() const;
  // Whether no chunk is in use: the buffer may go, or serve another object whole.
  bool Idle() const;

  std::vector<Chunk*> Chunks;
  UINT Count = 0;
  BuffersManagerClass* Owner = nullptr;
  // The manager's place in its owner's list, and the owner's first place
  // that may have room, which a chunk freed here moves back to this place.
  size_t Place = 0;
  size_t* RoomFrom = nullptr;

 protected:
  virtual const char* ManagerName() const = 0;
  void StartList();
  // Takes a free chunk into the free index, or out of it; a chunk's start
  // and count change only while it is out.
  void Index(Chunk* chunk);
  void Unindex(Chunk* chunk);
  // Removes the chunk at list position i (already out of the index) and frees it.
  void EraseAt(int i);

 private:
  // Size classes: one per count below 64, then four per power of two.
  static constexpr int kExactClasses = 64, kClasses = kExactClasses + 4 * 26;
  static int ClassOf(UINT n);
  struct ByStart {
    bool operator()(const Chunk* a, const Chunk* b) const { return a->StartIndex < b->StartIndex; }
  };
  std::vector<std::set<Chunk*, ByStart>> free_ = std::vector<std::set<Chunk*, ByStart>>(kClasses);
  // Bit c of word c / 64: class c holds a free chunk.
  uint64_t used_[(kClasses + 63) / 64] = {};
};

class BufferChunkManagerClass : public TChunkManager<VertexBufferClass> {
 public:
  ~BufferChunkManagerClass() override;
  void Init(DWORD fvf, UINT count, uint32_t pool, DWORD usage, BuffersManagerClass* owner);
  // The given-back chunk, free, merged with its free neighbours.
  void Defragment(VertexBufferClass* chunk);
  std::string Dump() const;

  IDirect3DVertexBuffer9* Buffer = nullptr;

 protected:
  const char* ManagerName() const override { return "BufferChunkManagerClass"; }
};

class IndexBufferChunkManagerClass : public TChunkManager<IndexBufferClass> {
 public:
  ~IndexBufferChunkManagerClass() override;
  void Init(uint32_t format, UINT count, uint32_t pool, BuffersManagerClass* owner);
  std::string Dump() const;

  IDirect3DIndexBuffer9* Buffer = nullptr;

 protected:
  const char* ManagerName() const override { return "IndexBufferChunkManagerClass"; }
};

class BuffersManagerClass {
 public:
  BuffersManagerClass(UINT minVertices, UINT minIndices) : MinVertCount(minVertices), MinIndexCount(minIndices) {}
  ~BuffersManagerClass();
  BuffersManagerClass(const BuffersManagerClass&) = delete;
  BuffersManagerClass& operator=(const BuffersManagerClass&) = delete;

  // A chunk of count vertices; params (may be null) replaces the values it sets.
  void GetVB(UINT count, DWORD fvf, uint32_t pool, DWORD usage, BMParamClass* params, IVertexBuffer*& vb);
  // A chunk of count indices; format 0 picks 16-bit indices below 65535.
  void GetIB(UINT count, uint32_t format, uint32_t pool, IIndexBuffer*& ib);
  // Sets the index buffer of the chunk on the device unless it was the last one set.
  void SetIndices(IIndexBuffer* ib);
  // Writes every manager to the text log.
  void Dump();
  // Frees every buffer and chunk (the device is going away).
  void ReleaseAll();

  UINT MinVertCount;
  UINT MinIndexCount;
  std::vector<BufferChunkManagerClass*> VertexManagers;
  std::vector<IndexBufferChunkManagerClass*> IndexManagers;

 private:
  // A manager of its own size for one chunk (a dynamic vertex buffer, a
  // system-memory index buffer): one left idle by the kind's earlier chunk
  // is freed and the new one takes its place, so objects made and freed
  // again and again (a load's jets and bullets) keep the count of buffers.
  template <class Manager>
  Manager* NewManager(std::vector<Manager*>& list, size_t* roomFrom, bool (*sameKind)(Manager*, const void*),
                      const void* kind);

  // Every manager before these places has no free chunk of an element or
  // more: a request of one or more starts its walk there.
  size_t vertexRoomFrom_ = 0, indexRoomFrom_ = 0;
  // The device buffer of the chunk set last (compared, never dereferenced).
  IDirect3DIndexBuffer9* lastIndices_ = nullptr;
};

// The global buffer manager: pools of at least 2000 vertices and 1000 indices.
BuffersManagerClass& BuffersManager();
