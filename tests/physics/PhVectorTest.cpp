// The vector object of the physics: every write keeps the previous value,
// a short vector has no direction, the "To" forms never write.
#include <gtest/gtest.h>

#include <cmath>

#include "physics/PE_PhVector.h"

namespace {

using vlmath::kPi;

// Compares with a tolerance because normalising and rotating leave rounding errors in the
// components.
void ExpectVec(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// Owns one vector and gives it back through Free when the test's scope ends, also when an
// assertion leaves early. Do not copy one, as both copies would free the same vector.
struct Vec {
  TPhVector* v = new TPhVector();
  ~Vec() { v->Free(); }
  TPhVector* operator->() { return v; }
};

// The length of such a vector is still reported as it is; only its direction reads as zero.
// SetLength scales the direction, so asking for 10 gives a zero vector instead of blowing up
// noise. 0.0002 lies just above the limit and normalises as usual.
TEST(PhVector, AVectorOfLengthAtMostOneTenThousandthHasNoDirection) {
  Vec v;
  v->Set(D3DXVECTOR3(0, 0, 0.00005f));
  EXPECT_FLOAT_EQ(v->GetLength(), 0.00005f);
  ExpectVec(v->Direction(), D3DXVECTOR3(0, 0, 0));
  v->SetLength(10);
  ExpectVec(v->Vector(), D3DXVECTOR3(0, 0, 0));
  v->Set(D3DXVECTOR3(0, 0, 0.0002f));
  ExpectVec(v->Direction(), D3DXVECTOR3(0, 0, 1));
  v->Normalize();
  ExpectVec(v->Vector(), D3DXVECTOR3(0, 0, 1));
}

TEST(PhVector, WritesKeepThePreviousValueAndTheToFormsLeaveEverything) {
  Vec v, other;
  const D3DXVECTOR3 a(3, 4, 0), b(0, 0, 2);
  v->Set(a);
  v->Set(b);
  D3DXVECTOR3 out;
  v->GetPrevVector(out);
  ExpectVec(out, a);
  EXPECT_FLOAT_EQ(v->GetPrevLength(), 5.0f);
  other->Set(D3DXVECTOR3(1, 0, 0));
  // Reading forms.
  v->AddTo(a, out);
  ExpectVec(out, D3DXVECTOR3(3, 4, 2));
  // The order of the operands matters here: the result is v minus other, and below it is v cross
  // other, (0, 0, 2) x (1, 0, 0) = (0, 2, 0). Swapped operands would turn the signs round.
  v->SubtractToFrom(other.v, out);
  ExpectVec(out, D3DXVECTOR3(-1, 0, 2));
  v->CrossToFrom(other.v, out);
  ExpectVec(out, D3DXVECTOR3(0, 2, 0));
  v->ScaleTo(out, 3);
  ExpectVec(out, D3DXVECTOR3(0, 0, 6));
  // The rotated result is not looked at; the call is here so that the checks below prove it wrote
  // nothing to v.
  v->RotateTo(D3DXVECTOR3(1, 0, 0), out, kPi / 2);
  EXPECT_FLOAT_EQ(v->Dot(a), 0.0f);
  EXPECT_FLOAT_EQ(v->DotFrom(other.v), 0.0f);
  v->GetPrevVector(out);
  ExpectVec(out, a);  // nothing was written
  ExpectVec(v->Vector(), b);
  // Writing forms hand out the new value too.
  v->AddFrom(other.v, out);
  ExpectVec(out, D3DXVECTOR3(1, 0, 2));
  ExpectVec(v->Vector(), out);
  v->GetPrevVector(out);
  ExpectVec(out, b);
  v->Negate();
  ExpectVec(v->Vector(), D3DXVECTOR3(-1, 0, -2));
}

TEST(PhVector, DirectionsAndAnglesAtTheirEdges) {
  Vec v, zero;
  v->Set(D3DXVECTOR3(2, 0, 0));
  D3DXVECTOR3 none(0, 0, 0);
  // Had this counted as a write of the unchanged value, the previous value would now be (2, 0, 0)
  // instead of the initial zero.
  v->SetDirection(none);  // ignored, even the previous value stays
  D3DXVECTOR3 prev;
  v->GetPrevVector(prev);
  ExpectVec(prev, D3DXVECTOR3(0, 0, 0));
  D3DXVECTOR3 d(0, 3, 0);
  // The length of 2 is kept, so the new vector is (0, 2, 0) although the direction came in with
  // length 3.
  v->SetDirection(d);
  ExpectVec(d, D3DXVECTOR3(0, 1, 0));  // the caller's vector is normalised
  ExpectVec(v->Vector(), D3DXVECTOR3(0, 2, 0));

  struct Case {
    D3DXVECTOR3 a, b;
    float angle;
  } cases[] = {
      {{1, 1, 0}, {1, 1, 0}, 0},
      {{1, 0, 0}, {0, 0, 0}, kPi / 2},  // a zero vector: cosine 0
      {{1, 0, 0}, {-3, 0, 0}, kPi},
      {{1, 0, 0}, {1, 1, 0}, kPi / 4},
  };
  for (const Case& c : cases) {
    v->Set(c.a);
    // The tolerance is wide because the arc cosine is steep near 1 and -1: a cosine one rounding
    // step below 1 already gives an angle of about 0.0003.
    EXPECT_NEAR(v->AngleTo(c.b), c.angle, 1e-3f);
  }
  EXPECT_FLOAT_EQ(zero->CosAngleTo(D3DXVECTOR3(1, 0, 0)), 0.0f);
}

// A quarter turn about +Z takes +X to -Y. The second turn starts from that written result and goes
// on to -X, and its axis of length 5 must turn by the same angle as a unit axis.
TEST(PhVector, RotationTurnsByMinusTheAngleAboutTheAxis) {
  Vec v;
  v->Set(D3DXVECTOR3(1, 0, 0));
  D3DXVECTOR3 out;
  v->Rotate(D3DXVECTOR3(0, 0, 1), out, kPi / 2);
  ExpectVec(out, D3DXVECTOR3(0, -1, 0));
  ExpectVec(v->Vector(), D3DXVECTOR3(0, -1, 0));
  Vec axis;
  axis->Set(D3DXVECTOR3(0, 0, 5));  // not normalised
  v->RotateFrom(axis.v, out, kPi / 2);
  ExpectVec(v->Vector(), D3DXVECTOR3(-1, 0, 0));
}

}  // namespace
