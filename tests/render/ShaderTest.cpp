// Shaders from text files: sharing by file name, failures logged and cached,
// copies that share their objects, and a loaded shader drawing on the GL device.
#include <gtest/gtest.h>

#include <memory>

#include "platform/RecordingDevice.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderStates.h"
#include "render/RE_Shader.h"
#include "tests/core/LogTestSupport.h"
#include "tests/render/RecordingD3D.h"
#include "tests/platform/GLTestDevice.h"

namespace {

// Counts overlapping matches too, because the search resumes one character after each hit: "aa"
// occurs twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

class ShaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logs_.Dir().Write("good.txt", "ps.1.1\ntex t0\nmov r0, t0\n");
    // q0 is no register of this shader language, so the file exists but does not assemble.
    logs_.Dir().Write("bad.txt", "ps.1.1\nmov r0, q0\n");
    manager_ = std::make_unique<ShadersManagerClass>(dev_, &PixelShaderClass::New);
  }
  void TearDown() override { manager_.reset(); }
  std::string File(const std::string& name) { return logs_.Dir().File(name); }

  vltest::ScopedLogs logs_{true};
  vltest::RecordingD3D rec_;
  std::shared_ptr<platform::RecordingLog> log_ = rec_.log;
  // Members are initialised in the order they are declared, so rec_ has to stay above log_ and
  // dev_, which copy from it.
  IDirect3DDevice9* dev_ = rec_.dev;
  std::unique_ptr<ShadersManagerClass> manager_;
};

TEST_F(ShaderTest, OneShaderPerFile) {
  ShaderClass *a = nullptr, *b = nullptr;
  ASSERT_EQ(manager_->GetShader(File("good.txt"), &a), 0);
  ASSERT_EQ(manager_->GetShader(File("good.txt"), &b), 0);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(a->Loaded());
  EXPECT_NE(a->GetPixelShader(), nullptr);
  EXPECT_EQ(a->FileName(), File("good.txt"));
  // Two requests led to one object on the device: the second was answered from the manager.
  EXPECT_EQ(log_->Count("CreatePixelShader("), 1u);
  EXPECT_EQ(manager_->Count(), 1u);
  // The name is compared exactly.
  ShaderClass* c = nullptr;
  // "good.txt" is eight characters long, so size - 8 is where the name starts, and replacing four
  // characters gives "GOOD.txt". The request succeeds and makes a second entry even if no such
  // file can be opened.
  ASSERT_EQ(manager_->GetShader(File("good.txt").replace(File("good.txt").size() - 8, 4, "GOOD"), &c), 0);
  EXPECT_NE(c, a);
  EXPECT_EQ(manager_->Count(), 2u);
}

// A file that cannot be read or assembled still gives a shader and a result of 0. Callers must
// therefore test GetPixelShader for null, not the return value.
TEST_F(ShaderTest, AFileThatDoesNotAssembleIsLoggedOnceAndCached) {
  for (const char* name : {"bad.txt", "missing.txt"}) {
    ShaderClass *a = nullptr, *b = nullptr;
    ASSERT_EQ(manager_->GetShader(File(name), &a), 0);
    ASSERT_EQ(manager_->GetShader(File(name), &b), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetPixelShader(), nullptr);
    EXPECT_EQ(a->Code(), nullptr);
    EXPECT_EQ(Occurrences(logs_.Read("errlog.txt"),
                          ": ShaderClass.LoadFromFile: D3DXAssembleShaderFromFile: " + File(name) + "\n"),
              1u);
  }
  EXPECT_EQ(log_->Count("CreatePixelShader("), 0u);
}

// A shader class whose load fails.
class FailingShader : public PixelShaderClass {
 public:
  using PixelShaderClass::PixelShaderClass;
  static ShaderClass* New(IDirect3DDevice9* device) { return new FailingShader(device); }
  HRESULT LoadFromFile(const std::string&) override { return E_FAIL; }
};

TEST_F(ShaderTest, AFailingLoadIsPassedBackAndNotKept) {
  ShadersManagerClass failing(dev_, &FailingShader::New);
  // A non-null marker, so the check below proves that GetShader clears the output when the load
  // fails.
  ShaderClass* s = reinterpret_cast<ShaderClass*>(1);
  EXPECT_EQ(failing.GetShader(File("good.txt"), &s), E_FAIL);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(failing.Count(), 0u);
}

