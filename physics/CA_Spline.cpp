/*
 * Turns a list of way nodes into timed segments and moves the camera along them. PlaySpline works
 * out the kind, length and time of the segments and puts the camera at the first node, but the
 * motion waits for Resume. Step then spends the frame time segment by segment: PositionStep sets
 * the eye, ViewStep turns the view, and StartSegment resets the counters they share. Curves go
 * through TSpline, which turns a distance travelled into a point, so that the eye keeps an even
 * speed.
 */
#include "physics/CA_Spline.h"

#include "render/RE_BaseRenderUnit.h"
#include "render/RE_GeometryHelpers.h"

namespace {

const D3DXVECTOR3 kXAxis(1, 0, 0);

using vlmath::Length;

D3DXVECTOR3 Hermite(const D3DXVECTOR3& a, const D3DXVECTOR3& ta, const D3DXVECTOR3& b, const D3DXVECTOR3& tb,
                    float s) {
  D3DXVECTOR3 r;
  D3DXVec3Hermite(&r, &a, &ta, &b, &tb, s);
  return r;
}

// Directions are kept as rotations of the x axis so that ViewStep can slerp between two of them;
// XAxisTurned gives the direction back.
D3DXQUATERNION RotationTo(const D3DXVECTOR3& v) {
  D3DXQUATERNION q;
  QuaternionBetweenVectors(kXAxis, v, q);
  return q;
}

D3DXVECTOR3 XAxisTurned(const D3DXQUATERNION& q) {
  D3DXVECTOR3 r;
  QuaternionRotateVector(q, kXAxis, r);
  return r;
}

}  // namespace

// ---- Curve ----

void TSpline::Build(const D3DXVECTOR3& a, const D3DXVECTOR3& ta, const D3DXVECTOR3& b, const D3DXVECTOR3& tb) {
  samples_.assign(n_, Sample{a, D3DXVECTOR3(0, 0, 0), 0});
  for (int j = 1; j < n_; ++j) {
    samples_[j].position = Hermite(a, ta, b, tb, static_cast<float>(j) / (n_ - 1));
    samples_[j - 1].delta = samples_[j].position - samples_[j - 1].position;
    samples_[j].distance = samples_[j - 1].distance + ::Length(samples_[j - 1].delta);
  }
  samples_.back().delta = tb;
  last_ = 0;
}

float TSpline::Length(const D3DXVECTOR3& a, const D3DXVECTOR3& ta, const D3DXVECTOR3& b, const D3DXVECTOR3& tb,
                      int n) {
  float length = 0;
  D3DXVECTOR3 previous = a;
  for (int j = 1; j <= n; ++j) {
    const D3DXVECTOR3 p = Hermite(a, ta, b, tb, static_cast<float>(j) / n);
    length += ::Length(p - previous);
    previous = p;
  }
  return length;
}

D3DXVECTOR3 TSpline::PointAt(float s) {
  if (samples_.empty()) return D3DXVECTOR3(0, 0, 0);
  // The search goes on from the last hit, so s must not fall between calls until Build sets last_
  // back to 0.
  for (size_t j = last_; j + 1 < samples_.size(); ++j) {
    const Sample& p = samples_[j];
    const float next = samples_[j + 1].distance;
    // The half-open test also skips a chord of no length, so the divisor below is never zero.
    // Between distances 10 and 14, s = 11 gives a quarter of the chord.
    if (p.distance <= s && s < next) {
      last_ = j;
      return p.position + p.delta * ((s - p.distance) / (next - p.distance));
    }
  }
  return samples_.back().position;
}

// ---- Motion ----

void TSplineMoveComponent::Halt() {
  onEnd_ = nullptr;
  index_ = 0;
  elapsed_ = travelled_ = 0;
  paused_ = true;
}

