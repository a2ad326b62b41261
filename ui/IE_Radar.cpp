/*
 * Places the markers of the radar and of the tactical map from the positions of game objects. On a
 * tick a radar marker takes the render units of its object and of the player's ship, hides itself
 * by range, or turns the object's direction in the ship's view into a point on its parent panel. A
 * map marker instead sends the object's world x and y through the transform that SetMap stored in
 * its parent map. The panels create markers from pattern nodes and bind object and name before the
 * first placement, which depends on both. The registered class names are the texts by which
 * scripts and panels ask for these nodes.
 */
#include "ui/IE_Radar.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <limits>
#include <numbers>

#include "core/Handles.h"
#include "core/eClassManager.h"
#include "core/misc.h"
#include "game/ge_objects.h"
#include "game/ge_player.h"
#include "game/ge_ranges.h"
#include "game/ge_sceneobject.h"
#include "render/RE_BaseRenderUnit.h"
#include "ui/IE_PolygonNode.h"
#include "ui/IE_desktop.h"
#include "ui/IE_iTools.h"

// NaN is tested first because clamp would pass it through. The clamp must precede the cast, since
// converting a double outside the 32-bit range is undefined. Both limits are exact in a double, so
// 3e9 gives 2147483647, while -3.9 gives -3.
int32_t TruncToInt(double v) {
  if (std::isnan(v)) return 0;
  constexpr double kLow = std::numeric_limits<int32_t>::min();
  constexpr double kHigh = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::clamp(v, kLow, kHigh));
}

namespace {

// The render unit of a game object that is a scene object, else null.
TBaseRenderUnit* SceneUnitOf(IEngineObject* object) {
  // The cast of a null object is null as well, so callers need only test the result.
  auto* scene = dynamic_cast<TBaseGameSceneObject*>(object);
  return scene ? scene->GetBRUHex() : nullptr;
}

}  // namespace

// ---- radar marker ----

void TRadarNode::Tick(int dt) {
  TMegaButton::Tick(dt);
  TPlayer* player = GameGlobals().player;
  TBaseGameObject* ship = player ? player->getPShip() : nullptr;
  // Without a bound object or a player ship the marker keeps the visibility and place it had.
  if (!Object() || !ship) return;
  TBaseRenderUnit* objectUnit = SceneUnitOf(Object());
  TBaseRenderUnit* shipUnit = SceneUnitOf(ship);
  // An object without a render unit (not placed yet, or on its way out)
  // has no distance: its marker is hidden rather than the game ended.
  if (!objectUnit || !shipUnit) {
    SetVisible(false);
    return;
  }
  // No selection, or a selected value that is no game object, becomes the empty name, which Place
  // takes as nothing selected.
  auto* selected = dynamic_cast<TBaseGameObject*>(player->selected ? player->selected->getValue() : nullptr);
  Follow(objectUnit, shipUnit, selected ? selected->Name() : std::string());
}

void TRadarNode::Follow(TBaseRenderUnit* object, TBaseRenderUnit* ship, const std::string& selected) {
  // A negative distance counts as 0. With the default range of 50000 a marker at 49999 is shown
  // and one at 50000 is hidden; a visible range of 0 hides it at every distance.
  const int32_t range = std::max(0, GetHexRange(object, ship));
  SetVisible(range < visibleRange_);
  if (Visible()) Place(object, ship, selected);
}

