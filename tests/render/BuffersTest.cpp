// Vertex and index buffer pools on the recording device: first fit, split,
// merge, dynamic buffers, index formats, chunk locks and their bounds.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "render/RE_Buffers.h"
#include "render/RecordingD3DD.h"
#include "support/ReportCapture.h"
#include "tests/core/LogTestSupport.h"

namespace {

using vltest::FirstReport;

struct ChunkView {
  bool free;
  UINT start, count;
  bool operator==(const ChunkView&) const = default;
};

template <class Manager>
std::vector<ChunkView> Chunks(const Manager* m) {
  std::vector<ChunkView> v;
  for (auto* c : m->Chunks) v.push_back({c->IsFree, c->StartIndex, c->vertCount});
  return v;
}

void PrintTo(const ChunkView& c, std::ostream* os) {
  *os << (c.free ? "free " : "used ") << c.start << "+" << c.count;
}

class BuffersTest : public vltest::RecordingD3DD {
 protected:
  IVertexBuffer* VB(UINT count, DWORD usage = 0, DWORD fvf = 0x112) {
    IVertexBuffer* vb = nullptr;
    bm_.GetVB(count, fvf, D3DPOOL_MANAGED, usage, nullptr, vb);
    return vb;
  }
  IIndexBuffer* IB(UINT count, uint32_t format = 0, uint32_t pool = D3DPOOL_MANAGED) {
    IIndexBuffer* ib = nullptr;
    bm_.GetIB(count, format, pool, ib);
    return ib;
  }

  static VertexBufferClass* VBOf(BuffersManagerClass& bm, UINT count) {
    IVertexBuffer* vb = nullptr;
    bm.GetVB(count, 0x112, D3DPOOL_MANAGED, 0, nullptr, vb);
    return static_cast<VertexBufferClass*>(vb);
  }
  static IndexBufferClass* IBOf(BuffersManagerClass& bm, UINT count) {
    IIndexBuffer* ib = nullptr;
    bm.GetIB(count, D3DFMT_INDEX16, D3DPOOL_MANAGED, ib);
    return static_cast<IndexBufferClass*>(ib);
  }

  BuffersManagerClass bm_{2000, 1000};
};

TEST(FVFTest, VertexSizesOfTheEngineFormats) {
  const struct {
    DWORD fvf;
    UINT size;
  } cases[] = {{0x242, 32}, {0x1C4, 32}, {0x144, 28}, {0x142, 24}, {0x12, 24}, {0x112, 32}, {0x212, 40}, {0x62, 20},
               {D3DFVF_XYZB2 | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0), 12 + 8 + 12},
               {D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE1(0), 16}};
  for (const auto& c : cases) EXPECT_EQ(FVFGetVertexSize(c.fvf), c.size) << std::hex << c.fvf;
  EXPECT_EQ(FVF_XYZ_NORMAL_TEX1, 0x112u);
  EXPECT_EQ(FVF_XYZRHW_DIFFUSE_SPECULAR_TEX1, 0x1C4u);
  EXPECT_EQ(FVF_XYZ_PSIZE_DIFFUSE, 0x62u);
  EXPECT_EQ(sizeof(TVertexXyzNormalTex2), 40u);
  EXPECT_EQ(sizeof(TVertexXyzPsizeDiffuse), 20u);
}

TEST(FVFTest, TextsOfCodesAndPools) {
  EXPECT_EQ(FVFToText(0x242), "D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2 | TEXCOORDSIZE(2) | ");
  EXPECT_EQ(FVFToText(0x1C4), "D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1 | TEXCOORDSIZE(2) | ");
  EXPECT_EQ(FVFToText(0x62), "D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_PSIZE | D3DFVF_TEX0 | ");
  EXPECT_EQ(PoolToText(2), "D3DPOOL_SYSTEMMEM");
  EXPECT_EQ(PoolToText(7), "UNKNOWN");
}

TEST_F(BuffersTest, FirstFitSplitsAndTakesTheRestExactly) {
  VB(10);
  ASSERT_EQ(bm_.VertexManagers.size(), 1u);
  EXPECT_TRUE(log_->Contains("CreateVertexBuffer(64000,0,274,1)"));
  EXPECT_EQ(Chunks(bm_.VertexManagers[0]), (std::vector<ChunkView>{{false, 0, 10}, {true, 10, 1990}}));
  VB(1990);
  EXPECT_EQ(bm_.VertexManagers.size(), 1u);
  EXPECT_EQ(Chunks(bm_.VertexManagers[0]),
            (std::vector<ChunkView>{{false, 0, 10}, {false, 10, 1990}, {true, 2000, 0}}));
}

