// The engine camera's flight along a list of way nodes: segment by segment
// along a Hermite curve, a straight line or by a jump, each in its move time
// (or at a given speed), the view turning from one node's direction to the
// next or kept on an object. When the last segment ends the end callback is
// called once.
#pragma once
#include <cstdint>
#include <vector>

#include "core/ObjectRef.h"
#include "physics/CA_Components.h"
#include "render/RE_Camera.h"

// Segment kinds.
constexpr uint64_t kSplineSegCurve = 1;
constexpr uint64_t kSplineSegLine = 2;
constexpr uint64_t kSplineSegZero = 4;
constexpr uint64_t kSplineSegJump = 8;
constexpr uint64_t kSplineSegLookAt = 16;
constexpr uint64_t kSplineSegSlerp = 32;
constexpr uint64_t kSplineSegSpeed = 128;

// A Hermite curve between two points with their tangents, kept as samples
// with their cumulative distance.
class TSpline {
 public:
  explicit TSpline(int samples) : n_(samples < 2 ? 2 : samples) {}
  void Build(const D3DXVECTOR3& a, const D3DXVECTOR3& ta, const D3DXVECTOR3& b, const D3DXVECTOR3& tb);
  // The length of the curve summed over n chords.
  static float Length(const D3DXVECTOR3& a, const D3DXVECTOR3& ta, const D3DXVECTOR3& b, const D3DXVECTOR3& tb,
                      int n);
  // The point s along the built curve; past its end, the last sample.
  D3DXVECTOR3 PointAt(float s);

 private:
  struct Sample {
    D3DXVECTOR3 position, delta;
    float distance;
  };
  int n_;
  size_t last_ = 0;
  std::vector<Sample> samples_;
};

// One prepared segment (one per node).
struct TSplineSegment {
  D3DXVECTOR3 position{0, 0, 0};
  D3DXVECTOR3 delta{0, 0, 0};
  D3DXQUATERNION directionRotation{0, 0, 0, 1};
  D3DXQUATERNION upRotation{0, 0, 0, 1};
  float time = 0;
  float speed = 0;
  float length = 0;
  uint64_t kind = 0;
  TInterfaceRef<TBaseRenderUnit> directionObject;
};

class TSplineMoveComponent : public ICameraSpline {
 public:
  // The camera is borrowed; it outlives the component.
  TSplineMoveComponent(int samples, ICameraPosition* camera) : curve_(samples), camera_(camera) {}

  // Prepares the segments, places the camera at the first node and keeps the
  // end callback (borrowed); the motion stays halted until Resume. An empty
  // list is ignored.
  void PlaySpline(const TWayNodeArray& nodes, ISplineEndCallback* onEnd) override;
  // Drops the end callback, goes back to the first segment and pauses.
  void Halt() override;
  void Resume() override { paused_ = false; }
  // dt seconds; a step longer than the rest of a segment goes on into the
  // next ones. Nothing while paused or after the end.
  void Step(float dt) override;

  const std::vector<TSplineSegment>& Segments() const { return segs_; }
  size_t SegmentIndex() const { return index_; }
  bool Paused() const { return paused_; }

 private:
  void StartSegment(size_t i);
  void PositionStep(float dt);
  void ViewStep();

  float elapsed_ = 0;
  float travelled_ = 0;
  float speed_ = 0;
  std::vector<TSplineSegment> segs_;
  TSpline curve_;
  size_t index_ = 0;
  bool paused_ = true;
  ISplineEndCallback* onEnd_ = nullptr;
  TInterfaceRef<TBaseRenderUnit> lookTarget_;
  ICameraPosition* camera_;
};
