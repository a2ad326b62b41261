#include "ui/IE_ViewPortList.h"

#include <algorithm>
#include <exception>

#include "core/Core.h"
#include "core/Errors.h"
#include "core/Handles.h"
#include "physics/CA_BaseCamera.h"
#include "render/RE_TEngine.h"
#include "scene/RE_MorphedAnimatedObj.h"
#include "scene/RE_Multirole.h"
#include "scene/RE_Preview.h"

namespace {
// The field of view of viewports that show a model.
constexpr float kModelViewportFOV = 75.0f;

// The layout the rectangles are given on.
constexpr float kLayoutWidth = 1024.0f, kLayoutHeight = 768.0f;

// The viewport takes the part of the rectangle on the screen: the device
// takes no viewport reaching past it (a node sliding in from an edge draws
// the part shown). Clipped on the layout, then in pixels against the edges
// the scaling rounded to. False when no pixel of it is on the screen.
bool PlaceViewport(TViewportClass& viewports, int32_t viewport, const TViewPortRect& r) {
  const float left = std::clamp(r.left, 0.0f, kLayoutWidth), top = std::clamp(r.top, 0.0f, kLayoutHeight);
  const float right = std::clamp(r.left + r.width, left, kLayoutWidth);
  const float bottom = std::clamp(r.top + r.height, top, kLayoutHeight);
  viewports.SetRectScaled(viewport, left, top, right - left, bottom - top);
  D3DVIEWPORT9 v{};
  viewports.GetRect(viewport, v);
  const DWORD w = Settings().width, h = Settings().height;
  v.X = std::min(v.X, w);
  v.Y = std::min(v.Y, h);
  v.Width = std::min(v.Width, w - v.X);
  v.Height = std::min(v.Height, h - v.Y);
  viewports.SetRect(viewport, v);
  return v.Width > 0 && v.Height > 0;
}

const char* GroupPrefix(int32_t group) { return group == 1 ? "vpExt_" : "vpSelf_"; }

// Runs the step; a fault in it is reported with its code.
template <class F>
bool Step(const char* code, F&& f) {
  try {
    f();
    return true;
  } catch (const std::exception&) {
    ReportError(std::string("TViewPortList.SetViewPort: ") + code, "mhl");
    return false;
  }
}
}  // namespace

TViewPortList*& ViewPortList() {
  static TViewPortList* list = nullptr;
  return list;
}

TBaseRenderUnit* TViewPortList::SceneOf(const Entry& e) {
  return TEngineClass::IsLiveBRU(e.scene) ? dynamic_cast<TBaseRenderUnit*>(HandleRegistry().Resolve(e.scene)) : nullptr;
}

int32_t TViewPortList::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].name == name && SceneOf(entries_[i]))
      return static_cast<int32_t>(i);
  return -1;
}

TBaseRenderUnit* TViewPortList::GetViewPort(int32_t index) const {
  if (index < 0 || index >= Count()) {
    ReportError("TViewPortList.GetViewPort fault - wrong viewport index: " + std::to_string(index), "mhl");
    return nullptr;
  }
  return SceneOf(entries_[static_cast<size_t>(index)]);
}

