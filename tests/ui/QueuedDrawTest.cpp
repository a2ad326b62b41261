// A frame of many interface nodes drawn on the GL back end with its draw
// queue (consecutive draws with nothing changed between them go to GL as one
// multi-draw) against the same frame drawn one GL draw per device draw: the
// two read back the same, pixel for pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/GLDevice.h"
#include "tests/ui/InterfaceDrawFixture.h"
#include "ui/IE_ImageNode.h"
#include "ui/IE_PolygonNode.h"

namespace {

class QueuedDraw : public vltest::InterfaceDrawFixture {
 protected:
  QueuedDraw() {
    windowWidth_ = 1024;
    windowHeight_ = 768;
  }
  void SetUp() override {
    InterfaceDrawFixture::SetUp();
    if (HasFatalFailure()) return;
    gl_ = dynamic_cast<platform::GLDevice*>(dev_);
    ASSERT_NE(gl_, nullptr);
    // The upper half blue, the lower half white.
    imageName_ = AddTwoColourImage(0xFF0000FF, 0xFFFFFFFF);
  }

  // A polygon node (not creatable by name), or a node of a class made by name.
  TSimpleNode* Node(const char* type, const std::string& name, int left, int top, int width, int height) {
    TSimpleNode* n = nullptr;
    if (std::string(type) == "TPolygonNode") {
      n = new TPolygonNode();
      n->SetParent(root);
      root->AddChild(n);
    } else {
      n = root->CreateChild(type, "");
    }
    n->SetName(name);
    n->SetProperty("LEFT", std::to_string(left));
    n->SetProperty("TOP", std::to_string(top));
    n->SetProperty("WIDTH", std::to_string(width));
    n->SetProperty("HEIGHT", std::to_string(height));
    return n;
  }

  // 20 x 10 red squares in tree order; in the middle of the sequence a
  // half-transparent green one, one with a white outline (a line strip
  // between fills), and a textured image node.
  void BuildTree() {
    for (int i = 0; i < 200; ++i) {
      TSimpleNode* n = Node("TPolygonNode", "p" + std::to_string(i), i % 20 * 50, i / 20 * 50, 40, 40);
      n->SetProperty("COLOR", "FF0000");
      if (i == 77) {
        n->SetProperty("COLOR", "00FF00");
        n->SetProperty("ALPHA", "50");
      }
      if (i == 88) n->SetProperty("FRAMECOLOR", "FFFFFF");
      if (i == 99) {
        TSimpleNode* img = Node("TImageNode", "img", 0, 520, 100, 100);
        img->SetProperty("IMAGEWIDTH", "100");
        img->SetProperty("IMAGEHEIGHT", "100");
        img->SetProperty("IMAGE", imageName_);
        img->SetProperty("IMAGECOLOR", "FFFFFF");
      }
    }
  }

  // One frame over black, read back whole (top row first); counts the GL draws it took.
  std::vector<uint32_t> Frame(uint64_t& glDraws) {
    const uint64_t before = gl_->GLDrawCalls();
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    dev_->BeginScene();
    root->GeometryWalk(false);
    root->DrawWalk();
    dev_->EndScene();
    glDraws = gl_->GLDrawCalls() - before;
    EXPECT_EQ(dev_->GetRenderTargetData(backBuffer_, readBack_), D3D_OK);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(readBack_->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint32_t> pixels(size_t(width_) * height_);
    for (UINT y = 0; y < height_; ++y)
      for (UINT x = 0; x < width_; ++x)
        pixels[y * width_ + x] = static_cast<const uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] & 0xFFFFFF;
    readBack_->UnlockRect();
    return pixels;
  }

  platform::GLDevice* gl_ = nullptr;
  std::string imageName_;
};

TEST_F(QueuedDraw, AQueuedFrameReadsBackAsTheFrameDrawnOneDrawAtATime) {
  BuildTree();
  uint64_t oneByOneDraws = 0, queuedDraws = 0;
  gl_->SetDrawQueueing(false);
  const std::vector<uint32_t> oneByOne = Frame(oneByOneDraws);
  gl_->SetDrawQueueing(true);
  const std::vector<uint32_t> queued = Frame(queuedDraws);

  // The frame is what the nodes draw, so that equal frames say something.
  auto at = [&](const std::vector<uint32_t>& f, int x, int y) { return f[size_t(y) * width_ + x]; };
  EXPECT_EQ(at(oneByOne, 20, 20), 0xFF0000u);   // the first square
  EXPECT_EQ(at(oneByOne, 45, 20), 0x000000u);   // the gap after it
  EXPECT_EQ(at(oneByOne, 970, 470), 0xFF0000u);  // the last square
  // Green at alpha 128 over black.
  const uint32_t green = at(oneByOne, 870, 170);
  EXPECT_EQ(green & 0xFF00FFu, 0u);
  EXPECT_NEAR(int(green >> 8 & 0xFF), 128, 2);
  // The outline runs along the top edge of square 88 (on the row above or below
  // the edge), then red squares follow.
  bool outline = false;
  for (int y = 198; y <= 202; ++y) outline = outline || at(oneByOne, 420, y) == 0xFFFFFFu;
  EXPECT_TRUE(outline);
  EXPECT_EQ(at(oneByOne, 470, 220), 0xFF0000u);
  // The picture: blue above, white below.
  EXPECT_EQ(at(oneByOne, 50, 540), 0x0000FFu);
  EXPECT_EQ(at(oneByOne, 50, 600), 0xFFFFFFu);

  // Pixel for pixel the same.
  size_t differing = 0, first = 0;
  for (size_t i = 0; i < queued.size(); ++i)
    if (queued[i] != oneByOne[i] && differing++ == 0) first = i;
  EXPECT_EQ(differing, 0u) << "first at (" << first % width_ << ", " << first / width_ << ")";
  // The runs of red squares went to GL as a few draws, not one each.
  EXPECT_GE(oneByOneDraws, 200u);
  EXPECT_LE(queuedDraws, 10u);
}

}  // namespace