TEST_F(BuffersTest, ALargeRequestGetsABufferOfItsSize) {
  VB(2500);
  ASSERT_EQ(bm_.VertexManagers.size(), 1u);
  EXPECT_EQ(bm_.VertexManagers[0]->Count, 2500u);
  // Another format never shares the buffer.
  VB(10, 0, 0x142);
  EXPECT_EQ(bm_.VertexManagers.size(), 2u);
}

TEST_F(BuffersTest, GivingBackMergesWithFreeNeighbours) {
  IVertexBuffer* a = VB(10);
  IVertexBuffer* b = VB(20);
  IVertexBuffer* c = VB(30);
  auto* m = bm_.VertexManagers[0];
  a->FreeChunk();
  EXPECT_EQ(Chunks(m), (std::vector<ChunkView>{{true, 0, 10}, {false, 10, 20}, {false, 30, 30}, {true, 60, 1940}}));
  c->FreeChunk();
  EXPECT_EQ(Chunks(m), (std::vector<ChunkView>{{true, 0, 10}, {false, 10, 20}, {true, 30, 1970}}));
  b->FreeChunk();
  EXPECT_EQ(Chunks(m), (std::vector<ChunkView>{{true, 0, 2000}}));
  // The merged chunk is found again by first fit.
  IVertexBuffer* d = VB(2000);
  EXPECT_EQ(d->GetStartIndex(), 0u);
  EXPECT_EQ(bm_.VertexManagers.size(), 1u);
}

TEST_F(BuffersTest, DynamicBuffersAreNeverShared) {
  IVertexBuffer* a = VB(100, D3DUSAGE_DYNAMIC);
  VB(50, D3DUSAGE_DYNAMIC);
  ASSERT_EQ(bm_.VertexManagers.size(), 2u);
  EXPECT_EQ(bm_.VertexManagers[0]->Count, 100u);
  EXPECT_EQ(bm_.VertexManagers[1]->Count, 50u);
  a->FreeChunk();
  IVertexBuffer* c = VB(80, D3DUSAGE_DYNAMIC);
  EXPECT_EQ(bm_.VertexManagers.size(), 2u);
  EXPECT_EQ(static_cast<VertexBufferClass*>(c)->Manager, bm_.VertexManagers[0]);
  VB(10, D3DUSAGE_DYNAMIC);  // the first buffer holds a used chunk again
  EXPECT_EQ(bm_.VertexManagers.size(), 3u);
}

TEST_F(BuffersTest, IndexFormatFollowsTheCount) {
  EXPECT_EQ(IB(65534)->GetStride(), 2u);
  EXPECT_EQ(IB(65535)->GetStride(), 4u);
  EXPECT_EQ(IB(10, D3DFMT_INDEX32)->GetStride(), 4u);
  EXPECT_EQ(bm_.IndexManagers.size(), 3u);  // the 32-bit buffer of 65535 is full
}

TEST_F(BuffersTest, IndexChunksAreReusedWithoutMerging) {
  IIndexBuffer* a = IB(30);
  IIndexBuffer* b = IB(40);
  ASSERT_EQ(bm_.IndexManagers.size(), 1u);
  EXPECT_TRUE(log_->Contains("CreateIndexBuffer(2000,0,101,1)"));
  a->MarkFree();
  b->MarkFree();
  auto* m = bm_.IndexManagers[0];
  EXPECT_EQ(Chunks(m), (std::vector<ChunkView>{{true, 0, 30}, {true, 30, 40}, {true, 70, 930}}));
  IIndexBuffer* c = IB(35);
  EXPECT_EQ(c->GetStartIndex(), 30u);
  // System-memory index buffers get a buffer of their own size.
  IB(10, 0, D3DPOOL_SYSTEMMEM);
  ASSERT_EQ(bm_.IndexManagers.size(), 2u);
  EXPECT_EQ(bm_.IndexManagers[1]->Count, 10u);
}