void TRadarNode::Place(TBaseRenderUnit* object, TBaseRenderUnit* ship, const std::string& selected) {
  // 1-2. The object's name is the marker's without the prefix.
  const std::string objectName = Name().size() > kPrefixLength ? Name().substr(kPrefixLength) : std::string();
  // The test for an empty selection is needed because a marker name no longer than the prefix also
  // gives an empty object name, and the two would match. Only the prefix is cut:
  // RadarMarker_Alpha_cp gives Alpha_cp, which is not equal to a selected Alpha.
  SetImage(!selected.empty() && selected == objectName ? selectedImage_ : image_);
  if (!object || !ship) return;
  // 3. The object's position in the view frame of the ship's camera.
  D3DXMATRIX view;
  // The matrix carries the camera's position as well as its rotation, so the transformed vector
  // runs from the eye to the object and its length is the distance.
  ship->GetViewMatrix(view);
  D3DXVECTOR3 at, v;
  object->GetPosition(at);
  D3DXVec3TransformCoord(&v, &at, &view);
  // 4. Across and up as shares of the distance. An object on the view's
  // vertical axis (or at the eye) has no direction across: it sits in the
  // middle with the front look.
  const float d = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  const float h = std::sqrt(v.x * v.x + v.z * v.z);
  float x = 0, y = 0;
  bool front = true;
  // A horizontal part above zero also makes d positive, so neither division below is by zero.
  if (h > 0) {
    // Rounding can push the quotient slightly past 1, where asin would give NaN, hence the clamp.
    // The cosine of e equals h / d, so x comes out as v.x / d. For v = (3, 0, 4), d and h are 5, e
    // is 0, x is 0.6 and y is 0; (3, 0, -4) gives the same point and differs only in the look.
    const float e = std::asin(std::clamp(v.y / d, -1.0f, 1.0f));
    x = std::cos(e) * (v.x / h);
    y = v.y / d;
    front = v.z >= 0;
  }
  // 5. The point on the radar.
  TRectNode* radar = Parent() ? Parent()->AsRect() : nullptr;
  // With no rectangle as parent both halves are 0 and the marker is centred on the parent's
  // origin.
  const float halfW = radar ? static_cast<float>(radar->Width()) / 2.0f : 0.0f;
  const float halfH = radar ? static_cast<float>(radar->Height()) / 2.0f : 0.0f;
  // A positive share moves the point left of the middle, and below likewise above it, because
  // layout rows grow downward. On a panel 200 wide, x = 0.6 gives 100 - 60 = 40. The shares stay
  // within -1 to 1, so the centre stays within the panel.
  const double X = double(halfW) - double(halfW) * x;
  const double Y = double(halfH) - double(halfH) * y;
  // 6. Looks: in front or behind.
  const int32_t size = front ? imageSize_ : backImageSize_;
  SetImageColour(front ? imageColour_ : backColour_);
  // The picture is laid around the marker's own origin, which is why the front and back sizes can
  // differ without moving the marker. The half is truncated: size 15 starts at -7 and size 7 at
  // -3.
  SetImageRect(-(size / 2), -(size / 2), size, size);
  // 7.
  SetCenter(TruncToInt(X), TruncToInt(Y));
}

void TRadarNode::CopyTo(TSimpleNode* target) {
  TMegaButton::CopyTo(target);
  // A target of another class has received the button's share by now and takes nothing more.
  auto* t = dynamic_cast<TRadarNode*>(target);
  if (!t) return;
  t->visibleRange_ = visibleRange_;
  t->selectedImage_ = selectedImage_;
  t->image_ = image_;
  t->backColour_ = backColour_;
  t->imageColour_ = imageColour_;
  t->backImageSize_ = backImageSize_;
  t->imageSize_ = imageSize_;
}

bool TRadarNode::SetKey(const std::string& key, const std::string& value) {
  try {
    // The plain image is kept here besides being handed to the button, because Place switches the
    // button's image between this one and the selected one and must be able to return to it.
    if (key == "IMAGE") {
      image_ = value;
      return TMegaButton::SetKey(key, value);
    }
    if (key == "SELECTEDIMAGE") return selectedImage_ = value, true;
    // The colour is also applied at once, so that it shows before the first placement. The back
    // colour and both sizes wait for the next Place.
    if (key == "IMAGECOLOR") {
      imageColour_ = ColorFromText(value);
      SetImageColour(imageColour_);
      return true;
    }
    if (key == "BACKCOLOR") return backColour_ = ColorFromText(value), true;
    if (key == "IMAGESIZE") return imageSize_ = IntValue(value), true;
    if (key == "BACKIMAGESIZE") return backImageSize_ = IntValue(value), true;
    if (key == "VISIBLERANGE") return visibleRange_ = IntValue(value), true;
  } catch (const std::exception&) {
    // Reached when a conversion throws. The key still counts as handled, so it is not offered to
    // the base class after the report.
    PropertyFault("TRadarNode", false, key, value);
    return true;
  }
  return TMegaButton::SetKey(key, value);
}

bool TRadarNode::GetKey(const std::string& key, std::string& value) {
  if (key == "--") return true;
  return TMegaButton::GetKey(key, value);
}

// ---- radar ----

TBaseGameObject* TRadar::ObjectOfHandle(const std::string& handle) {
  // The handle only serves to find the object's name; the object returned is the one listed under
  // that name. A handle that resolves to no game object gives null, which AddMarker reports.
  const auto h = static_cast<uint32_t>(ads2i(handle, "TRadar.AddObjectMarker"));
  auto* object = dynamic_cast<TBaseGameObject*>(HandleRegistry().Resolve(h));
  TBaseGameObject* list = GameGlobals().obj;
  // The object is taken by its name from "obj" (a missing name is reported there).
  return object && list ? list->Get(object->Name()) : nullptr;
}

