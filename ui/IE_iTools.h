// The tool object of the script interface: frame statistics and cap, build
// version, the interface error report and the Lua texts of interface nodes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ui/IE_SimpleNode.h"

// Interface faults: the game goes on ("m") or ends ("mh").
enum class NodeFault { GoesOn = 1, EndsGame = 2 };

class TiTools {
 public:
  // Counts frames; a frame time above the cap is cut to it while the cap is on.
  void UpdateFrameStats(float& frameMs);
  const std::string& GetBuildVersion() const { return buildVersion_; }
  void ReadBuildVersion();

  // Interface errors: the tree dump with the filter "ALL" (tree filter reset
  // to 0) into the log folder, once a run (the first fault's tree), then the
  // report.
  void ReportError(const std::string& message, NodeFault level);
  // The report callback the core installs (the sound engine's log): an
  // error-log line only.
  static void ReportText(const std::string& text);
  // Runs a Lua text as a console command.
  void RunLua(const std::string& text);
  // The interface command language (engine_Desktop, set, run); sets fault
  // when a command failed.
  void RunScript(bool& fault, const std::vector<std::string>& texts);
  // A node of the tree by name: the name cache first, then a search from the
  // root. A miss reports (with report set) and sets fault.
  TSimpleNode* FindNode(bool& fault, const std::string& name, bool report = true);
  // Pixel width of the text at the size through the text layer, rounded.
  int32_t GetTextWidth(const std::string& text, float size);
  static bool AlwaysTrue() { return true; }
  // Bytes of the distinct textures the image nodes of the tree hold.
  int64_t CalcTextureMemory();
  void RefreshTextureStats() { textureBytes = CalcTextureMemory(); }
  // Runs a node's Lua text with the global slf holding the node's name. The
  // name is set as a Lua string value, never pasted into statement text.
  void RunNodeScript(const std::string& nodeName, const std::string& text);
  // The desktop's double-click state and modifier-key bits.
  bool IsDoubleClick() const;
  uint8_t GetKeyModifiers() const;

  // The tree the error dump writes: a borrowed reference, set by its owner.
  // A new tree is dumped again at its first fault.
  void SetTreeRoot(TSimpleNode* root) {
    treeRoot_ = root;
    treeDumped_ = false;
  }
  TSimpleNode* TreeRoot() const { return treeRoot_; }
  THashEngine& NameCache() { return nameCache_; }

  // The node whose script runs now.
  std::string currentNode;
  // Which nodes the tree dump writes (0 all .. 6 ticked).
  uint8_t treeFilter = 0;

  bool capOn = true;
  int32_t capMs = 1000;
  // Frames and cut milliseconds of the last completed second.
  int lastFps = 0;
  int32_t lastCutMs = 0;
  int64_t textureBytes = 0;
  int32_t textureCount = 0;
  int32_t repeatedTextures = 0;

 private:
  std::string buildVersion_ = "Unknow";
  int frames_ = 0;
  float gathered_ = 0.0f;
  int32_t cutMs_ = 0;
  TSimpleNode* treeRoot_ = nullptr;
  THashEngine nameCache_;
  bool treeDumped_ = false;
};

TiTools*& iTools();