// A buffer of its own size (dynamic vertices, system-memory indices) whose
// chunk came back serves the next request of its kind that fits, and is freed
// for one that does not, the new buffer taking its place: objects made and
// freed again and again keep the count of buffers. A buffer in use, or of
// another kind, stays.
TEST_F(BuffersTest, ABufferOfItsOwnThatLostItsChunkServesTheNextOrGoes) {
  IVertexBuffer* a = VB(100, D3DUSAGE_DYNAMIC);
  IVertexBuffer* b = VB(100, D3DUSAGE_DYNAMIC);
  a->FreeChunk();
  VB(300, D3DUSAGE_DYNAMIC);  // no idle buffer holds it: the idle one goes
  ASSERT_EQ(bm_.VertexManagers.size(), 2u);
  EXPECT_EQ(bm_.VertexManagers[0]->Count, 300u);
  EXPECT_EQ(static_cast<VertexBufferClass*>(b)->Manager, bm_.VertexManagers[1]);
  VB(100, D3DUSAGE_DYNAMIC, 0x142);  // another format: a buffer beside them
  EXPECT_EQ(bm_.VertexManagers.size(), 3u);

  IIndexBuffer* own = IB(60, 0, D3DPOOL_SYSTEMMEM);
  IndexBufferChunkManagerClass* first = bm_.IndexManagers[0];
  bm_.SetIndices(own);
  own->MarkFree();
  own = IB(60, 0, D3DPOOL_SYSTEMMEM);  // the same size: the same buffer
  ASSERT_EQ(bm_.IndexManagers.size(), 1u);
  EXPECT_EQ(bm_.IndexManagers[0], first);
  EXPECT_EQ(own->GetStartIndex(), 0u);
  own->MarkFree();
  own = IB(90, 0, D3DPOOL_SYSTEMMEM);  // another size: a new buffer in its place
  ASSERT_EQ(bm_.IndexManagers.size(), 1u);
  EXPECT_EQ(bm_.IndexManagers[0]->Count, 90u);
  // The new buffer is set on the device though the one it replaced was set last.
  bm_.SetIndices(own);
  EXPECT_EQ(log_->Count("SetIndices("), 2u);
  IB(90, 0, D3DPOOL_SYSTEMMEM);  // the buffer is in use: one more
  EXPECT_EQ(bm_.IndexManagers.size(), 2u);
}

// The chunk list a scan in buffer order makes: first fit, the rest split
// off after the chunk (also when it is empty), a given-back vertex chunk
// merged with its free neighbours, an index chunk only marked free.
struct FirstFitModel {
  std::vector<ChunkView> chunks;
  // The start handed out, or -1 when nothing fits.
  int64_t Alloc(UINT n) {
    for (size_t i = 0; i < chunks.size(); ++i)
      if (chunks[i].free && chunks[i].count >= n) {
        const ChunkView rest{true, chunks[i].start + n, chunks[i].count - n};
        chunks[i] = {false, chunks[i].start, n};
        chunks.insert(chunks.begin() + std::ptrdiff_t(i) + 1, rest);
        return chunks[i].start;
      }
    return -1;
  }
  void Free(size_t i, bool merge) {
    chunks[i].free = true;
    if (!merge) return;
    if (i > 0 && chunks[i - 1].free) {
      chunks[i - 1].count += chunks[i].count;
      chunks.erase(chunks.begin() + std::ptrdiff_t(i));
      --i;
    }
    if (i + 1 < chunks.size() && chunks[i + 1].free) {
      chunks[i].count += chunks[i + 1].count;
      chunks.erase(chunks.begin() + std::ptrdiff_t(i) + 1);
    }
  }
};

