// The interface's 3D viewports, kept by name: each a small scene of its own
// (a multirole unit under the render root) with an engine viewport and a
// camera, showing a head, an item, a ship or a clip.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CameraClass;
class TBaseRenderUnit;

// Kinds of viewport: a talking head, a turning item, a ship, a clip only.
enum : int32_t { VP_HEAD = 0, VP_ITEM = 1, VP_SHIP = 2, VP_VIDEO = 3 };

// A rectangle on the 1024 x 768 interface layout.
struct TViewPortRect {
  float left = 0, top = 0, width = 0, height = 0;
};

class TViewPortList {
 public:
  TViewPortList() = default;
  TViewPortList(const TViewPortList&) = delete;
  TViewPortList& operator=(const TViewPortList&) = delete;

  // The viewport of the name, made on first use (its scene, engine viewport,
  // camera and model of the kind); it takes the rectangle and is shown or
  // hidden. Its index.
  int32_t SetViewPort(const std::string& name, const TViewPortRect& rect, bool show, int32_t group, int32_t kind,
                      bool loop);
  // Makes the viewport ahead of use, hidden; object "self" or "ext", class
  // "head", "item", "ship" or "video".
  void PreloadMesh(const std::string& name, const std::string& object, const std::string& cls);
  // The first viewport made for the name whose scene is still there; -1
  // when none.
  int32_t IndexOf(const std::string& name) const;
  TBaseRenderUnit* GetViewPort(int32_t index) const;
  // Negative indices are ignored by both.
  void HideViewPort(int32_t index);
  // The scene's viewport takes the rectangle and the scene is drawn into it
  // at once. Both take only the part of a rectangle on the layout; a
  // rectangle wholly off the screen draws nothing.
  void UpdateViewPortRect(int32_t index, const TViewPortRect& rect);
  // Marks for release every scene with a child named with the group's prefix.
  void ReleaseGroup(int32_t group);
  // Both groups released, the list emptied, the cameras freed.
  void Destroy();
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }

 private:
  // The scene is held by its handle: a scene released with its group (or
  // with the render tree) is no longer found. The entry keeps the name it
  // was made for, which a ship preview's scene does not keep as its own.
  struct Entry {
    std::string name;
    uint32_t scene;
    int32_t viewport;
    CameraClass* camera;
  };
  static TBaseRenderUnit* SceneOf(const Entry& e);
  std::vector<Entry> entries_;
};

// The global list (made by the interface start-up).
TViewPortList*& ViewPortList();
