// Interface nodes that show a viewport of the viewport list inside their
// rectangle: a talking head, an item or a ship (TViewportNode), or a video
// clip that runs a script when it ends (TVideoNode). A node names its
// viewport; letting go of it only hides it, so the scene with its model and
// camera is there again for the next node that names it.
#pragma once
#include <cstdint>
#include <string>

#include "ui/IE_HudWidgets.h"
#include "ui/IE_PolygonNode.h"
#include "ui/IE_ViewPortList.h"

class TGameEvent;

class TViewportNode : public TPolygonNode, public IHudTargetView {
  VL_NODE_CLASS(TViewportNode)

 public:
  // What the node asks the list for: a head viewport (VIEWPORT, and every
  // clip) or a ship viewport (VIEWPORTSHIP).
  enum Kind : int32_t { kHeadKind = 0, kShipKind = 1 };

  const std::string& ViewportName() const { return viewportName_; }
  // The list's index of the viewport shown; -1 when none.
  int32_t ViewportIndex() const { return viewportIndex_; }
  Kind GetKind() const { return kind_; }
  void SetKind(Kind kind) { kind_ = kind; }
  bool Loop() const { return loop_; }
  void SetLoop(bool on) { loop_ = on; }

  // Binds the viewport of the name (made or reused on the node's rectangle,
  // shown when the node is VISIBLE) and hides the one shown before; the
  // empty name only hides. The same name again changes nothing.
  virtual void SetViewportName(const std::string& name);

  // The polygon, then the viewport drawn into the node's rectangle, only
  // when the node is fully opaque (above 0.99).
  void Draw() override;
  void CopyTo(TSimpleNode* target) override;

  // IHudTargetView: the status display's target panel, shown and ticking,
  // with the ship viewport of the target's model (the model shown before is
  // shown again, its scene made again when it is gone).
  void ShowModel(const std::string& spacemodel) override;

 protected:
  // The viewport is hidden.
  ~TViewportNode() override;
  bool SetKey(const std::string& key, const std::string& value) override;
  bool GetKey(const std::string& key, std::string& value) override;
  // Hides the viewport shown (when the list still has it) and forgets it.
  void LetGo();
  // The node's rectangle on the 1024 x 768 layout, as the list takes it.
  TViewPortRect LayoutRect() const;

  std::string viewportName_;
  int32_t viewportIndex_ = -1;
  Kind kind_ = kHeadKind;
  bool loop_ = true;
};

class TVideoNode : public TViewportNode {
  VL_NODE_CLASS(TVideoNode)

 public:
  // The text written through the script function log by a clip whose node
  // was never given its CALLBACK.
  static constexpr const char* kMissingCallbackText = "VIDEOPLAYER Critical Error! Не указан параметр CALLBACK ";

  TVideoNode();

  // "LOOP": the node keeps its clip when it ends and runs no text; any other
  // text runs when the clip ends, after the clip was let go.
  void SetCallback(const std::string& text);
  bool LoopCallback() const { return loopCallback_; }
  const std::string& EndText() const;

  // Starts the clip of the name (the empty name lets go of it). The clip
  // ends for this node only: the end of a clip let go runs nothing. A clip
  // that cannot be shown (no cinematic of the name, or one that cannot be
  // decoded) ends at once, so its end text still runs.
  void SetViewportName(const std::string& name) override;
  // Stops the clip shown, which ends it as if it had played to its end.
  void StopClip();
  // The end of the clip: with the loop callback nothing; else the clip is
  // let go and the interface's frame-time cap is switched on again.
  void OnClipEnd();

 protected:
  ~TVideoNode() override;
  bool SetKey(const std::string& key, const std::string& value) override;
  bool GetKey(const std::string& key, std::string& value) override;

 private:
  // Hands the end event to (or takes it from) the clip of the viewport shown.
  void HandEndEvent(bool attach);

  TGameEvent* onEnd_ = nullptr;  // owned
  bool loopCallback_ = false;
};
