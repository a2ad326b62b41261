// The texture manager on the recording device: names under the data root in
// any case, the extension search, the checker for missing and damaged files,
// the DXT1 rule, the cache and reloading.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/Paths.h"
#include "core/SErrorLog.h"
#include "core/eClasses.h"
#include "platform/VideoFile.h"
#include "render/RE_TextureMan.h"
#include "render/RecordingD3DD.h"
#include "render/TextureTestFiles.h"
#include "support/ReportCapture.h"
#include "tests/core/LogTestSupport.h"

namespace {

// Runs the texture manager against a recording device and a temporary data root. SetUp points the
// global DataRoot at root_ and writes the checker image there, since loads of missing or damaged
// files fall back on it. The tests then write images under that root, load them by name through
// Load and compare the node's path, format and size, the recorded device calls and the error log.
// The manager and DataRoot outlive a test, so TearDown frees the nodes and processes the destroy
// queue before the old root is put back and the base fixture ends.
class TextureManTest : public vltest::RecordingD3DD {
 protected:
  void SetUp() override {
    RecordingD3DD::SetUp();
    oldRoot_ = DataRoot;
    // A "." in a folder above the data root must not stop the extension search.
    root_ = dir_.Path() + "/game.v1/data/";
    DataRoot = root_;
    WriteImage("Textures/general/checker.bmp", "bmp", 4, 4);
  }
  void TearDown() override {
    TextureManager().FreeAll();
    DestroyManager().Process();
    DataRoot = oldRoot_;
    RecordingD3DD::TearDown();
  }
  // Writes an image of the kind under the data root (folders made as needed).
  void WriteImage(const std::string& relative, const std::string& kind, UINT w, UINT h) {
    std::filesystem::create_directories(std::filesystem::path(root_ + relative).parent_path());
    ASSERT_TRUE(vltest::WriteImage(root_ + relative, kind, w, h, vltest::PatternBGRA(w, h)));
  }
  void WriteDDS(const std::string& relative, UINT side) {
    std::filesystem::create_directories(std::filesystem::path(root_ + relative).parent_path());
    // DXT5 stores a 4 x 4 block in 16 bytes, one byte per pixel, so side * side bytes fill the
    // only level: side 8 gives 4 blocks, 64 bytes. The side must be a multiple of 4 for this to
    // hold.
    vltest::WriteBytes(root_ + relative, vltest::MakeDDS(D3DFMT_DXT5, side, side,
                                                         {std::vector<uint8_t>(side * side, 0x11)}));
  }
  ITextureNode* Load(const std::string& name, D3DFORMAT format = D3DFMT_UNKNOWN, bool mipmaps = false) {
    ITextureNode* node = nullptr;
    TextureManager().LoadTextureExactSize(name, format, node, mipmaps);
    return node;
  }
  // Asks the node for its texture first, which also carries out a pending reload. With no texture
  // the zeroed description gives D3DFMT_UNKNOWN.
  static D3DFORMAT FormatOf(ITextureNode* node) {
    IDirect3DTexture9* tex = nullptr;
    node->GetTexture(tex);
    D3DSURFACE_DESC d{};
    if (tex) tex->GetLevelDesc(0, &d);
    return d.Format;
  }
  // Nodes report their paths in upper case, the temporary folder included, so expected paths start
  // with this. The cast keeps toupper defined for bytes above 127, which are negative where char
  // is signed.
  std::string UpperRoot() const {
    std::string s = root_;
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }

