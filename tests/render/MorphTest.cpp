// The morpher: morph targets blended into the result stream by the weights of
// their tracks, on the recording device's plain-memory buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/CM_Records.h"
#include "render/RecordingD3DD.h"
#include "render/RE_Morph.h"
#include "support/ReportCapture.h"

namespace {

using platform::CallText;

// Two vertices: position, w, normal (28 bytes each).
using Shape = std::vector<float>;

// Each test fills a morpher with streams and reads the blended vertices back from the result
// buffer.
class MorphTest : public vltest::RecordingD3DD {
 protected:
  // The morpher goes before the buffers its streams refer to, and the device after both.
  void TearDown() override {
    morpher_->Free();
    for (auto* vb : buffers_) vb->Release();
    RecordingD3DD::TearDown();
  }
  // Sizes count four bytes per float. The buffer is noted in buffers_, which releases it in
  // TearDown, so tests never release one themselves.
  IDirect3DVertexBuffer9* Buffer(DWORD fvf, const std::vector<float>& data) {
    IDirect3DVertexBuffer9* vb = nullptr;
    EXPECT_EQ(dev_->CreateVertexBuffer(UINT(data.size() * 4), 0, fvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    void* p = nullptr;
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, data.data(), data.size() * 4);
    vb->Unlock();
    buffers_.push_back(vb);
    return vb;
  }
  // The floats are copied while the buffer is locked, as the pointer is not to be used after
  // Unlock.
  std::vector<float> Read(IDirect3DVertexBuffer9* vb, size_t floats) {
    void* p = nullptr;
    vb->Lock(0, 0, &p, 0);
    std::vector<float> out(static_cast<float*>(p), static_cast<float*>(p) + floats);
    vb->Unlock();
    return out;
  }
  // One key per frame, with the weight in the first scaled value: Track({0, 0.5f}) weighs 0 at
  // frame 0 and 0.5 at frame 1. Build passes on pointers, so the tests keep their tracks in local
  // variables while blending.
  static CMAnimationTrackStruct Track(std::vector<float> weights) {
    CMAnimationTrackStruct t;
    for (float w : weights) {
      CMAnimationKEY k;
      k.scaled[0] = w;
      t.AnimationKeys.push_back(k);
    }
    t.keyCount = uint32_t(weights.size());
    return t;
  }
  // Result (36-byte vertices: the morph part and one coordinate pair), then base and targets, then coordinates.
  void Build(const std::vector<const CMAnimationTrackStruct*>& tracks, const std::vector<Shape>& shapes) {
    // The seven floats that blending should write start at -1, a value no expected result
    // contains, so a skipped write shows. The coordinates differ per vertex: 0.25 and 0.75, then
    // 1.25 and 1.75.
    std::vector<float> result;
    for (int v = 0; v < 2; ++v) {
      for (int k = 0; k < 7; ++k) result.push_back(-1);
      result.push_back(0.25f + v);  // texture coordinates
      result.push_back(0.75f + v);
    }
    result_ = Buffer(0x112 | 0x4, result);
    // The result must be added first and carry stream number -1; the morpher checks both. Shape i
    // thus sits at index i + 1 but has stream number i, and the coordinates take the number after
    // the last shape.
    morpher_->AddVertexStream(-1, 2, "Result", nullptr, result_, 36);
    for (size_t i = 0; i < shapes.size(); ++i)
      morpher_->AddVertexStream(int32_t(i), 2, "shape" + std::to_string(i), tracks[i], Buffer(0x16, shapes[i]), 28);
    morpher_->AddVertexStream(int32_t(shapes.size()), 2, "uv", nullptr, Buffer(0x100, {0, 0, 1, 1}), 8);
  }
  // Two vertices of nine floats each.
  std::vector<float> Result() { return Read(result_, 18); }

  MorpherClass* morpher_ = new MorpherClass();
  IDirect3DVertexBuffer9* result_ = nullptr;
  std::vector<IDirect3DVertexBuffer9*> buffers_;
};

// Against the base, kUp raises y by 4 and the normal's z by 2 in both vertices; kRight moves x by
// 2 in both and the normal's y by 2 in the second only.
const Shape kBase = {0, 0, 0, 1, 0, 1, 0, /**/ 10, 10, 10, 1, 1, 0, 0};
const Shape kUp = {0, 4, 0, 1, 0, 1, 2, /**/ 10, 14, 10, 1, 1, 0, 2};
const Shape kRight = {2, 0, 0, 1, 0, 1, 0, /**/ 12, 10, 10, 1, 1, 2, 0};

// At frame 1 both targets weigh 0.5, and each adds half its offset from the base: x = 0 + 0.5 * 2
// = 1, y = 0 + 0.5 * 4 = 2. Normals are blended the same way and not brought back to unit length,
// so the second one ends as 1, 1, 1.
TEST_F(MorphTest, HalfOfTwoTargetsIsAddedToTheBase) {
  auto base = Track({1, 1}), up = Track({0, 0.5f}), right = Track({1, 0.5f});
  Build({&base, &up, &right}, {kBase, kUp, kRight});
  morpher_->CalcMAResultVertexBuffer(1);
  const std::vector<float> expected = {1, 2, 0, 1, 0, 1, 1, 0.25f, 0.75f, /**/ 11, 12, 10, 1, 1, 1, 1, 1.25f, 1.75f};
  EXPECT_EQ(Result(), expected);
}

TEST_F(MorphTest, ZeroWeightLeavesTheBase) {
  auto base = Track({1}), up = Track({0});
  Build({&base, &up}, {kBase, kUp});
  morpher_->CalcMAResultVertexBuffer(0);
  const auto r = Result();
  EXPECT_EQ(std::vector<float>(r.begin(), r.begin() + 7), std::vector<float>(kBase.begin(), kBase.begin() + 7));
  EXPECT_EQ(r[7], 0.25f);  // the coordinates are never rewritten
  EXPECT_EQ(r[17], 1.75f);
}

// With no shapes there is nothing to blend, and the -1 fill must survive untouched.
TEST_F(MorphTest, OnlyResultAndCoordinatesLocksNothingElse) {
  Build({}, {});
  const auto before = Result();
  log_->Clear();
  morpher_->CalcMAResultVertexBuffer(0);
  EXPECT_EQ(Result(), before);
}

// The first shape after the result is the base whether or not it has a track: y = 0 + 0.5 * 4 = 2
// and the normal's z = 0.5 * 2 = 1.
TEST_F(MorphTest, TheBaseIsTheReferenceEvenWithoutATrack) {
  auto up = Track({0.5f});
  Build({nullptr, &up}, {kBase, kUp});
  morpher_->CalcMAResultVertexBuffer(0);
  // Half of the target's offset from the base (a target is never the reference).
  const auto r = Result();
  const std::vector<float> half = {0, 2, 0, 1, 0, 1, 1};
  EXPECT_EQ(std::vector<float>(r.begin(), r.begin() + 7), half);
}

// The counterpart for a target: without a track it adds nothing, and the result equals the base.
TEST_F(MorphTest, StreamsWithoutTrackAreNotBlended) {
  auto base = Track({1});
  Build({&base, nullptr}, {kBase, kUp});
  morpher_->CalcMAResultVertexBuffer(0);
  const auto r = Result();
  EXPECT_EQ(std::vector<float>(r.begin(), r.begin() + 7), std::vector<float>(kBase.begin(), kBase.begin() + 7));
}

// The held weight of 0.5 gives y = 2 and a normal z of 1, as a key of 0.5 at frame 1 would.
TEST_F(MorphTest, AShorterTargetTrackHoldsItsLastKey) {
  auto base = Track({1, 1}), up = Track({0.5f});
  Build({&base, &up}, {kBase, kUp});
  // Frame 1 is beyond the target's one key: its weight stays 0.5, nothing is reported.
  EXPECT_EQ(vltest::FirstReport([&] { morpher_->CalcMAResultVertexBuffer(1); }), "");
  const auto r = Result();
  EXPECT_EQ(r[1], 2);
  EXPECT_EQ(r[6], 1);
}

// An empty morpher has no stream at index 0. Once a stream is there, its number must be -1, so
// adding a shape before the result is refused.
TEST_F(MorphTest, ResultStreamIsChecked) {
  EXPECT_EQ(vltest::FirstReport([&] { morpher_->CalcMAResultVertexBuffer(0); }),
            "MorpherClass.CalcMAResultVertexBuffer: not GetVertexData(0,pvsdRes)");
  morpher_->AddVertexStream(0, 2, "base", nullptr, Buffer(0x16, kBase), 28);
  EXPECT_EQ(vltest::FirstReport([&] { morpher_->CalcMAResultVertexBuffer(0); }),
            "BRU MAObj: error: pvsdRes.Stream<>-1");
}

TEST_F(MorphTest, StreamsKnowTheirBufferAndBindInOrder) {
  auto base = Track({1});
  Build({&base}, {kBase});
  VertexStreamDataClass* s = nullptr;
  // Index 1 is the base, since the result holds index 0. With three streams index 3 is the first
  // one out of range, and the failed lookup also resets the pointer passed in.
  ASSERT_TRUE(morpher_->GetVertexData(1, s));
  EXPECT_EQ(s->GetFVF(), 0x16u);
  EXPECT_EQ(s->GetStride(), 28u);
  EXPECT_EQ(s->GetStream(), 0);
  EXPECT_FALSE(morpher_->GetVertexData(3, s));
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(morpher_->GetStreamCount(), 3);
  log_->Clear();
  morpher_->SetStreamSources();
  // Streams are bound in the order they were added, each with its own stride; the result's -1
  // appears in the log as an unsigned number.
  EXPECT_EQ(log_->Matching("SetStreamSource("),
            (std::vector<std::string>{CallText("SetStreamSource", UINT(-1), 1, 0, 36),
                                      CallText("SetStreamSource", 0, 1, 0, 28),
                                      CallText("SetStreamSource", 1, 1, 0, 8)}));
}

// The missing buffer is reported when the stream is added, not at the first blend.
TEST_F(MorphTest, StreamWithoutBufferIsReported) {
  EXPECT_EQ(vltest::FirstReport([&] { morpher_->AddVertexStream(0, 1, "x", nullptr, nullptr, 28); }),
            "VertexStreamDataClass.Init: (_vb=nil)");
}

}  // namespace
