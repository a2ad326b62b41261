// The tool object of the script interface: frame statistics and cap, build
// version, the interface error report and the Lua texts of interface nodes.
#pragma once
#include <cstdint>
#include <string>

#include "ui/IE_SimpleNode.h"

// Interface faults: the game goes on ("m") or ends ("mh").
enum class NodeFault { GoesOn = 1, EndsGame = 2 };

class TiTools {
 public:
  // Counts frames; a frame time above the cap is cut to it while the cap is on.
  void UpdateFrameStats(float& frameMs);
  const std::string& GetBuildVersion() const { return buildVersion_; }
  void ReadBuildVersion();
  static void SoundLog(const std::string& message);

  // Interface errors: the tree dump with the filter "ALL" (tree filter reset
  // to 0), then the report.
  void ReportError(const std::string& message, NodeFault level);
  // Runs a node's Lua text with the global slf holding the node's name. The
  // name is set as a Lua string value, never pasted into statement text.
  void RunNodeScript(const std::string& nodeName, const std::string& text);
  // The desktop's double-click state and modifier-key bits.
  bool IsDoubleClick() const;
  uint8_t GetKeyModifiers() const;

  // The tree the error dump writes: a borrowed reference, set by its owner.
  void SetTreeRoot(TSimpleNode* root) { treeRoot_ = root; }
  TSimpleNode* TreeRoot() const { return treeRoot_; }
  THashEngine& NameCache() { return nameCache_; }

  // The node whose script runs now.
  std::string currentNode;
  // Which nodes the tree dump writes (0 all .. 6 ticked).
  uint8_t treeFilter = 0;

  bool capOn = true;
  float capMs = 1000.0f;
  double cutTotalMs = 0.0;
  int lastFps = 0;

 private:
  std::string buildVersion_ = "Unknow";
  int frames_ = 0;
  double gathered_ = 0.0;
  TSimpleNode* treeRoot_ = nullptr;
  THashEngine nameCache_;
};

TiTools*& iTools();