void TRadar::AddObjectMarker(const std::string& pattern, const std::string& handle, const std::string& className) {
  AddMarker(pattern, ObjectOfHandle(handle), className);
}

void TRadar::AddWaypointMarker(const std::string& pattern, const std::string& handle, const std::string& className) {
  AddMarker(pattern, ObjectOfHandle(handle), className);
}

void TRadar::AddShipWaypointMarker(const std::string& pattern, const std::string& handle,
                                   const std::string& className) {
  // The suffix keeps this marker's name apart from a plain marker of the same object:
  // RadarMarker_Alpha_cp beside RadarMarker_Alpha.
  AddMarker(pattern, ObjectOfHandle(handle), className, "_cp");
}

TRadarNode* TRadar::AddMarker(const std::string& pattern, TBaseGameObject* object, const std::string& className,
                              const std::string& suffix) {
  if (!object) {
    iTools()->ReportError("TRadar.AddMarker fault: _object=nil", NodeFault::EndsGame);
    return nullptr;
  }
  TSimpleNode* node = CreateChild(className, pattern, false);
  auto* marker = dynamic_cast<TRadarNode*>(node);
  if (!marker) {
    // Only radar markers place themselves: anything else is taken out again.
    if (node) {
      // The node leaves the child list and loses its parent before the reference is given up.
      // Release comes last because the node must not be touched after it.
      RemoveChild(node);
      node->SetParent(nullptr);
      node->Release();
    }
    iTools()->ReportError("TRadar.AddMarker fault: " + className + " is not TRadarNode", NodeFault::EndsGame);
    return nullptr;
  }
  marker->SetObject(object);
  // Place recovers the object's name by cutting exactly this prefix, so a marker named in another
  // way would not show its selected image.
  marker->SetName(TRadarNode::kPrefix + object->Name() + suffix);
  return marker;
}

// ---- map marker ----

void TMapNode::Tick(int dt) {
  TMegaButton::Tick(dt);
  // A static marker is skipped here and relies on the one placement that TMap::AddMarker makes.
  if (!static_) Place();
}

void TMapNode::Place() {
  TBaseRenderUnit* unit = SceneUnitOf(Object());
  auto* map = dynamic_cast<TMap*>(Parent());
  // Without a render unit or a map as parent the marker stays where it is; unlike a radar marker
  // it is not hidden.
  if (!unit || !map) return;
  D3DXVECTOR3 p;
  unit->GetPosition(p);
  const TMap::TMapPoint m = map->WorldToMap(p.x, p.y);
  SetLeft(TruncToInt(m.x));
  // Map y grows upward and layout rows grow downward, so a map y of 12 becomes a top of -12.
  SetTop(-TruncToInt(m.y));
}

void TMapNode::CopyTo(TSimpleNode* target) {
  TMegaButton::CopyTo(target);
  // This lets a pattern node hand its STATIC setting to its copies, so that AddMarker can ask for
  // it right after the creation.
  if (auto* t = dynamic_cast<TMapNode*>(target)) t->static_ = static_;
}

bool TMapNode::SetKey(const std::string& key, const std::string& value) {
  if (key == "STATIC") return static_ = BoolValue(value), true;
  return TMegaButton::SetKey(key, value);
}

bool TMapNode::GetKey(const std::string& key, std::string& value) {
  if (key == "STATIC") return value = BoolToStr01(static_), true;
  return TMegaButton::GetKey(key, value);
}

// ---- map ----

namespace {
constexpr const char* kMapImage = "TacticMap";

// The desktop's own lookup is preferred; without a desktop the search runs from the root above the
// given node.
TSimpleNode* FindInterfaceNode(TSimpleNode* from, const std::string& name, bool report) {
  uint8_t fault = 0;
  if (TDeskTop* desk = Desktop()) return desk->GetChild(fault, name, report);
  return from->FindFromRoot(name, report);
}
}  // namespace

// Only the fact that the node was found is kept, not a pointer. SetMap looks it up again, so a
// picture replaced in the meantime is still reached.
void TMap::Init() { mapImageBound_ = FindInterfaceNode(this, kMapImage, true) != nullptr; }