TEST_F(ShaderTest, CopiesShareTheirObjectsSafely) {
  ShaderClass* held = nullptr;
  ASSERT_EQ(manager_->GetShader(File("good.txt"), &held), 0);
  // A shader held by a manager is already shared, so a clone request returns the same object. The
  // one loaded directly below gets a real copy instead.
  EXPECT_EQ(held->CreateCopy(), static_cast<IClone*>(held));  // the manager's shader answers itself

  auto* own = new PixelShaderClass(dev_);
  ASSERT_EQ(own->LoadFromFile(File("good.txt")), 0);
  IDirect3DPixelShader9* ps = own->GetPixelShader();
  ASSERT_NE(ps, nullptr);
  auto* copy = static_cast<PixelShaderClass*>(own->CreateCopy());
  ASSERT_NE(copy, own);
  EXPECT_EQ(copy->GetPixelShader(), ps);
  EXPECT_EQ(copy->Code(), own->Code());
  EXPECT_EQ(copy->FileName(), own->FileName());
  EXPECT_EQ(copy->Device(), nullptr);
  EXPECT_FALSE(copy->Loaded());
  // Release returns the remaining count, so this pair reads it without changing it.
  ps->AddRef();
  EXPECT_EQ(ps->Release(), 2u);  // the shader and its copy
  // Either may go first; the other keeps working objects.
  own->ReleaseUnloaded();
  EXPECT_EQ(copy->GetPixelShader(), ps);
  ps->AddRef();
  // Releasing the first shader gave up one reference only; the copy still holds the other.
  EXPECT_EQ(ps->Release(), 1u);
  copy->ReleaseUnloaded();
  // A loaded shader is not freed by ReleaseUnloaded.
  held->ReleaseUnloaded();
  ShaderClass* again = nullptr;
  manager_->GetShader(File("good.txt"), &again);
  EXPECT_EQ(again, held);
}

TEST_F(ShaderTest, AnswersTheCloneInterface) {
  ShaderClass* s = nullptr;
  ASSERT_EQ(manager_->GetShader(File("good.txt"), &s), 0);
  void* p = nullptr;
  ASSERT_EQ(s->QueryInterface(IID_IClone, &p), S_OK);
  // The void pointer holds an IClone, so it must be cast back to exactly that type.
  EXPECT_EQ(static_cast<IClone*>(p), static_cast<IClone*>(s));
}

// On the GL device: a shader from a file draws, through the cache; one the
// back end cannot run is logged and leaves the fixed-function stages.
class ShaderDrawFromFileTest : public vltest::GLDeviceFixture {
 protected:
  // The member order must match the vertex format set in DrawWith: four floats for the transformed
  // position, then the colour.
  struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
  };
  void SetUp() override {
    vltest::GLDeviceFixture::SetUp();
    // A fatal failure in the base SetUp only leaves that function, so without this check the code
    // would go on with a device that may not exist.
    if (HasFatalFailure()) return;
    saved_ = d3dd;
    d3dd = dev_;
    StateCacheReset();
  }
  void TearDown() override {
    // Done while d3dd still points to the test device; the saved device comes back only after the
    // cache is reset.
    CachedSetPixelShader(nullptr);
    StateCacheReset();
    d3dd = saved_;
    vltest::GLDeviceFixture::TearDown();
  }
  // The four vertices form a strip of two triangles over a 64 by 64 square, and the pixel read
  // lies at its centre. With a null shader the fixed-function stages draw it.
  vltest::Rgba DrawWith(ShaderClass* s) {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    CachedSetPixelShader(s->GetPixelShader());
    Vertex v[4] = {{0, 0, 0.5f, 1, 0xFF808080u}, {64, 0, 0.5f, 1, 0xFF808080u},
                   {0, 64, 0.5f, 1, 0xFF808080u}, {64, 64, 0.5f, 1, 0xFF808080u}};
    CachedSetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
    return Pixel(32, 32);
  }
  vltest::ScopedLogs logs_{true};
  IDirect3DDevice9* saved_ = nullptr;
};

TEST_F(ShaderDrawFromFileTest, LoadedShaderDrawsAndAFailingOneFallsBack) {
  logs_.Dir().Write("tint.txt", "ps.1.1\ndef c0, 1, 0.5, 0, 1\nmul_x2 r0, v0, c0\n");
  logs_.Dir().Write("cube.txt", "ps_2_0\ndcl t0\ndcl_cube s0\ntexld r0, t0, s0\nmov oC0, r0\n");
  ShadersManagerClass manager(dev_, &PixelShaderClass::New);
  ShaderClass *tint = nullptr, *cube = nullptr;
  ASSERT_EQ(manager.GetShader(logs_.Dir().File("tint.txt"), &tint), 0);
  ASSERT_EQ(manager.GetShader(logs_.Dir().File("cube.txt"), &cube), 0);
  // The diffuse value is 128/255, about 0.502. Doubled and multiplied by (1, 0.5, 0) it gives
  // 1.004, clamped to 1, then 0.502 and 0, which is 255, 128, 0.
  EXPECT_RGB(DrawWith(tint), 255, 128, 0);
  // Cube maps are beyond this device: logged, no pixel shader, the stages draw the diffuse colour.
  EXPECT_EQ(cube->GetPixelShader(), nullptr);
  // The file did assemble, so the code is kept; only the creation of the pixel shader failed.
  EXPECT_NE(cube->Code(), nullptr);
  EXPECT_NE(logs_.Read("errlog.txt").find(": ShaderClass.LoadFromFile: " + logs_.Dir().File("cube.txt") + "\n"),
            std::string::npos);
  EXPECT_RGB(DrawWith(cube), 128, 128, 128);
}

}  // namespace
