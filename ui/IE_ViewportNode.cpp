#include "ui/IE_ViewportNode.h"

#include <exception>

#include "game/ge_events.h"
#include "render/RE_BaseRenderUnit.h"
#include "scene/RE_MorphedAnimatedObj.h"
#include "scene/RE_Multirole.h"
#include "ui/IE_iTools.h"

namespace {
// A node is drawn with its viewport only when it is (all but) fully opaque.
constexpr float kViewportOpacity = 0.99f;

// The list's kind for a node's kind.
int32_t ListKind(TViewportNode::Kind kind) { return kind == TViewportNode::kShipKind ? VP_SHIP : VP_HEAD; }

// The model of the scene that plays a clip; null when the scene has none.
TMorphedAnimatedObjClass* ClipModelOf(TBaseRenderUnit* scene) {
  if (!scene) return nullptr;
  for (TBaseRenderUnit* u : scene->ListUnitsWithFlags(BRU_MORPHED))
    if (auto* m = dynamic_cast<TMorphedAnimatedObjClass*>(u); m && m->GetVideoInterface()) return m;
  return nullptr;
}
}  // namespace

// ---- viewport node -------------------------------------------------------

TViewportNode::~TViewportNode() { LetGo(); }

TViewPortRect TViewportNode::LayoutRect() const {
  const RECT r = AbsoluteRect();
  return {static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right - r.left),
          static_cast<float>(r.bottom - r.top)};
}

void TViewportNode::LetGo() {
  TViewPortList* list = ViewPortList();
  if (list && viewportIndex_ >= 0 && viewportIndex_ < list->Count()) list->HideViewPort(viewportIndex_);
  viewportIndex_ = -1;
}

void TViewportNode::SetViewportName(const std::string& name) {
  if (name == viewportName_) return;
  viewportName_ = name;
  LetGo();
  if (name.empty()) return;
  if (TViewPortList* list = ViewPortList())
    viewportIndex_ = list->SetViewPort(name, LayoutRect(), Visible(), 0, ListKind(kind_), loop_);
}

void TViewportNode::Draw() {
  TPolygonNode::Draw();
  if (viewportIndex_ < 0 || EffectiveOpacity() <= kViewportOpacity) return;
  if (TViewPortList* list = ViewPortList()) list->UpdateViewPortRect(viewportIndex_, LayoutRect());
}

void TViewportNode::CopyTo(TSimpleNode* target) {
  TPolygonNode::CopyTo(target);
  auto* t = dynamic_cast<TViewportNode*>(target);
  if (!t) return;
  t->kind_ = kind_;
  t->SetViewportName(viewportName_);
}

void TViewportNode::ShowModel(const std::string& spacemodel) {
  SetTicked(true);
  SetVisible(true);
  kind_ = kShipKind;
  if (spacemodel != viewportName_ || spacemodel.empty()) return SetViewportName(spacemodel);
  // The model shown before: its scene is shown again on the node's
  // rectangle, and made again when it is gone.
  if (TViewPortList* list = ViewPortList())
    viewportIndex_ = list->SetViewPort(spacemodel, LayoutRect(), true, 0, ListKind(kind_), loop_);
}

bool TViewportNode::SetKey(const std::string& key, const std::string& value) {
  try {
    if (key == "LOOP") return loop_ = BoolValue(value), true;
    if (key == "VIEWPORT") {
      kind_ = kHeadKind;
      SetViewportName(value);
      return true;
    }
    if (key == "VIEWPORTSHIP") {
      kind_ = kShipKind;
      SetViewportName(value);
      return true;
    }
  } catch (const std::exception&) {
    PropertyFault("TViewportNode", false, key, value);
    return true;
  }
  return TPolygonNode::SetKey(key, value);
}

bool TViewportNode::GetKey(const std::string& key, std::string& value) {
  if (key == "--") return value.clear(), true;
  return TPolygonNode::GetKey(key, value);
}

// ---- video node ----------------------------------------------------------

TVideoNode::TVideoNode() : onEnd_(new TGameEvent("onClipEnd", nullptr)) {
  onEnd_->SetCallback([this](TEngineObject*, TEngineObject*) { OnClipEnd(); });
  onEnd_->event->setValue(std::string("log(\"") + kMissingCallbackText + "\")");
}

TVideoNode::~TVideoNode() {
  // The clip keeps no reference to an event that is gone.
  HandEndEvent(false);
  LetGo();
  onEnd_->FreeSubtree();
}

const std::string& TVideoNode::EndText() const { return onEnd_->event->Value(); }

void TVideoNode::SetCallback(const std::string& text) {
  loopCallback_ = text == "LOOP";
  onEnd_->event->setValue(loopCallback_ ? std::string() : text);
}

void TVideoNode::HandEndEvent(bool attach) {
  TViewPortList* list = ViewPortList();
  if (!list || viewportIndex_ < 0 || viewportIndex_ >= list->Count()) return;
  IEngineObject* event = nullptr;
  if (attach) event = onEnd_;
  SetVideoCallback(list->GetViewPort(viewportIndex_), event);
}

void TVideoNode::SetViewportName(const std::string& name) {
  if (name == viewportName_) return;
  // 1. The clip let go ends for nobody: hiding it stops it, and a stopped
  // clip fires its end event.
  HandEndEvent(false);
  viewportName_ = name;
  LetGo();
  TViewPortList* list = ViewPortList();
  if (name.empty() || !list) return;
  // 2. The clip's viewport, made or found hidden, takes the end event before
  // it starts: a clip that cannot be decoded ends as it starts.
  const TViewPortRect rect = LayoutRect();
  viewportIndex_ = list->SetViewPort(name, rect, false, 0, ListKind(kind_), loop_);
  if (viewportIndex_ < 0) return;
  HandEndEvent(true);
  if (!Visible()) return;
  // 3. Shown, it plays from its start; without a clip to play it ends at once.
  TMorphedAnimatedObjClass* clip = ClipModelOf(list->GetViewPort(viewportIndex_));
  if (!clip) {
    onEnd_->Event();
    return;
  }
  clip->SetLoop(loop_);
  list->SetViewPort(name, rect, true, 0, ListKind(kind_), loop_);
}

void TVideoNode::StopClip() {
  TViewPortList* list = ViewPortList();
  if (!list || viewportIndex_ < 0 || viewportIndex_ >= list->Count()) return;
  // Stopping the clip fires its end; a node with the loop callback keeps
  // the clip then, and lets go of it here, so that the clip starts afresh
  // when it is named again.
  list->HideViewPort(viewportIndex_);
  SetViewportName("");
}

void TVideoNode::OnClipEnd() {
  if (loopCallback_) return;
  SetViewportName("");
  if (iTools()) iTools()->capOn = true;
}

bool TVideoNode::SetKey(const std::string& key, const std::string& value) {
  try {
    if (key == "VIDEOCLIP") {
      kind_ = kHeadKind;
      SetViewportName(value);
      return true;
    }
    if (key == "CALLBACK") return SetCallback(value), true;
  } catch (const std::exception&) {
    PropertyFault("TVideoNode", false, key, value);
    return true;
  }
  return TViewportNode::SetKey(key, value);
}

bool TVideoNode::GetKey(const std::string& key, std::string& value) {
  if (key == "--") return value.clear(), true;
  return TViewportNode::GetKey(key, value);
}