void TMap::SetMap(const std::string& image, int32_t dx, int32_t dy, double angleDeg, float scale) {
  NoteInterfaceChange();
  // The second lookup is silent, as Init has asked for the report already. When the picture is
  // missing or is no image node, the transform below is still set.
  if (mapImageBound_)
    if (auto* picture = dynamic_cast<TImageNode*>(FindInterfaceNode(this, kMapImage, false)))
      picture->SetImage(image);
  dx_ = dx;
  dy_ = dy;
  // Sine and cosine are worked out once here, in double, because WorldToMap needs them for each
  // marker it places. This function moves no markers itself, so static ones should be added after
  // it.
  const double radians = angleDeg * std::numbers::pi / 180.0;
  angle_ = static_cast<float>(radians);
  cos_ = static_cast<float>(std::cos(radians));
  sin_ = static_cast<float>(std::sin(radians));
  scale_ = scale;
}

TMap::TMapPoint TMap::WorldToMap(float x, float y) const {
  // Each step is kept in single precision, but worked out wider first: 700
  // times the single scale (just below 1/700) is just below 1 and truncates
  // to 0, where a single product would round up to 1.
  const auto a = static_cast<float>(double(x) + dx_);
  const auto b = static_cast<float>(double(y) + dy_);
  // The axes are turned by the angle: at 90 degrees the point (100, 0) becomes about (0, -100).
  const auto u = static_cast<float>(double(a) * cos_ + double(b) * sin_);
  const auto v = static_cast<float>(-double(a) * sin_ + double(b) * cos_);
  // With the default transform, world x 1410 plus 90 is 1500, and 1500 / 700 = 2.14 truncates to
  // 2. World y -1500 gives -2, which TMapNode::Place turns into a top of 2.
  return {static_cast<float>(TruncToInt(double(u) * scale_)), static_cast<float>(TruncToInt(double(v) * scale_))};
}

void TMap::AddMarkerAt(const std::string& name, const std::string& pattern, const std::string& objectName,
                       int32_t left, int32_t top) {
  if (objectName.empty()) {
    AddPositionMarker(name, pattern, left, top);
    return;
  }
  TBaseGameObject* list = GameGlobals().obj;
  // Without the object list the object is null, and AddMarker then reports the fault.
  AddMarker(name, pattern, list ? list->Get(objectName) : nullptr);
}

TMapNode* TMap::AddMarker(const std::string& name, const std::string& pattern, TBaseGameObject* object) {
  if (!object) {
    iTools()->ReportError("TMap.AddMarker fault: _object=nil", NodeFault::EndsGame);
    return nullptr;
  }
  auto* marker = dynamic_cast<TMapNode*>(CreateChild("TMapNode", pattern, true));
  if (!marker) return nullptr;
  marker->SetObject(object);
  marker->SetName(name);
  TBaseGameObject* icon = object->Find("list_icon");
  marker->SetImage(icon ? icon->stringValue() : std::string("???"));
  // A static marker has no later chance to be placed, and Place reads the bound object, so this
  // must follow SetObject.
  if (marker->Static()) marker->Place();
  return marker;
}

TSimpleNode* TMap::AddPositionMarker(const std::string& name, const std::string& pattern, int32_t left, int32_t top) {
  // A plain button is used, not a TMapNode, so no tick moves it away from the given left and top.
  TSimpleNode* node = CreateChild("TMegaButton", pattern, false);
  if (!node) return nullptr;
  node->SetName(name);
  if (TRectNode* rect = node->AsRect()) {
    rect->SetLeft(left);
    rect->SetTop(top);
  }
  return node;
}

// ---- desktop and registry ----

namespace {
template <class T>
T* BoundControl(const char* name) {
  TDeskTop* desk = Desktop();
  if (!desk) return nullptr;
  for (size_t i = 0; i < std::size(TDeskTop::kBoundControls); ++i)
    if (std::string_view(TDeskTop::kBoundControls[i]) == name) return dynamic_cast<T*>(desk->boundControls[i].Get());
  return nullptr;
}

template <class T>
void Register(const char* name) {
  ClassManager().RegisterClass(TClassRef::Of<T, TSimpleNode>(name));
}
}  // namespace

TRadar* DesktopRadar() { return BoundControl<TRadar>("Radar"); }
TMap* DesktopMap() { return BoundControl<TMap>("Map"); }

// This has to run before markers are created by class name, as TMap::AddMarker does with
// "TMapNode".
void RegisterRadarClasses() {
  Register<TRadarNode>("TRadarNode");
  Register<TRadar>("TRadar");
  Register<TMapNode>("TMapNode");
  Register<TMap>("TMap");
}
