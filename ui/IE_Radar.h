// The radar and the tactical map of the heads-up display. A radar marker shows
// the direction of its game object in the view frame of the player ship's
// camera: straight ahead and straight behind sit in the middle of the radar,
// and objects behind the view take their own colour and size. A map marker
// sits where its object's world x and y land through the map's offset,
// rotation and scale. The desktop binds the panels as "Radar" and "Map".
#pragma once
#include <cstdint>
#include <string>

#include "ui/IE_EditNode.h"

class TBaseGameObject;
class TBaseRenderUnit;

// Truncated toward zero into 32 bits; NaN gives 0 and values past the
// 32-bit range stay at its ends.
int32_t TruncToInt(double v);

class TRadarNode : public TMegaButton {
  VL_NODE_CLASS(TRadarNode)

 public:
  // A marker's name is this prefix and its object's name (waypoints on ships
  // add "_cp").
  static constexpr const char* kPrefix = "RadarMarker_";
  static constexpr size_t kPrefixLength = 12;

  // Shown while the bound object is nearer to the player's ship than the
  // visible range (strictly), and then placed.
  void Tick(int dt) override;
  // The tick's steps once the units are known: the visibility by the surface
  // distance, then Place. selected names the player's selected object ("" for none).
  void Follow(TBaseRenderUnit* object, TBaseRenderUnit* ship, const std::string& selected);
  // The image by the selection, the looks for in front or behind, and the
  // centre on the radar from the object's direction in the ship camera's view.
  void Place(TBaseRenderUnit* object, TBaseRenderUnit* ship, const std::string& selected);

  int32_t VisibleRange() const { return visibleRange_; }
  void CopyTo(TSimpleNode* target) override;

 protected:
  bool SetKey(const std::string& key, const std::string& value) override;
  bool GetKey(const std::string& key, std::string& value) override;

 private:
  int32_t visibleRange_ = 50000;
  std::string selectedImage_;
  std::string image_;
  uint32_t backColour_ = 0x50FFFFFF;
  uint32_t imageColour_ = 0xFFFFFFFF;
  int32_t backImageSize_ = 7;
  int32_t imageSize_ = 15;
};

// The radar panel: its markers are its children.
class TRadar : public TImageNode {
  VL_NODE_CLASS(TRadar)

 public:
  // A marker for the game object of the handle text (its name looked up in
  // "obj"), of the class, copied from the pattern node.
  void AddObjectMarker(const std::string& pattern, const std::string& handle, const std::string& className);
  void AddWaypointMarker(const std::string& pattern, const std::string& handle, const std::string& className);
  // As a waypoint marker, its name ending in "_cp".
  void AddShipWaypointMarker(const std::string& pattern, const std::string& handle, const std::string& className);
  // A null object is a fault (level 2) and adds nothing. Returns the marker.
  TRadarNode* AddMarker(const std::string& pattern, TBaseGameObject* object, const std::string& className,
                        const std::string& suffix = "");

 private:
  TBaseGameObject* ObjectOfHandle(const std::string& handle);
};

// A map marker: placed once when it is static, else on every tick.
class TMapNode : public TMegaButton {
  VL_NODE_CLASS(TMapNode)

 public:
  bool Static() const { return static_; }
  void Tick(int dt) override;
  // The left and top corner at the mapped world x and y of the bound object
  // (the world's y turned into the screen's downward axis).
  void Place();
  void CopyTo(TSimpleNode* target) override;

 protected:
  bool SetKey(const std::string& key, const std::string& value) override;
  bool GetKey(const std::string& key, std::string& value) override;

 private:
  bool static_ = false;
};

class TMap : public TImageNode {
  VL_NODE_CLASS(TMap)

 public:
  // Binds the map picture, the desktop's node "TacticMap" (a miss is reported).
  void Init();
  // The location's picture and transform: offsets added to the world x and y,
  // the rotation in degrees, map units per world unit.
  void SetMap(const std::string& image, int32_t dx, int32_t dy, double angleDeg, float scale);
  // An object marker for the object named in "obj", or with an empty object
  // name a plain marker at left and top.
  void AddMarkerAt(const std::string& name, const std::string& pattern, const std::string& objectName, int32_t left,
                   int32_t top);
  // A null object is a fault (level 2) and adds nothing. The marker goes
  // first among the map's children and shows the object's "list_icon".
  TMapNode* AddMarker(const std::string& name, const std::string& pattern, TBaseGameObject* object);
  // A plain marker at the map's own coordinates, untransformed.
  TSimpleNode* AddPositionMarker(const std::string& name, const std::string& pattern, int32_t left, int32_t top);
  // Only world x and y take part; the results are truncated.
  struct TMapPoint {
    float x, y;
  };
  TMapPoint WorldToMap(float x, float y) const;

  float Angle() const { return angle_; }
  float Scale() const { return scale_; }

 private:
  bool mapImageBound_ = false;
  int32_t dx_ = 90;
  int32_t dy_ = 0;
  float angle_ = 0;
  float cos_ = 1;
  float sin_ = 0;
  float scale_ = 1.0f / 700.0f;
};

// The desktop's bound "Radar" and "Map" when they are of these classes, else null.
TRadar* DesktopRadar();
TMap* DesktopMap();

void RegisterRadarClasses();
