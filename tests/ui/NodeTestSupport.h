// A fixture tree of interface nodes: a root "desktop" registered as the tree
// the error dump writes, a Lua state, and a temporary current folder that
// takes the dump files.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "ui/IE_iTools.h"
#include "core/LuaEval.h"
#include "support/ReportCapture.h"
#include "ui/IE_HotKeyNode.h"
#include "ui/IE_Input.h"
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

class NodeTree : public ::testing::Test {
 public:
  void SetUp() override {
    vltest::HaltAtOnceForReports();
    LuaInit();
    InitInterfaceEngine();
    if (!Desktop()) Desktop() = new TDeskTop();
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    root = new TScriptNode();
    root->SetName("desktop");
    iTools()->SetTreeRoot(root);
  }
  void TearDown() override {
    iTools()->SetTreeRoot(nullptr);
    root->Release();
    DestroyManager().Process();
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
};

// A fresh desktop as the interface's root for each test; the desktop that
// was there before is put back afterwards. Scripts write their trail to the
// Lua global "log".
class FreshDesktop : public ::testing::Test {
 public:
  void SetUp() override {
    vltest::HaltAtOnceForReports();
    LuaInit();
    InitInterfaceEngine();
    saved_ = Desktop();
    desk = new TDeskTop();
    Desktop() = desk;
    iTools()->SetTreeRoot(desk);
  }
  void TearDown() override {
    iTools()->SetTreeRoot(nullptr);
    Desktop() = saved_;
    desk->Release();
    DestroyManager().Process();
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
  TDeskTop* saved_ = nullptr;
};

}  // namespace uitest