  vltest::ScopedLogs logs_{true};
  vltest::TempDir dir_;
  std::string root_, oldRoot_;
};

TEST_F(TextureManTest, EachExtensionIsFoundUnderTheDataRoot) {
  WriteDDS("textures/ship1.dds", 8);
  WriteImage("textures/hull.jpg", "jpg", 8, 8);
  WriteImage("textures/panel.bmp", "bmp", 8, 8);
  const struct {
    std::string name, file;
    D3DFORMAT format;
  } cases[] = {{"ship1", "TEXTURES/SHIP1.DDS", D3DFMT_DXT5},  // the file's own format
               {"hull", "TEXTURES/HULL.JPG", D3DFMT_DXT1},
               {"panel", "TEXTURES/PANEL.BMP", D3DFMT_DXT1}};
  for (const auto& c : cases) {
    // Every case asks for X8R8G8B8, so the expected formats show what the loader does with the
    // request: the DDS file keeps DXT5 and the other two become DXT1.
    ITextureNode* node = Load(c.name, D3DFMT_X8R8G8B8);
    EXPECT_EQ(node->GetFileName(), UpperRoot() + c.file);
    // The path is the file name without its extension. "TEXTURES/" has 9 characters, so for ship1
    // the first 14 are kept: TEXTURES/SHIP1.
    EXPECT_EQ(node->GetPath(), UpperRoot() + c.file.substr(0, 9 + c.name.size()));
    EXPECT_EQ(node->GetName(), c.name);
    EXPECT_EQ(FormatOf(node), c.format) << c.name;
    EXPECT_EQ(node->GetLevelDesc().Width, 8u);
  }
  EXPECT_EQ(logs_.Read("errlog.txt").find("TEXTURE NOT FOUND"), std::string::npos);
}

TEST_F(TextureManTest, NamesMatchInAnyCaseAndAreCachedByPath) {
  WriteDDS("Textures/Ships/Hull.DDS", 4);
  // The data and textures folders may be spelled out or left off, with either slash, and all three
  // requests must arrive at the same key.
  ITextureNode* a = Load("data\\textures\\ships\\hull");
  ITextureNode* b = Load("SHIPS/HULL");
  ITextureNode* c = Load("Ships\\hull", D3DFMT_R5G6B5, true);  // format and mipmaps of later requests are ignored
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  // Only the first request may create a texture; the other two have to be answered from the cache.
  EXPECT_EQ(log_->Count("CreateTexture("), 1u);
  EXPECT_EQ(FormatOf(a), D3DFMT_DXT5);
  EXPECT_EQ(a->GetMipLevels(), 1u);
  ITextureNode* found = nullptr;
  EXPECT_TRUE(TextureManager().RE_FindTextureByFileName("DATA\\TEXTURES\\SHIPS\\HULL", found));
  EXPECT_EQ(found, a);
}

TEST_F(TextureManTest, MissingFileShowsTheCheckerAndIsLogged) {
  ITextureNode* node = Load("Interface/Nope_Arrow");
  // The key the search used, then the name as the game spelled it.
  EXPECT_NE(logs_.Read("errlog.txt").find("TEXTURE NOT FOUND: " + UpperRoot() +
                                          "TEXTURES/INTERFACE/NOPE_ARROW (named \"Interface/Nope_Arrow\")\n"),
            std::string::npos);
  // The node takes over the checker's own file name, so a caller can tell that the fallback is
  // showing. The width of 4 below is that of the image SetUp wrote.
  EXPECT_EQ(node->GetFileName(), CheckerTextureFile());
  IDirect3DTexture9* tex = nullptr;
  node->GetTexture(tex);
  EXPECT_NE(tex, nullptr);
  EXPECT_EQ(node->GetLevelDesc().Width, 4u);
}

TEST_F(TextureManTest, DamagedFileShowsTheCheckerInsteadOfEndingTheGame) {
  std::filesystem::create_directories(root_ + "textures");
  vltest::WriteBytes(root_ + "textures/broken.dds", "DDS not really");
  // The space after \xE0 ends the hex escape; without it the c of "cut" would be read as another
  // hex digit.
  vltest::WriteBytes(root_ + "textures/cut.jpg", "\xFF\xD8\xFF\xE0 cut short");
  // 28 bytes of a run-length TGA that declares 8224 x 8224 pixels.
  std::string tga(28, '\x7F');
  const char header[18] = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x20, 0x20, 0x20, 24, 0};
  // The header replaces the first 18 bytes and leaves 10 for more than 67 million pixels. Its
  // length is passed because it contains zero bytes, at which a plain C string would end.
  tga.replace(0, 18, header, 18);
  vltest::WriteBytes(root_ + "textures/huge.tga", tga);
  // Run-length TGAs whose pixel data ends early: at half, and one byte short.
  ASSERT_TRUE(vltest::WriteImage(root_ + "textures/whole.tga", "tga", 32, 32, vltest::PatternBGRA(32, 32)));
  const std::string whole = vltest::ReadBytes(root_ + "textures/whole.tga");
  vltest::WriteBytes(root_ + "textures/half.tga", whole.substr(0, whole.size() / 2));
  vltest::WriteBytes(root_ + "textures/short.tga", whole.substr(0, whole.size() - 1));
  // Damaged files must only be logged, so the number of queued reports is taken here and must be
  // unchanged after all the loads.
  const size_t reports = QueuedErrors().size();
  const struct {
    const char* name;
    const char* file;
  } cases[] = {{"broken", "BROKEN.DDS"}, {"cut", "CUT.JPG"},         {"huge.tga", "HUGE.TGA"},
               {"half.tga", "HALF.TGA"}, {"short.tga", "SHORT.TGA"}};
  for (const auto& c : cases) {
    ITextureNode* node = Load(c.name);
    EXPECT_EQ(node->GetFileName(), CheckerTextureFile()) << c.name;
    // One line for the file.
    const std::string log = logs_.Read("errlog.txt"), line = "TEXTURE DAMAGED: " + UpperRoot() + "TEXTURES/" + c.file;
    const size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << c.name;
    if (at != std::string::npos) {
      // Searching on from just past the first hit proves there is no second line. The check above
      // is needed because npos + 1 wraps to 0, which would search the whole log again.
      EXPECT_EQ(log.find(line, at + 1), std::string::npos) << c.name;
    }
  }
  EXPECT_EQ(QueuedErrors().size(), reports);
}