// Thousands of requests and returns of mixed sizes (small ones of one
// count each, large ones of a range of counts, none), in a fixed random
// order: the index hands out the chunk a scan in buffer order would, and
// the list stays the scan's list, for vertex chunks (merged when given
// back) and index chunks (never merged).
TEST_F(BuffersTest, TheFreeIndexHandsOutWhatAScanInBufferOrderWould) {
  for (const bool vertices : {true, false}) {
    SCOPED_TRACE(vertices ? "vertex chunks" : "index chunks");
    BuffersManagerClass bm(20000, 20000);
    void* first = vertices ? static_cast<void*>(VBOf(bm, 1)) : static_cast<void*>(IBOf(bm, 1));
    ASSERT_NE(first, nullptr);
    auto chunks = [&] {
      return vertices ? Chunks(bm.VertexManagers[0]) : Chunks(bm.IndexManagers[0]);
    };
    FirstFitModel model{chunks()};
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t below) {
      seed = seed * 1664525u + 1013904223u;
      return (seed >> 8) % below;
    };
    for (int step = 0; step < 2000; ++step) {
      const std::vector<ChunkView> now = chunks();
      std::vector<size_t> used;
      for (size_t i = 0; i < now.size(); ++i)
        if (!now[i].free) used.push_back(i);
      if (!used.empty() && next(100) < 45) {
        // Give back a used chunk.
        const size_t i = used[next(uint32_t(used.size()))];
        if (vertices) {
          bm.VertexManagers[0]->Chunks[i]->FreeChunk();
        } else {
          bm.IndexManagers[0]->Chunks[i]->MarkFree();
        }
        model.Free(i, vertices);
      } else {
        const uint32_t kind = next(10);
        const UINT n = kind == 0 ? 0 : kind < 7 ? 1 + next(63) : 64 + next(900);
        const int64_t start = model.Alloc(n);
        bool got = false;
        UINT gotStart = 0;
        if (vertices) {
          VertexBufferClass* c = nullptr;
          got = bm.VertexManagers[0]->AllocChunk(n, c);
          if (got) gotStart = c->StartIndex;
        } else {
          IndexBufferClass* c = nullptr;
          got = bm.IndexManagers[0]->AllocChunk(n, c);
          if (got) gotStart = c->StartIndex;
        }
        ASSERT_EQ(got, start >= 0) << "step " << step << ", " << n;
        if (got) {
          ASSERT_EQ(gotStart, UINT(start)) << "step " << step << ", " << n;
        }
      }
      ASSERT_EQ(chunks(), model.chunks) << "step " << step;
    }
  }
}

// A given-back chunk is handed out again, first in buffer order, before
// the larger free rest; the buffer makes no new one.
TEST_F(BuffersTest, AGivenBackChunkIsHandedOutAgainBeforeTheRest) {
  std::vector<IVertexBuffer*> rows;
  for (int i = 0; i < 400; ++i) rows.push_back(VB(4));
  rows[7]->FreeChunk();
  rows[300]->FreeChunk();
  EXPECT_EQ(VB(4)->GetStartIndex(), 28u);
  EXPECT_EQ(VB(3)->GetStartIndex(), 1200u);
  EXPECT_EQ(VB(4)->GetStartIndex(), 1600u);
  EXPECT_EQ(bm_.VertexManagers.size(), 1u);
}

// Given-back neighbours become one chunk, which takes a request that
// neither could: in the middle of used chunks, before the free rest.
TEST_F(BuffersTest, GivenBackNeighboursTakeARequestNeitherCouldAlone) {
  IVertexBuffer* a = VB(10);
  IVertexBuffer* b = VB(20);
  IVertexBuffer* c = VB(30);
  IVertexBuffer* d = VB(40);
  (void)a;
  (void)d;
  b->FreeChunk();
  EXPECT_EQ(VB(50)->GetStartIndex(), 100u);  // 20 free at 10 is too small
  c->FreeChunk();
  EXPECT_EQ(VB(50)->GetStartIndex(), 10u);
  EXPECT_EQ(Chunks(bm_.VertexManagers[0]).front(), (ChunkView{false, 0, 10}));
}

// A buffer with no free chunk large enough hands out nothing; the pool
// then makes another buffer, and a given-back chunk fits again.
TEST_F(BuffersTest, AFullBufferHandsOutNothingAndThePoolMakesAnother) {
  IVertexBuffer* a = VB(1000);
  VB(999);
  auto* m = bm_.VertexManagers[0];
  VertexBufferClass* chunk = reinterpret_cast<VertexBufferClass*>(1);
  EXPECT_FALSE(m->AllocChunk(2, chunk));
  EXPECT_EQ(chunk, nullptr);
  EXPECT_EQ(m->FindFreeChunk(2), nullptr);
  EXPECT_NE(m->FindFreeChunk(1), nullptr);
  IVertexBuffer* b = VB(2);
  EXPECT_EQ(bm_.VertexManagers.size(), 2u);
  EXPECT_EQ(static_cast<VertexBufferClass*>(b)->Manager, bm_.VertexManagers[1]);
  a->FreeChunk();
  EXPECT_EQ(VB(600)->GetStartIndex(), 0u);
  EXPECT_EQ(static_cast<VertexBufferClass*>(VB(400))->Manager, bm_.VertexManagers[0]);
  EXPECT_EQ(static_cast<VertexBufferClass*>(VB(2))->Manager, bm_.VertexManagers[1]);
}

