// A fixture tree of interface nodes: a root "desktop" registered as the tree
// the error dump writes, a Lua state, and a temporary current folder that
// takes the dump files.
#pragma once
#include "support/TestPaths.h"
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "ui/IE_iTools.h"
#include "core/LuaEval.h"
#include "support/ReportCapture.h"
#include "ui/IE_HotKeyNode.h"
#include "ui/IE_Fonts.h"
#include "ui/IE_Input.h"
#include "ui/IE_TextLayer.h"
#include "ui/IE_desktop.h"

namespace uitest {

using vltest::FirstReport;
using vltest::Reports;

// A script node whose hit test the test decides; drawing and geometry
// updates append its name to trail.
class THitNode : public THotKeyNode {
 public:
  bool HitTest() override { return hit; }
  void Draw() override { trail += Name() + " "; }
  void UpdateGeometry() override { trail += Name() + " "; }
  bool hit = true;
  static inline std::string trail;
};

// The text layer and font library a new desktop makes when there are none,
// freed again when the keeper ends; those that were there stay.
class TextLayerKeeper {
 public:
  // The global text layer, named as such: a test's fixture of that name
  // batched before this header must not hide it.
  TextLayerKeeper() : layer_(::TextLayer()), fontLib_(gGDIFontLib()) {}
  ~TextLayerKeeper() {
    if (::TextLayer() != layer_) {
      delete ::TextLayer();
      ::TextLayer() = layer_;
    }
    DestroyManager().Process();
    if (gGDIFontLib() != fontLib_) {
      gGDIFontLib()->Free();
      gGDIFontLib() = fontLib_;
    }
  }
  TextLayerKeeper(const TextLayerKeeper&) = delete;
  TextLayerKeeper& operator=(const TextLayerKeeper&) = delete;

 private:
  TTextLayer* const layer_;
  GDIFontLibClass* const fontLib_;
};

class NodeTree : public ::testing::Test {
 public:
  void SetUp() override {
    vltest::HaltAtOnceForReports();
    LuaInit();
    InitInterfaceEngine();
    textKeeper_.emplace();
    if (!Desktop()) Desktop() = madeDesktop_ = new TDeskTop();
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    root = new TScriptNode();
    root->SetName("desktop");
    iTools()->SetTreeRoot(root);
  }
  void TearDown() override {
    iTools()->SetTreeRoot(nullptr);
    root->Release();
    // The desktop made here goes with the test, and the text layer and font
    // library it made.
    if (madeDesktop_) {
      if (Desktop() == madeDesktop_) Desktop() = nullptr;
      madeDesktop_->Release();
      madeDesktop_ = nullptr;
    }
    DestroyManager().Process();
    textKeeper_.reset();
    std::filesystem::current_path(oldCwd_);
  }
  // A new child of the class under parent (the root when null), named.
  template <class T = TScriptNode>
  T* Add(const std::string& name, TSimpleNode* parent = nullptr) {
    parent = parent ? parent : root;
    T* node = new T();
    node->SetName(name);
    node->SetParent(parent);
    parent->AddChild(node);
    return node;
  }
  void Lua(const std::string& s) { LuaMachine()->RunCommand(s); }
  std::string Eval(const std::string& e) { return EvalLuaString(e); }
  // A Lua text that appends the word to the global log.
  static std::string Log(const std::string& word) { return "log=(log or '')..'" + word + ";'"; }
  std::string TakeLog() {
    std::string s = Eval("log or ''");
    Lua("log=nil");
    return s;
  }

  vltest::TempDir dir;
  TScriptNode* root = nullptr;

 private:
  std::filesystem::path oldCwd_;
  TDeskTop* madeDesktop_ = nullptr;
  std::optional<TextLayerKeeper> textKeeper_;
};

// A new desktop as the interface's root (the interface engine already
// started); the desktop that was there before is put back when it ends.
class ScopedDesktop {
 public:
  ScopedDesktop() : textKeeper_(), desk(new TDeskTop()), saved_(Desktop()) {
    Desktop() = desk;
    iTools()->SetTreeRoot(desk);
  }
  ~ScopedDesktop() {
    iTools()->SetTreeRoot(nullptr);
    Desktop() = saved_;
    desk->Release();
    DestroyManager().Process();
  }
  ScopedDesktop(const ScopedDesktop&) = delete;
  ScopedDesktop& operator=(const ScopedDesktop&) = delete;

 private:
  TextLayerKeeper textKeeper_;  // made first, ended last

 public:
  TDeskTop* const desk;

 private:
  TDeskTop* const saved_;
};

// Lua text that builds the sample's heads-up nodes with the given builders
// (for example "iHud.BuildStatus()\n"), their pictures left out, as there is
// no display device in these tests.
inline std::string SampleHudWithoutPictures(const std::string& builders) {
  return "iGame = {}\n"
         "dofile('" + vltest::SourceDir() + "/sample/game/data/Scripts/interface/hud.lua')\n"
         "local realRun = run\n"
         "function run(command, name, ...)\n"
         "  local a = {...}\n"
         "  for i = 1, #a - 1, 2 do if a[i] == 'IMAGE' then a[i + 1] = '' end end\n"
         "  return realRun(command, name, unpack(a))\n"
         "end\n"
         "run('insert', 'Hud', 'desktop', '', 'TMegaButton')\n" +
         builders + "run = realRun\n";
}

// A fresh desktop as the interface's root for each test; the desktop that
// was there before is put back afterwards. Scripts write their trail to the
// Lua global "log". Base is the test's own base fixture (a device, for one),
// set up before the desktop and ended after it.
template <class Base = ::testing::Test>
class FreshDesktopOn : public Base {
 public:
  void SetUp() override {
    Base::SetUp();
    if (this->HasFatalFailure()) return;
    vltest::HaltAtOnceForReports();
    LuaInit();
    InitInterfaceEngine();
    scoped_.emplace();
    desk = scoped_->desk;
  }
  void TearDown() override {
    EndDesktop();
    Base::TearDown();
  }
  void EndDesktop() {
    scoped_.reset();
    desk = nullptr;
  }
  void Lua(const std::string& s) { LuaMachine()->RunCommand(s); }
  std::string TakeLog() {
    std::string s = EvalLuaString("log");
    Lua("log=''");
    return s;
  }
  // The desktop's descendant of that name and class, or null.
  template <class T>
  T* Find(const std::string& name) {
    uint8_t fault = 0;
    return dynamic_cast<T*>(desk->GetChild(fault, name, false));
  }
  TDeskTop* desk = nullptr;

 private:
  std::optional<ScopedDesktop> scoped_;
};
class FreshDesktop : public FreshDesktopOn<> {};

}  // namespace uitest