int32_t TViewPortList::SetViewPort(const std::string& name, const TViewPortRect& rect, bool show, int32_t group,
                                   int32_t kind, bool loop) {
  TEngineClass* root = EngineRoot();
  if (!root) {
    ReportError("TViewPortList.SetViewPort: " + name, "mhl");
    return -1;
  }
  const std::string prefix = GroupPrefix(group);
  int32_t index = IndexOf(name);
  if (index < 0) {
    Entry e{name, 0, 0, nullptr};
    TBaseRenderUnit* scene = nullptr;
    if (!Step("(2)", [&] {
          scene = TBaseRenderUnit::Create<MultiroleBRUClass>(root);
          root->AddChild(scene);
          e.scene = HandleRegistry().HandleOf(scene);
          e.viewport = root->Viewports().AddViewport(nullptr, nullptr);
          InitViewportScene(scene, e.viewport, 0);
          scene->SetName(name);
          e.camera = new CameraClass(name + "_" + std::to_string(e.viewport));
          e.camera->SetMouseControl(true);
        }))
      return -1;
    auto bindCamera = [&] {
      e.camera->SetFOV(kModelViewportFOV);
      root->Viewports().SetCamera(e.viewport, e.camera);
    };
    TMorphedAnimatedObjClass* model = nullptr;
    bool ok = true;
    switch (kind) {
      case VP_HEAD:
        ok = Step("(3.1)", [&] { e.camera->SetFOV(kModelViewportFOV); }) &&
             Step("(3.2)", [&] { root->Viewports().SetCamera(e.viewport, e.camera); }) &&
             Step("(3.3)", [&] { model = AddHead(scene, name, prefix + "Head", e.viewport, ""); });
        if (ok && show && model)
          ok = Step("(3.4)", [&] { model->StartAnimation(0); }) && Step("(3.5)", [&] { model->SetLoop(loop); });
        break;
      case VP_ITEM:
        ok = Step("(4)", [&] {
          bindCamera();
          model = AddItemModel(scene, name, prefix + "Item", e.viewport, "");
          if (show && model) {
            model->StartAnimation(0);
            model->SetLoop(true);
          }
        });
        break;
      case VP_SHIP:
        ok = Step("(5)", [&] {
          bindCamera();
          AddShipPreview(scene, name, e.viewport);
        });
        break;
      default:
        break;
    }
    if (!ok) return -1;
    if (!Step("(6)", [&] {
          entries_.push_back(e);
          index = Count() - 1;
        }))
      return -1;
  }
  // The rectangle and the visibility of the scene (a reused scene keeps its model's state).
  const Entry& e = entries_[static_cast<size_t>(index)];
  Step("(8)", [&] {
    PlaceViewport(root->Viewports(), e.viewport, rect);
    if (TBaseRenderUnit* scene = SceneOf(e)) scene->SetVisibleTree(show);
  });
  return index;
}

void TViewPortList::PreloadMesh(const std::string& name, const std::string& object, const std::string& cls) {
  if (object != "self" && object != "ext")
    ReportError("procedure TViewPortList.PreloadMesh fault: wrong param _Object: " + object, "mhl");
  int32_t kind = VP_HEAD;
  if (cls == "item") kind = VP_ITEM;
  else if (cls == "ship") kind = VP_SHIP;
  else if (cls == "video") kind = VP_VIDEO;
  else if (cls != "head") ReportError("procedure TViewPortList.PreloadMesh fault: wrong param _Class: " + cls, "mhl");
  // A viewport made already stays as it is: every ship made readies its
  // model's preview, and one of the model a node shows (the target panel's
  // ship) must not take the picture from it.
  if (IndexOf(name) >= 0) return;
  SetViewPort(name, TViewPortRect{1, 1, 1, 1}, false, 0, kind, true);
}

void TViewPortList::HideViewPort(int32_t index) {
  if (index < 0) return;
  if (TBaseRenderUnit* scene = GetViewPort(index)) scene->SetVisibleTree(false);
}

void TViewPortList::UpdateViewPortRect(int32_t index, const TViewPortRect& rect) {
  if (index < 0 || !EngineRoot()) return;
  TBaseRenderUnit* scene = GetViewPort(index);
  if (!scene) return;
  if (PlaceViewport(EngineRoot()->Viewports(), scene->GetViewport(), rect)) RenderViewport(scene);
}

void TViewPortList::ReleaseGroup(int32_t group) {
  const std::string prefix = GroupPrefix(group);
  for (const Entry& e : entries_) {
    TBaseRenderUnit* scene = SceneOf(e);
    if (!scene || !scene->Children()) continue;
    for (TBaseRenderUnit* c : *scene->Children())
      if (c && c->GetName().find(prefix) != std::string::npos) {
        scene->MarkForRelease();
        break;
      }
  }
}

void TViewPortList::Destroy() {
  ReleaseGroup(0);
  ReleaseGroup(1);
  for (const Entry& e : entries_) {
    if (EngineRoot()) EngineRoot()->Viewports().SetCamera(e.viewport, nullptr);
    if (e.camera) e.camera->Free();
  }
  entries_.clear();
}