// Full buffers are passed over by requests, until one gets a chunk back:
// the next request takes that chunk, before a later buffer's room; a
// request of no elements still takes the first free chunk of none.
TEST_F(BuffersTest, AFullBufferThatGetsAChunkBackServesTheNextRequestFirst) {
  IVertexBuffer* whole = VB(2000);
  VB(2000);
  VB(10);
  ASSERT_EQ(bm_.VertexManagers.size(), 3u);
  EXPECT_EQ(static_cast<VertexBufferClass*>(VB(10))->Manager, bm_.VertexManagers[2]);
  whole->FreeChunk();
  IVertexBuffer* again = VB(5);
  EXPECT_EQ(static_cast<VertexBufferClass*>(again)->Manager, bm_.VertexManagers[0]);
  EXPECT_EQ(again->GetStartIndex(), 0u);
  IVertexBuffer* none = VB(0);
  EXPECT_EQ(static_cast<VertexBufferClass*>(none)->Manager, bm_.VertexManagers[0]);
  EXPECT_EQ(none->GetStartIndex(), 5u);
  EXPECT_EQ(bm_.VertexManagers.size(), 3u);
  // Index buffers alike.
  IIndexBuffer* first = IB(1000);
  IB(1000);
  first->MarkFree();
  EXPECT_EQ(IB(7)->GetStartIndex(), 0u);
  EXPECT_EQ(bm_.IndexManagers.size(), 2u);
}

TEST_F(BuffersTest, ChunkLocksStayInsideTheChunkAndTheBuffer) {
  IVertexBuffer* a = VB(10);
  IVertexBuffer* b = VB(10);
  IVertexBuffer* rest = VB(1980);
  const struct {
    IVertexBuffer* chunk;
    UINT from, count;
    std::string report;  // "" when the lock is allowed
  } cases[] = {
      {b, 0, 10, ""},
      {b, 5, 5, ""},
      {b, 0, 0, ""},  // the whole chunk
      {b, 5, 6, "VertexBufferClass.Lock crash: vertCount(10)<(_vertFrom+_vertCount)(11)"},
      {a, 10, 1, "VertexBufferClass.Lock crash: vertCount(10)<(_vertFrom+_vertCount)(11)"},
      {rest, 0, 1981,
       "VertexBufferClass.Lock crash: desc.Size(64000)<=(size * (StartIndex+_vertFrom+_vertCount))(64032)"},
  };
  for (const auto& c : cases) {
    void* data = nullptr;
    HRESULT hr = D3D_OK;
    std::string report = FirstReport([&] { hr = c.chunk->Lock(data, c.from, c.count, 0); });
    EXPECT_EQ(report, c.report) << c.from << "+" << c.count;
    if (c.report.empty()) {  // a report ends the game: nothing is locked then
      EXPECT_EQ(hr, D3D_OK);
      c.chunk->Unlock();
    }
  }
}

TEST_F(BuffersTest, LockedChunkMemoryIsTheChunksPartOfTheBuffer) {
  VB(10);
  IVertexBuffer* b = VB(5);
  void* data = nullptr;
  ASSERT_EQ(b->Lock(data, 1, 2, 0), D3D_OK);
  std::memset(data, 0xAB, 2 * 32);
  b->Unlock();
  IDirect3DVertexBuffer9* buffer = nullptr;
  b->GetD3DBuffer(buffer);
  void* all = nullptr;
  ASSERT_EQ(buffer->Lock(0, 0, &all, D3DLOCK_READONLY), D3D_OK);
  const auto* bytes = static_cast<const uint8_t*>(all);
  EXPECT_EQ(bytes[11 * 32 - 1], 0);
  EXPECT_EQ(bytes[11 * 32], 0xAB);
  EXPECT_EQ(bytes[13 * 32 - 1], 0xAB);
  EXPECT_EQ(bytes[13 * 32], 0);
  buffer->Unlock();
}