TEST_F(TextureManTest, BrokenCheckerEndsTheGame) {
  std::filesystem::remove(root_ + "Textures/general/checker.bmp");
  // rfind with position 0 can match only at the start, so a result of 0 means the report begins
  // with this text. What follows the colon is left open.
  EXPECT_EQ(vltest::FirstReport([&] { Load("nope"); }).rfind(
                "Failed TextureNodeClass.CreateFromFile: d3dxCreateTextureFromFile(" + CheckerTextureFile() + "): ", 0),
            0u);
}

TEST_F(TextureManTest, PlainColourBecomesDXT1OutsideEffectFolders) {
  WriteImage("textures/fx/glow.bmp", "bmp", 4, 4);
  WriteImage("textures/ship.bmp", "bmp", 4, 4);
  WriteImage("textures/alpha.bmp", "bmp", 4, 4);
  // Three loads separate the two conditions: an opaque format inside fx is kept, the same format
  // outside it becomes DXT1, and a format with alpha is kept even outside.
  EXPECT_EQ(FormatOf(Load("fx/glow", D3DFMT_X8R8G8B8)), D3DFMT_X8R8G8B8);
  EXPECT_EQ(FormatOf(Load("ship", D3DFMT_X8R8G8B8)), D3DFMT_DXT1);
  EXPECT_EQ(FormatOf(Load("alpha", D3DFMT_A8R8G8B8)), D3DFMT_A8R8G8B8);
}

TEST_F(TextureManTest, AnFxFolderAboveTheDataRootDoesNotCount) {
  // Both root_ and DataRoot have to move, because WriteImage writes under the one and the manager
  // searches under the other. TearDown still restores the root saved in SetUp.
  root_ = dir_.Path() + "/fx/data/";
  DataRoot = root_;
  WriteImage("textures/ship.bmp", "bmp", 4, 4);
  EXPECT_EQ(FormatOf(Load("ship", D3DFMT_R5G6B5)), D3DFMT_DXT1);
}

TEST_F(TextureManTest, NamesNeverLeaveTheDataRoot) {
  // A copy of a valid image, so the checker can only appear because the path was refused and not
  // because decoding failed. Names start in the textures folder, so two steps up lead to game.v1,
  // just above the data root.
  vltest::WriteBytes(dir_.Path() + "/game.v1/secret.bmp", dir_.Read("game.v1/data/Textures/general/checker.bmp"));
  WriteImage("outside.bmp", "bmp", 2, 2);
  for (const char* name : {"..\\..\\secret", "../../secret.bmp", "../outside"}) {
    ITextureNode* node = Load(name);
    const bool inside = std::string(name) == "../outside";  // still under the data root
    // One step up from textures is the data root itself, which is allowed. The ".." stays in the
    // reported file name instead of being resolved.
    EXPECT_EQ(node->GetFileName(), inside ? UpperRoot() + "TEXTURES/../OUTSIDE.BMP" : CheckerTextureFile()) << name;
  }
}

