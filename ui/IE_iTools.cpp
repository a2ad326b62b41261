/*
 * Resolves interface nodes by name, runs the interface command language on them and passes Lua
 * text to the Lua machine, with frame and texture statistics kept alongside. RunScript looks up
 * the target of each command through FindNode, which tries the name cache before walking the tree
 * from treeRoot_. A reported miss goes to ReportError, which may dump the tree before it logs.
 * RunNodeScript sets currentNode, the target of commands that name no node, so it has to be set
 * before such a command runs.
 */
#include "ui/IE_iTools.h"

#include <cmath>
#include <set>

#include "core/Errors.h"
#include "core/LuaAdapter.h"
#include "core/eClassManager.h"
#include "core/local.h"
#include "core/UOSInfo.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "render/RE_TextureMan.h"
#include "ui/IE_ImageNode.h"
#include "ui/IE_ScriptNode.h"
#include "ui/IE_TextLayer.h"
#include "ui/IE_desktop.h"


// Returns a reference to the pointer so that a caller can install the object; it is null until
// then.
TiTools*& iTools() {
  static TiTools* t = nullptr;
  return t;
}

// The uncut time is gathered first, so the cap does not distort the frame count. With the cap at
// 1000, a 1500 ms frame closes the running second, then adds 500 to the new second's cutMs_ and
// leaves frameMs at 1000.
void TiTools::UpdateFrameStats(float& frameMs) {
  ++frames_;
  gathered_ += frameMs;
  if (gathered_ > 1000.0f) {
    lastFps = frames_;
    lastCutMs = cutMs_;
    frames_ = 0;
    gathered_ = 0.0f;
    cutMs_ = 0;
  }
  if (capOn && frameMs > static_cast<float>(capMs)) {
    cutMs_ += static_cast<int32_t>(RoundHalfEven(frameMs - static_cast<float>(capMs)));
    frameMs = static_cast<float>(capMs);
  }
}

void TiTools::ReportText(const std::string& text) { ::ReportError(text, ""); }

void TiTools::RunLua(const std::string& text) {
  if (LuaMachine()) LuaMachine()->RunCommand(text);
}

int32_t TiTools::GetTextWidth(const std::string& text, float size) {
  TTextLayer* layer = TextLayer();
  if (!layer) return 0;
  bool malformed = false;
  return static_cast<int32_t>(RoundHalfEven(layer->GetLineWidth(DecodeTypedText(text, malformed), size)));
}

// Counts 32 bits a pixel whatever the texture's format: 256 x 128 gives 1048576 bits, or 131072
// bytes. The set keeps a shared texture from being added twice; each further image node holding it
// raises repeatedTextures instead.
int64_t TiTools::CalcTextureMemory() {
  std::set<ITextureNode*> seen;
  int64_t bits = 0;
  repeatedTextures = 0;
  auto walk = [&](auto&& self, TSimpleNode* node) -> void {
    if (auto* image = dynamic_cast<TImageNode*>(node); image && image->Texture()) {
      if (seen.insert(image->Texture()).second) {
        const D3DSURFACE_DESC d = image->Texture()->GetLevelDesc();
        bits += static_cast<int64_t>(d.Width) * d.Height * 32;
      } else {
        ++repeatedTextures;
      }
    }
    for (TSimpleNode* child : node->Children()) self(self, child);
  };
  if (treeRoot_) walk(walk, treeRoot_);
  textureCount = static_cast<int32_t>(seen.size());
  return bits / 8;
}

// A hit leaves fault untouched, so the caller must clear it beforehand.
TSimpleNode* TiTools::FindNode(bool& fault, const std::string& name, bool report) {
  if (TSimpleNode* cached = nameCache_.Find(name)) return cached;
  uint8_t f = 0;
  TSimpleNode* node = treeRoot_ ? treeRoot_->ChildByName(f, name, report) : nullptr;
  if (node) {
    nameCache_.Add(node);
    return node;
  }
  fault = true;
  if (report)
    ReportError("TDesktop.GetChild fault: control not found. See file \"[DesktopTree]_All_For_Debug\"... ",
                NodeFault::GoesOn);
  return nullptr;
}

namespace {
// The throw for a node of another class is caught at the end of RunScript and becomes a log line.
TScriptNode& ScriptNode(TSimpleNode* node) {
  auto* s = dynamic_cast<TScriptNode*>(node);
  if (!s) throw std::runtime_error("not a script node");
  return *s;
}
}  // namespace