void TSplineMoveComponent::PlaySpline(const TWayNodeArray& nodes, ISplineEndCallback* onEnd) {
  if (nodes.empty()) return;
  // 1. Halted, with the new end callback.
  const size_t k = nodes.size() - 1;
  segs_.assign(nodes.size(), TSplineSegment{});
  // Halt clears the end callback, so the new one has to be set after it.
  Halt();
  onEnd_ = onEnd;
  lookTarget_.Clear();
  // 2. The nodes.
  for (size_t i = 0; i <= k; ++i) {
    const TWayNode& n = nodes[i];
    TSplineSegment& s = segs_[i];
    s.position = n.position;
    s.directionRotation = RotationTo(n.direction);
    s.upRotation = RotationTo(Length(n.up) == 0 ? D3DXVECTOR3(0, 0, 1) : n.up);
    s.time = n.moveTime;
    if (n.useSpeed) {
      // The time of 1 only keeps the segment from being taken for a jump; part 3 puts length /
      // speed in its place, so 50 units at speed 25 take 2 seconds. A speed of 0 makes a jump.
      if (n.speed != 0) {
        s.kind |= kSplineSegSpeed;
        s.speed = n.speed;
        s.time = 1;
      } else {
        s.time = 0;
      }
    }
    if (i < k) {
      s.delta = nodes[i + 1].position - n.position;
      s.length = Length(s.delta);
    } else if (k > 0) {
      s.delta = segs_[k - 1].delta;
    }
    s.directionObject.Set(n.directionObject);
    s.kind |= n.directionObject ? kSplineSegLookAt : kSplineSegSlerp;
    if (n.directionObject && i == 0) lookTarget_.Set(n.directionObject);
    if (i < k) {
      // No time wins over no length. With only two nodes both tangents equal the chord, so a curve
      // would be the same straight line.
      if (s.time == 0)
        s.kind |= kSplineSegJump;
      else if (s.length == 0)
        s.kind |= kSplineSegZero;
      else if (nodes.size() > 2 && n.useSpline)
        s.kind |= kSplineSegCurve;
      else
        s.kind |= kSplineSegLine;
    }
  }
  // 3. Curve lengths and the times of a given speed.
  for (size_t i = 0; i < k; ++i) {
    TSplineSegment& s = segs_[i];
    if (s.kind & kSplineSegCurve)
      s.length = TSpline::Length(s.position, s.delta, segs_[i + 1].position, segs_[i + 1].delta, 100);
    if (s.kind & kSplineSegSpeed) s.time = s.length / s.speed;
  }
  // 4. The first segment's curve and speed; the camera at the first node.
  if (segs_[0].kind & kSplineSegCurve) curve_.Build(segs_[0].position, segs_[0].delta, segs_[1].position, segs_[1].delta);
  speed_ = segs_[0].time != 0 ? segs_[0].length / segs_[0].time : 0;
  if (!camera_) return;
  camera_->SetEyePosition(segs_[0].position);
  camera_->SetDirection(XAxisTurned(segs_[0].directionRotation));
  camera_->SetUpVector(XAxisTurned(segs_[0].upRotation));
}

void TSplineMoveComponent::StartSegment(size_t i) {
  index_ = i;
  elapsed_ = travelled_ = 0;
  const TSplineSegment& s = segs_[i];
  speed_ = s.time != 0 ? s.length / s.time : 0;
  if (s.kind & kSplineSegLookAt) lookTarget_.Set(s.directionObject.Get());
  if (s.kind & kSplineSegCurve) curve_.Build(s.position, s.delta, segs_[i + 1].position, segs_[i + 1].delta);
}

// elapsed_ must already include dt: a line is placed by elapsed_ / time, while a curve adds to its
// own distance. A segment of no length sets nothing, and the eye waits there.
void TSplineMoveComponent::PositionStep(float dt) {
  const TSplineSegment& s = segs_[index_];
  if (s.kind & kSplineSegCurve) {
    travelled_ += speed_ * dt;
    camera_->SetEyePosition(curve_.PointAt(travelled_));
  } else if (s.kind & kSplineSegLine) {
    camera_->SetEyePosition(s.position + s.delta * (elapsed_ / s.time));
  } else if (s.kind & kSplineSegJump) {
    camera_->SetEyePosition(segs_[index_ + 1].position);
  }
}

// Runs after PositionStep, because looking at an object needs the new eye position.
void TSplineMoveComponent::ViewStep() {
  const TSplineSegment& s = segs_[index_];
  if ((s.kind & kSplineSegSlerp) && index_ + 1 < segs_.size()) {
    const float t = s.time != 0 ? elapsed_ / s.time : 1;
    D3DXQUATERNION q;
    D3DXQuaternionSlerp(&q, &s.directionRotation, &segs_[index_ + 1].directionRotation, t);
    camera_->SetDirection(XAxisTurned(q));
  } else if (s.kind & kSplineSegLookAt) {
    if (TBaseRenderUnit* target = lookTarget_.Get()) {
      D3DXVECTOR3 at, eye;
      target->GetPosition(at);
      camera_->GetEyePosition(eye);
      camera_->SetDirection(at - eye);
    }
  }
}

void TSplineMoveComponent::Step(float dt) {
  // A loop, not a call per segment: a long frame may cross many short segments.
  for (;;) {
    if (paused_ || !camera_ || segs_.empty()) return;
    if (index_ + 1 >= segs_.size()) {
      // A single node: there is nothing to fly, and the motion is over at once.
      if (ISplineEndCallback* end = onEnd_) {
        // Cleared before the call, so that it comes only once and a callback that starts another
        // spline keeps the one it sets.
        onEnd_ = nullptr;
        end->OnSplineEnd();
      }
      return;
    }
    const float time = segs_[index_].time;
    const float a = elapsed_ + dt;
    if (a < time) {
      elapsed_ = a;
      PositionStep(dt);
      ViewStep();
      return;
    }
    // What the segment still needed: with time 2, elapsed 1.5 and dt 0.75, a is 2.25, part is 0.5,
    // and 0.25 goes on to the next segment.
    const float part = dt - (a - time);
    elapsed_ += part;
    PositionStep(part);
    ViewStep();
    if (index_ + 2 < segs_.size()) {
      StartSegment(index_ + 1);
      dt = a - time;
      continue;
    }
    // The last segment is over: the camera stays at the last node.
    index_ = segs_.size() - 1;
    if (ISplineEndCallback* end = onEnd_) {
      onEnd_ = nullptr;
      end->OnSplineEnd();
    }
    return;
  }
}