TEST_F(TextureManTest, ReloadingReadsTheFileAgain) {
  WriteImage("textures/sky.bmp", "bmp", 4, 4);
  ITextureNode* node = Load("sky");
  WriteImage("textures/sky.bmp", "bmp", 8, 8);
  // Only marks the node: the width stays 4 until GetTexture below reads the 8 x 8 file.
  TextureManager().ReloadAll();
  EXPECT_EQ(node->GetLevelDesc().Width, 4u);  // lazily, on the next use
  IDirect3DTexture9* tex = nullptr;
  node->GetTexture(tex);
  EXPECT_EQ(node->GetLevelDesc().Width, 8u);
  EXPECT_EQ(node->GetLevelDesc().Format, D3DFMT_DXT1);  // the old texture's format
  WriteImage("textures/sky.bmp", "bmp", 16, 16);
  // Reloading by name reads the file at once, so the width is 16 without a GetTexture call in
  // between.
  EXPECT_TRUE(TextureManager().RE_ReloadTexture("SKY"));
  EXPECT_EQ(node->GetLevelDesc().Width, 16u);
  // An unknown name is reported as an error, and the search is also written to log.txt, which is
  // checked next.
  EXPECT_EQ(vltest::FirstReport([&] { TextureManager().RE_ReloadTexture("moon"); }),
            "TextureManagerClass.RE_ReloadTexture: tex not found: moon");
  const std::string log = logs_.Read("log.txt");
  EXPECT_NE(log.find("try to find \"moon\" in: "), std::string::npos);
  EXPECT_NE(log.find("--------------------------end texes[]--------------------------"), std::string::npos);
}

TEST_F(TextureManTest, VideosPlayOntoTheTextureAndAreNotReloaded) {
  std::filesystem::create_directories(root_ + "textures");
  platform::VideoWriteDesc clip;
  clip.width = 32;
  clip.height = 16;
  clip.fps = 10;
  clip.pictures = 5;
  std::string error;
  // The callback fills 16 rows of pitch bytes. That 16 is the clip's height and has to change
  // along with it.
  ASSERT_TRUE(platform::WriteVideoFile(root_ + "textures/intro.avi", clip,
                                       [](int, uint8_t* t, int pitch) { std::memset(t, 0x80, size_t(pitch) * 16); },
                                       &error))
      << error;
  // Mipmaps are requested on purpose: a video still gets a single level.
  ITextureNode* node = Load("intro", D3DFMT_UNKNOWN, true);
  EXPECT_EQ(node->GetFileName(), UpperRoot() + "TEXTURES/INTRO.AVI");
  EXPECT_EQ(node->GetMipLevels(), 1u);
  // The node holds the clip's texture, the size of its pictures.
  EXPECT_EQ(node->GetLevelDesc().Width, 32u);
  EXPECT_EQ(node->GetLevelDesc().Height, 16u);
  IDirect3DTexture9* before = nullptr;
  node->GetTexture(before);
  TextureManager().ReloadAll();
  IDirect3DTexture9* after = nullptr;
  node->GetTexture(after);
  // The same pointer after ReloadAll and another GetTexture shows that the node kept its video
  // texture, where an image would have been read again.
  EXPECT_EQ(after, before);
}

TEST_F(TextureManTest, WrappedTexturesAndTheEmptyNode) {
  ITextureNode* empty = nullptr;
  TextureManager().GetEmptyNode(empty);
  EXPECT_EQ(empty, TextureManager().Nodes()[0]);
  // Starts as a non-null dummy that is never dereferenced, so the null below proves that
  // GetTexture wrote its result.
  IDirect3DTexture9* none = reinterpret_cast<IDirect3DTexture9*>(1);
  empty->GetTexture(none);
  EXPECT_EQ(none, nullptr);
  IDirect3DTexture9* rt = nullptr;
  ASSERT_EQ(dev_->CreateTexture(32, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
            D3D_OK);
  ITextureNode* node = nullptr;
  // No such file exists: the name is only a key, kept as spelled but found in any case. Although
  // it ends in .avi, the node must hold on to the given texture through ReloadAll.
  TextureManager().AddTexture("renderTarget.avi", rt, node);
  rt->Release();  // the node holds its own reference
  EXPECT_EQ(node->GetPath(), "renderTarget.avi");
  EXPECT_EQ(node->GetLevelDesc().Width, 32u);
  TextureManager().ReloadAll();
  IDirect3DTexture9* tex = nullptr;
  node->GetTexture(tex);
  EXPECT_NE(tex, nullptr);
  ITextureNode* found = nullptr;
  EXPECT_TRUE(TextureManager().RE_FindTextureByFileName("RENDERTARGET.AVI", found));
  EXPECT_EQ(found, node);
}

}  // namespace