TEST_F(BuffersTest, CopiesHoldTheSameContents) {
  IVertexBuffer* v = VB(3, 0, 0x12);
  void* data = nullptr;
  ASSERT_EQ(v->Lock(data, 0, 3, 0), D3D_OK);
  for (int i = 0; i < 18; ++i) static_cast<float*>(data)[i] = float(i);
  v->Unlock();
  auto* vcopy = dynamic_cast<IVertexBuffer*>(dynamic_cast<IClone*>(v)->CreateCopy());
  ASSERT_NE(vcopy, nullptr);
  EXPECT_NE(vcopy->GetStartIndex(), v->GetStartIndex());
  ASSERT_EQ(vcopy->Lock(data, 0, 3, 0), D3D_OK);
  EXPECT_EQ(static_cast<float*>(data)[17], 17.0f);
  vcopy->Unlock();

  IIndexBuffer* ib = IB(4);
  ASSERT_EQ(ib->Lock(data, 0, 4, 0), D3D_OK);
  const UINT values[] = {7, 3, 9, 5};
  for (UINT i = 0; i < 4; ++i) ib->SetIndex(data, i, values[i]);
  ib->Unlock();
  ib->UpdateMinMax();
  EXPECT_EQ(ib->GetMinIndex(), 3u);
  EXPECT_EQ(ib->GetMaxIndex(), 9u);
  auto* icopy = dynamic_cast<IIndexBuffer*>(dynamic_cast<IClone*>(ib)->CreateCopy());
  ASSERT_NE(icopy, nullptr);
  EXPECT_EQ(icopy->GetMinIndex(), 3u);
  EXPECT_EQ(icopy->GetMaxIndex(), 9u);
  ASSERT_EQ(icopy->Lock(data, 0, 4, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(icopy->GetIndex(data, 2), 9u);
  icopy->Unlock();
}

TEST_F(BuffersTest, EmptyIndexChunkKeepsTheStartValues) {
  IIndexBuffer* ib = IB(0);
  ib->UpdateMinMax();
  EXPECT_EQ(ib->GetMinIndex(), 0x0FFFFFFFu);
  EXPECT_EQ(ib->GetMaxIndex(), 0u);
}

TEST_F(BuffersTest, SixteenBitIndexAbove65535IsReported) {
  IIndexBuffer* ib = IB(4);
  void* data = nullptr;
  ASSERT_EQ(ib->Lock(data, 0, 4, 0), D3D_OK);
  EXPECT_EQ(FirstReport([&] { ib->SetIndex(data, 0, 70000); }),
            "IndexBufferClass.SetIndex: _value > $FFFF (GetFORMAT = D3DFMT_INDEX16)");
  ib->Unlock();
}

TEST_F(BuffersTest, SetIndicesSkipsTheBufferSetLast) {
  IIndexBuffer* a = IB(10);
  IIndexBuffer* b = IB(10);
  IIndexBuffer* other = IB(10, D3DFMT_INDEX32);
  bm_.SetIndices(a);
  bm_.SetIndices(b);  // same device buffer
  bm_.SetIndices(other);
  bm_.SetIndices(nullptr);
  bm_.SetIndices(a);
  EXPECT_EQ(log_->Count("SetIndices("), 3u);
}

TEST_F(BuffersTest, DumpsNameEveryChunk) {
  VB(10, 0, 0x12);
  IB(5);
  EXPECT_EQ(bm_.VertexManagers[0]->Dump(),
            "[BCM begin dump] pool: D3DPOOL_MANAGED\rchunk: index: 0, fvf: D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX0 | "
            ", used, start: 0, count: 10\rchunk: index: 1, fvf: D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX0 | , free, "
            "start: 10, count: 1990\r[BCM end dump]");
  EXPECT_EQ(bm_.IndexManagers[0]->Dump(),
            "[BCM IB begin dump], fmt16\rchunk: index: 0, start: 0, count: 5, status: used\rchunk: index: 1, "
            "start: 5, count: 995, status: free\r[BCM IB end dump]");
}

TEST_F(BuffersTest, ManagerDumpWritesOneLogEntryPerManagerBetweenMarkers) {
  vltest::ScopedLogs logs(true);
  VB(10);
  VB(10, 0, 0x142);
  IB(10);
  bm_.Dump();
  const std::string log = logs.Read("log.txt");
  size_t at = 0;
  for (const char* part : {"[BMC VB DUMP BEGIN]", "[BCM begin dump]", "[BCM begin dump]", "[BMC VB DUMP END]",
                           "[BMC IB DUMP BEGIN]", "[BCM IB begin dump], fmt16", "[BMC IB DUMP END]"}) {
    at = log.find(part, at);
    ASSERT_NE(at, std::string::npos) << part;
  }
}

TEST_F(BuffersTest, ParameterSetsReportValuesNeverSet) {
  const struct {
    std::function<void(BMParamClass&)> get;
    std::string report;
  } cases[] = {
      {[](BMParamClass& p) { p.GetFormat(); }, "BMParamClass.GetFormat: not _Is(BM_USEFORMAT)"},
      {[](BMParamClass& p) { p.GetFVF(); }, "BMParamClass.GetFVF: not _Is(BM_USEFVF)"},
      {[](BMParamClass& p) { p.GetPool(); }, "BMParamClass.GetPool: not _Is(BM_USEPOOL)"},
      {[](BMParamClass& p) { p.GetUsage(); }, "BMParamClass.GetFormat: not _Is(BM_USEUSAGE)"},
      {[](BMParamClass& p) { p.GetStride(); }, "BMParamClass.GetStride: not _Is(BM_USEFVF): you must set fvf first"},
      {[](BMParamClass& p) { p.SetFormat(100); }, "BMParamClass.SetFormat: UNKNOWN FORMAT"},
  };
  for (const auto& c : cases) {
    BMParamClass p;
    EXPECT_EQ(FirstReport([&] { c.get(p); }), c.report);
  }
  BMParamClass p;
  p.SetFormat(D3DFMT_INDEX32);
  EXPECT_EQ(p.GetStride(), 4u);
  p.SetFVF(0x242);
  EXPECT_EQ(p.GetStride(), 32u);
}

TEST_F(BuffersTest, ParameterSetReplacesTheRequest) {
  BMParamClass params;
  params.SetFVF(0x142);
  IVertexBuffer* vb = nullptr;
  bm_.GetVB(4, 0x112, D3DPOOL_MANAGED, 0, &params, vb);
  EXPECT_EQ(vb->GetFVF(), 0x142u);
  EXPECT_EQ(vb->GetStride(), 24u);
}

TEST_F(BuffersTest, NoDeviceIsReported) {
  d3dd = nullptr;
  EXPECT_EQ(FirstReport([&] { VB(10); }), "BufferChunkManagerClass.Init: d3dd = nil");
  EXPECT_EQ(FirstReport([&] { IB(10); }), "IndexBufferChunkManagerClass.Init: d3dd = nil");
}

TEST(BuffersManagerTest, GlobalPoolsHoldAtLeast2000VerticesAnd1000Indices) {
  EXPECT_EQ(BuffersManager().MinVertCount, 2000u);
  EXPECT_EQ(BuffersManager().MinIndexCount, 1000u);
}

TEST(VertexMakersTest, FillTheRecordsInOrder) {
  // Every field in record order, compared as the bytes of the expected record.
  TVertexXyzDiffuseTex2 a{};
  MakeVertexXyzDiffuseTex2({1, 2, 3}, 0xFF00FF00, a, 0.1f, 0.2f, 0.3f, 0.4f);
  const TVertexXyzDiffuseTex2 wantA{1, 2, 3, 0xFF00FF00, 0.1f, 0.2f, 0.3f, 0.4f};
  EXPECT_EQ(std::memcmp(&a, &wantA, sizeof a), 0);
  TVertexXyzrhwDiffuseSpecularTex1 b{};
  b.specular = 0x12345678;
  MakeVertexXyzrhwDiffuseSpecularTex1(b, 0xFFFFFFFF, 0xFF0000FF, 1, 2, 3, 0.5f, 0.25f, 0.75f);
  const TVertexXyzrhwDiffuseSpecularTex1 wantB{1, 2, 3, 0.5f, 0xFFFFFFFF, 0x12345678, 0.25f, 0.75f};  // specular left as it was
  EXPECT_EQ(std::memcmp(&b, &wantB, sizeof b), 0);
  TVertexXyzDiffuseTex1 c{};
  MakeVertexXyzDiffuseTex1(c, {4, 5, 6}, 0x80402010, 0.5f, 0.125f);
  const TVertexXyzDiffuseTex1 wantC{4, 5, 6, 0x80402010, 0.5f, 0.125f};
  EXPECT_EQ(std::memcmp(&c, &wantC, sizeof c), 0);
  TVertexXyzDiffuse d{};
  MakeVertexXyzDiffuse(d, {7, 8, 9}, 0x01020304);
  const TVertexXyzDiffuse wantD{7, 8, 9, 0x01020304};
  EXPECT_EQ(std::memcmp(&d, &wantD, sizeof d), 0);
}

}  // namespace