void TiTools::RunScript(bool& fault, const std::vector<std::string>& L) {
  if (L.empty()) return;
  const std::string& L0 = L[0];
  // Each lookup reports its own miss; the command adds its numbered text.
  auto find = [&](const std::string& name, int number) -> TSimpleNode* {
    TSimpleNode* node = FindNode(fault, name);
    if (!node) ReportError("TDesktop.RunScript fault. " + std::to_string(number), NodeFault::GoesOn);
    return node;
  };
  try {
    if (L.size() == 1) {
      // "Door::open" splits into the node "Door" and the method "open"; without "::" the whole
      // text is a method of currentNode.
      const size_t sep = L0.find("::");
      if (sep == std::string::npos) {
        if (TSimpleNode* node = find(currentNode, 1)) ScriptNode(node).RunMethod(L0);
        return;
      }
      const std::string name = L0.substr(0, sep), code = L0.substr(sep + 2);
      // Takes the text from the pattern's property but runs it on the current node, so the
      // inherited code acts on the instance.
      if (UpperCase(name) == "INHERITED") {
        TSimpleNode* node = find(currentNode, 2);
        if (!node) return;
        std::string text;
        if (TSimpleNode* pattern = node->Pattern()) pattern->GetProperty(UpperCase(code), text);
        if (TSimpleNode* again = node->FindFromRoot(currentNode, true)) ScriptNode(again).RunScript(text);
        return;
      }
      if (TSimpleNode* node = find(name, 3)) ScriptNode(node).RunMethod(code);
      return;
    }
    // "delete" with its node name also makes two texts, and would otherwise be taken as setting a
    // property.
    if (L.size() == 2 && L0 != "delete") {
      const size_t sep = L0.find("::");
      if (sep == std::string::npos) {
        if (TSimpleNode* node = find(currentNode, 4)) node->SetProperty(L0, L[1]);
      } else if (TSimpleNode* node = find(L0.substr(0, sep), 4)) {
        node->SetProperty(L0.substr(sep + 2), L[1]);
      }
      return;
    }
    if (L0 == "delete") {
      if (TSimpleNode* node = find(L.at(1), 5)) node->Release();
    } else if (L0 == "update") {
      TSimpleNode* node = find(L.at(1), 6);
      if (!node) return;
      // Names and values come in pairs. A name without a value makes at() throw, after the earlier
      // pairs have already been set.
      for (size_t i = 2; i < L.size(); i += 2) node->SetProperty(L[i], L.at(i + 1));
    } else if (L0 == "insert") {
      TSimpleNode* parent = find(L.at(2), 7);
      if (!parent) return;
      uint8_t f = 0;
      // A name already found under the parent makes the insert do nothing, so repeating the
      // command adds no second node.
      if (parent->ChildByName(f, L[1], false)) return;
      const std::string className = L.size() > 4 ? L[4] : "TMegaButton";
      const TClassRef* ref = ClassManager().FindClass(className);
      TSimpleNode* node = ref ? ref->Create<TSimpleNode>() : nullptr;
      if (!node) throw std::runtime_error("no node class " + className);
      node->SetParent(parent);
      // The parent owns the node from here on, whatever the pattern's lookup does.
      parent->AddChild(node);
      if (L.size() > 3 && !L[3].empty()) {
        TSimpleNode* pattern = find(L[3], 8);
        if (!pattern) {
          node->SetName(L[1]);
          return;
        }
        // The name is set after the copy, so the node ends up with L[1] whatever CopyTo does to
        // it.
        pattern->CopyTo(node);
        node->SetPattern(pattern);
      }
      node->SetName(L[1]);
    } else {
      ::ReportError("TiTools.RunScript fault - incorrect command: " + L0, "m");
    }
  } catch (const std::exception&) {
    ::ReportError("TiTools.RunScript fault. Unknow error. Script: " + L0, "m");
  }
}

void TiTools::ReadBuildVersion() { buildVersion_ = ProgramFileVersion(); }


void TiTools::ReportError(const std::string& message, NodeFault level) {
  treeFilter = 0;
  // One dump a run: a game with many faults writes one file, not one a fault.
  if (!treeDumped_ && treeRoot_) {
    // Set before the dump, so a fault raised while dumping cannot start another one.
    treeDumped_ = true;
    DumpTree(treeRoot_, "ALL", LogFolder);
  }
  ::ReportError(message, level == NodeFault::EndsGame ? "mh" : "m");
}

// currentNode and slf both keep this name after the run, until something sets them again.
void TiTools::RunNodeScript(const std::string& nodeName, const std::string& text) {
  currentNode = nodeName;
  TLuaMachine* m = LuaMachine();
  if (!m || !m->State()) return;
  lua_State* L = m->State();
  lua_pushlstring(L, nodeName.data(), nodeName.size());
  lua_setglobal(L, "slf");
  m->RunCommand(text);
}

bool TiTools::IsDoubleClick() const { return Desktop() && Desktop()->doubleClick; }

uint8_t TiTools::GetKeyModifiers() const { return Desktop() ? Desktop()->keyModifiers : 0; }
