// The camera's spline flight: segments of curves, lines and jumps, their
// times (given or from a speed), the view turning between nodes, and the end.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/CA_Spline.h"

namespace {

// The eye, direction and up the flight sets.
class EyeLog : public ICameraPosition {
 public:
  void GetEyePosition(D3DXVECTOR3& out) const override { out = eye; }
  void GetDirection(D3DXVECTOR3& out) const override { out = dir; }
  void GetUpVector(D3DXVECTOR3& out) const override { out = up; }
  void GetTarget(D3DXVECTOR3& out) const override { out = eye + dir; }
  void GetVelocity(D3DXVECTOR3& out) const override { out = D3DXVECTOR3(0, 0, 0); }
  void SetEyePosition(const D3DXVECTOR3& v) override { eye = v; }
  void SetDirection(const D3DXVECTOR3& v) override { dir = v; }
  void SetTarget(const D3DXVECTOR3& v) override { dir = v - eye; }
  void SetUpVector(const D3DXVECTOR3& v) override { up = v; }
  float GetDistance() const override { return 0; }
  float GetFOV() const override { return 60; }
  D3DXVECTOR3 eye{0, 0, 0}, dir{1, 0, 0}, up{0, 0, 1};
};

struct EndCount : ISplineEndCallback {
  void OnSplineEnd() override { ++ends; }
  int ends = 0;
};

TWayNode Node(float x, float y, float moveTime, uint8_t useSpline = 0, D3DXVECTOR3 dir = {1, 0, 0}) {
  TWayNode n;
  n.position = D3DXVECTOR3(x, y, 0);
  n.direction = dir;
  n.moveTime = moveTime;
  n.useSpline = useSpline;
  return n;
}

void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float tolerance = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

struct FlightCase {
  const char* what;
  TWayNodeArray nodes;
  std::vector<float> steps;  // seconds
  D3DXVECTOR3 eye;           // after the steps
  size_t segment;            // the segment then flown
};

TEST(SplineMove, TheEyeFollowsTheSegmentsOfTheNodes) {
  TWayNode fast = Node(300, 0, 99);
  TWayNode bySpeed = Node(0, 0, 99);
  bySpeed.useSpeed = 1;
  bySpeed.speed = 100;
  const FlightCase cases[] = {
      // Splines need more than two nodes: two are a straight line.
      {"two nodes with the spline flag", {Node(0, 0, 2, 1), Node(10, 10, 0, 1)}, {1}, {5, 5, 0}, 0},
      // A time of 0 jumps to the next node at once.
      {"a time of 0", {Node(0, 0, 0), Node(50, 0, 1), Node(50, 50, 1)}, {0.01f}, {50, 0.5f, 0}, 1},
      // 1.5 s cross the first second-long segment and half the next.
      {"a frame longer than the segment", {Node(0, 0, 1), Node(10, 0, 1), Node(10, 20, 1)}, {1.5f}, {10, 10, 0}, 1},
      // Three short frames over two segments.
      {"frames over the overshoot", {Node(0, 0, 1), Node(10, 0, 1), Node(10, 20, 1)}, {0.6f, 0.6f, 0.3f},
       {10, 10, 0}, 1},
      // 100 units per second over 300 units, whatever the move time says.
      {"a given speed", {bySpeed, fast}, {1.5f}, {150, 0, 0}, 0},
      // The curve passes through the middle node at the end of its segment.
      {"a curve through three nodes", {Node(0, 0, 1, 1), Node(10, 10, 1, 1), Node(20, 0, 1, 1)}, {1.0f},
       {10, 10, 0}, 1},
  };
  for (const FlightCase& c : cases) {
    SCOPED_TRACE(c.what);
    EyeLog eye;
    TSplineMoveComponent flight(100, &eye);
    flight.PlaySpline(c.nodes, nullptr);
    ExpectNear(eye.eye, c.nodes[0].position);
    flight.Resume();
    for (float dt : c.steps) flight.Step(dt);
    ExpectNear(eye.eye, c.eye, 0.05f);
    EXPECT_EQ(flight.SegmentIndex(), c.segment);
  }
}

TEST(SplineMove, SegmentKindsFollowTheNodes) {
  EyeLog eye;
  TSplineMoveComponent flight(100, &eye);
  TWayNode still = Node(10, 0, 1, 1);
  flight.PlaySpline({Node(0, 0, 1, 1), still, still, Node(20, 0, 0, 1), Node(30, 0, 1, 0), Node(40, 0, 1)}, nullptr);
  const std::vector<TSplineSegment>& s = flight.Segments();
  ASSERT_EQ(s.size(), 6u);
  EXPECT_EQ(s[0].kind, kSplineSegCurve | kSplineSegSlerp);
  EXPECT_EQ(s[1].kind, kSplineSegZero | kSplineSegSlerp);
  EXPECT_EQ(s[2].kind, kSplineSegCurve | kSplineSegSlerp);
  EXPECT_EQ(s[3].kind, kSplineSegJump | kSplineSegSlerp);
  EXPECT_EQ(s[4].kind, kSplineSegLine | kSplineSegSlerp);
  // The last node has no motion of its own and repeats the previous delta.
  EXPECT_EQ(s[5].kind, kSplineSegSlerp);
  ExpectNear(s[5].delta, s[4].delta);
}

TEST(SplineMove, TheCurveKnowsItsLengthAndItsPoints) {
  // Equal tangents along the chord: the Hermite curve is the chord itself.
  const D3DXVECTOR3 a(0, 0, 0), b(10, 0, 0), t(10, 0, 0);
  EXPECT_NEAR(TSpline::Length(a, t, b, t, 100), 10.0f, 1e-4f);
  TSpline curve(100);
  curve.Build(a, t, b, t);
  ExpectNear(curve.PointAt(2.5f), D3DXVECTOR3(2.5f, 0, 0));
  ExpectNear(curve.PointAt(50), b);
  // Zero tangents: the curve runs along the chord, slowly at both ends
  // (3s^2 - 2s^3), so a quarter of its length lies past a quarter of its
  // parameter (where it has come only 0.156 of the way).
  const D3DXVECTOR3 zero(0, 0, 0), one(1, 0, 0);
  EXPECT_NEAR(TSpline::Length(zero, zero, one, zero, 100), 1.0f, 1e-4f);
  curve.Build(zero, zero, one, zero);
  ExpectNear(curve.PointAt(0.25f), D3DXVECTOR3(0.25f, 0, 0));
  ExpectNear(curve.PointAt(0.9f), D3DXVECTOR3(0.9f, 0, 0));
}

TEST(SplineMove, TheViewTurnsHalfwayAtTheMiddleOfASegment) {
  EyeLog eye;
  TSplineMoveComponent flight(100, &eye);
  flight.PlaySpline({Node(0, 0, 2, 0, {1, 0, 0}), Node(10, 0, 2, 0, {0, 1, 0})}, nullptr);
  flight.Resume();
  flight.Step(1);
  D3DXVECTOR3 d;
  D3DXVec3Normalize(&d, &eye.dir);
  ExpectNear(d, D3DXVECTOR3(std::sqrt(0.5f), std::sqrt(0.5f), 0));
}

TEST(SplineMove, TheEndCallbackIsCalledOnceAndHaltDropsIt) {
  EyeLog eye;
  EndCount end;
  TSplineMoveComponent flight(100, &eye);
  // Nothing moves before Resume, and an empty list changes nothing.
  flight.PlaySpline({Node(0, 0, 1), Node(10, 0, 1)}, &end);
  flight.Step(5);
  EXPECT_EQ(end.ends, 0);
  flight.PlaySpline({}, nullptr);
  flight.Resume();
  flight.Step(0.5f);
  flight.Step(0.6f);
  flight.Step(1);
  EXPECT_EQ(end.ends, 1);
  ExpectNear(eye.eye, D3DXVECTOR3(10, 0, 0));
  // A halted flight never calls back, even once resumed.
  flight.PlaySpline({Node(0, 0, 1), Node(10, 0, 1)}, &end);
  flight.Halt();
  flight.Resume();
  flight.Step(2);
  EXPECT_EQ(end.ends, 1);
}

TEST(SplineMove, AFrameOverFiveThousandJumpsEndsInOneStep) {
  EyeLog eye;
  EndCount end;
  TSplineMoveComponent flight(100, &eye);
  TWayNodeArray nodes;
  for (int i = 0; i < 5000; ++i) nodes.push_back(Node(static_cast<float>(i), 0, 0));
  flight.PlaySpline(nodes, &end);
  flight.Resume();
  flight.Step(0.03f);
  EXPECT_EQ(end.ends, 1);
  ExpectNear(eye.eye, D3DXVECTOR3(4999, 0, 0));
}

}  // namespace
