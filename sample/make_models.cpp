// Writes the sample game's models with the model file writer: a small
// fighter ("ship.cm", with a coarser level of detail), a rocky asteroid
// ("asteroid.cm") and a station ("station.cm") whose ring turns as a model
// of its own ("station_ring.cm"). The writer leaves
// material groups out; each object here gets one, naming a material of the
// sample materials table, added before the object's end chunk.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "render/CM_Chunks.h"
#include "render/CM_Header.h"
#include "render/CM_Scene.h"

namespace {

constexpr float kPi = 3.14159265358979f;

struct Mesh {
  std::vector<CMVertex> verts;
  std::vector<uint32_t> tris;

  // A flat-shaded triangle (own vertices, face normal).
  void Face(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c) {
    D3DXVECTOR3 e1 = b - a, e2 = c - a;
    D3DXVECTOR3 n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
    float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (len > 0) n = n * (1.0f / len);
    uint32_t base = static_cast<uint32_t>(verts.size());
    const D3DXVECTOR3* p[3] = {&a, &b, &c};
    const float uv[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int i = 0; i < 3; ++i)
      verts.push_back({p[i]->x, p[i]->y, p[i]->z, n.x, n.y, n.z, uv[i][0], uv[i][1]});
    tris.insert(tris.end(), {base, base + 1, base + 2});
  }
  // A smooth vertex (its normal given).
  uint32_t Vertex(const D3DXVECTOR3& p, const D3DXVECTOR3& n, float u, float v) {
    verts.push_back({p.x, p.y, p.z, n.x, n.y, n.z, u, v});
    return static_cast<uint32_t>(verts.size() - 1);
  }
};

// One object's material group: the material name and all its triangles.
struct Group {
  std::string material;
  std::vector<uint32_t> tris;
  uint32_t color;
};

// Adds the object and its material group (indices are the object's).
CMGeomObjClass* Add(CMSceneClass& scene, std::vector<Group>& groups, const std::string& name, const Mesh& m,
                    const std::string& material) {
  auto* o = new CMGeomObjClass;
  o->Init(scene.GetStrings());
  o->SetNames(name, "", "");
  o->SetVertices(static_cast<uint32_t>(m.verts.size()));
  D3DXVECTOR3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
  for (uint32_t i = 0; i < m.verts.size(); ++i) {
    const CMVertex& v = m.verts[i];
    o->SetVertex(i, D3DXVECTOR3(v.x, v.y, v.z), D3DXVECTOR3(v.nx, v.ny, v.nz), v.u, v.v);
    lo = {std::fmin(lo.x, v.x), std::fmin(lo.y, v.y), std::fmin(lo.z, v.z)};
    hi = {std::fmax(hi.x, v.x), std::fmax(hi.y, v.y), std::fmax(hi.z, v.z)};
  }
  o->SetIndices(static_cast<uint32_t>(m.tris.size()));
  for (uint32_t i = 0; i < m.tris.size(); ++i) o->SetIndex(i, m.tris[i]);
  o->vectors[1] = lo;
  o->vectors[2] = hi;
  o->vectors[3] = (lo + hi) * 0.5f;
  o->color = 0xFFC0C0C0;
  scene.AddGeomObj(o);
  groups.push_back({material, m.tris, o->color});
  return o;
}

// One mesh of several parts.
Mesh Merge(const std::vector<Mesh>& parts) {
  Mesh all;
  for (const Mesh& m : parts) {
    const auto base = static_cast<uint32_t>(all.verts.size());
    all.verts.insert(all.verts.end(), m.verts.begin(), m.verts.end());
    for (uint32_t i : m.tris) all.tris.push_back(base + i);
  }
  return all;
}

// The mesh moved by an offset.
Mesh Moved(Mesh m, const D3DXVECTOR3& by) {
  for (CMVertex& v : m.verts) v.x += by.x, v.y += by.y, v.z += by.z;
  return m;
}

// The low-poly collision body: never drawn, so it has no material group.
void AddLowpoly(CMSceneClass& scene, const std::vector<Mesh>& parts) {
  std::vector<Group> none;
  Add(scene, none, "lowpoly", Merge(parts), "");
}

// A closed hull along +x (the heading of a unit): a nose, a ring of `sides`
// points, a tail ring and a tail point; rings are scaled by the width profile.
Mesh Hull(int sides) {
  Mesh m;
  const float rings[][3] = {{6.0f, 0.0f, 0.0f}, {3.0f, 1.0f, 0.7f}, {-2.0f, 1.4f, 0.9f}, {-4.0f, 0.8f, 0.6f}};
  std::vector<std::vector<D3DXVECTOR3>> pts;
  for (const auto& r : rings) {
    std::vector<D3DXVECTOR3> ring;
    for (int i = 0; i < sides; ++i) {
      float a = 2 * kPi * i / sides;
      ring.push_back({r[0], -r[1] * std::cos(a), r[2] * std::sin(a)});
    }
    pts.push_back(ring);
  }
  for (size_t k = 0; k + 1 < pts.size(); ++k)
    for (int i = 0; i < sides; ++i) {
      int j = (i + 1) % sides;
      // Wound so that the face normal points out of the hull (front faces outside).
      m.Face(pts[k][i], pts[k + 1][j], pts[k + 1][i]);
      if (k > 0) m.Face(pts[k][i], pts[k][j], pts[k + 1][j]);
    }
  D3DXVECTOR3 tail(-4.5f, 0, 0);
  for (int i = 0; i < sides; ++i) m.Face(pts.back()[(i + 1) % sides], tail, pts.back()[i]);
  return m;
}

// A flat swept wing on one side of a hull along +x: sign -1 for the left
// wing (toward +y), 1 for the right one (toward -y).
Mesh Wing(float sign) {
  Mesh m;
  D3DXVECTOR3 root1(1.5f, -sign * 1.2f, 0), root2(-2.5f, -sign * 1.2f, 0), tip1(-2.0f, -sign * 5.5f, 0.2f),
      tip2(-3.2f, -sign * 5.5f, 0.2f), top(-0.5f, -sign * 1.2f, 0.35f), bottom(-0.5f, -sign * 1.2f, -0.35f);
  // The faces below are listed for the left wing's outward winding; the right wing mirrors them.
  auto face = [&](const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c) {
    if (sign < 0) m.Face(a, b, c);
    else m.Face(a, c, b);
  };
  face(root1, tip1, top);
  face(top, tip1, tip2);
  face(top, tip2, root2);
  face(root1, bottom, tip1);
  face(bottom, tip2, tip1);
  face(bottom, root2, tip2);
  return m;
}

// The mesh turned about the x, y or z axis through the origin by the angle
// in degrees (positions and normals).
Mesh Turned(Mesh m, char axis, float degrees) {
  const float c = std::cos(degrees * kPi / 180.0f), s = std::sin(degrees * kPi / 180.0f);
  auto turn = [&](float& a, float& b) {
    const float ta = a * c - b * s, tb = a * s + b * c;
    a = ta, b = tb;
  };
  for (CMVertex& v : m.verts) {
    if (axis == 'x') turn(v.y, v.z), turn(v.ny, v.nz);
    if (axis == 'y') turn(v.z, v.x), turn(v.nz, v.nx);
    if (axis == 'z') turn(v.x, v.y), turn(v.nx, v.ny);
  }
  return m;
}

// A unit icosphere subdivided `levels` times, pushed in and out by a fixed
// sum of waves so that it looks like rock.
Mesh Asteroid(int levels, float radius) {
  const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
  std::vector<D3DXVECTOR3> p = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  std::vector<uint32_t> f = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2,
                             10, 7, 6, 7, 1, 8, 3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5,
                             2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1};
  auto unit = [](D3DXVECTOR3 v) { return v * (1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z)); };
  for (auto& v : p) v = unit(v);
  for (int l = 0; l < levels; ++l) {
    std::vector<uint32_t> g;
    for (size_t i = 0; i < f.size(); i += 3) {
      uint32_t a = f[i], b = f[i + 1], c = f[i + 2];
      auto mid = [&](uint32_t x, uint32_t y) {
        p.push_back(unit((p[x] + p[y]) * 0.5f));
        return static_cast<uint32_t>(p.size() - 1);
      };
      uint32_t ab = mid(a, b), bc = mid(b, c), ca = mid(c, a);
      g.insert(g.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
    }
    f = g;
  }
  Mesh m;
  for (size_t i = 0; i < f.size(); i += 3) {
    D3DXVECTOR3 q[3];
    for (int k = 0; k < 3; ++k) {
      const D3DXVECTOR3& v = p[f[i + k]];
      float bump = 1.0f + 0.18f * std::sin(3.1f * v.x + 1.3f) * std::cos(2.7f * v.y) + 0.08f * std::sin(7.3f * v.z);
      q[k] = v * (radius * bump);
    }
    m.Face(q[0], q[1], q[2]);
  }
  return m;
}

// A torus ring in the x-y plane, radius R, tube radius r.
Mesh Ring(float R, float r, int around, int tube) {
  Mesh m;
  for (int i = 0; i <= around; ++i)
    for (int j = 0; j <= tube; ++j) {
      float a = 2 * kPi * i / around, b = 2 * kPi * j / tube;
      D3DXVECTOR3 n(std::cos(b) * std::cos(a), std::cos(b) * std::sin(a), std::sin(b));
      D3DXVECTOR3 c(R * std::cos(a), R * std::sin(a), 0);
      m.Vertex(c + n * r, n, float(i) / around, float(j) / tube);
    }
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < tube; ++j) {
      uint32_t a = i * (tube + 1) + j, b = (i + 1) * (tube + 1) + j;
      m.tris.insert(m.tris.end(), {a, b, b + 1, a, b + 1, a + 1});
    }
  return m;
}

// A capped cylinder along z.
Mesh Hub(float radius, float half, int sides) {
  Mesh m;
  for (int i = 0; i < sides; ++i) {
    float a0 = 2 * kPi * i / sides, a1 = 2 * kPi * (i + 1) / sides;
    D3DXVECTOR3 p0(radius * std::cos(a0), radius * std::sin(a0), 0), p1(radius * std::cos(a1), radius * std::sin(a1), 0);
    D3DXVECTOR3 up(0, 0, half), down(0, 0, -half);
    m.Face(p0 + down, p1 + down, p1 + up);
    m.Face(p0 + down, p1 + up, p0 + up);
    m.Face(up, p0 + up, p1 + up);
    m.Face(down, p1 + down, p0 + down);
  }
  return m;
}

// A gun barrel along +x from the pivot: a thin capped cylinder turned from z
// onto x, raised above the turret's base.
Mesh Barrel(float length, float radius, float height) {
  Mesh m;
  const Mesh along = Hub(radius, length / 2, 6);
  // (x, y, z) -> (z, y, -x) turns z onto x and keeps the winding.
  auto turn = [&](const CMVertex& v) { return D3DXVECTOR3(v.z + length / 2, v.y, height - v.x); };
  for (size_t i = 0; i + 2 < along.tris.size(); i += 3)
    m.Face(turn(along.verts[along.tris[i]]), turn(along.verts[along.tris[i + 1]]), turn(along.verts[along.tris[i + 2]]));
  return m;
}

// The ship's exchangeable parts.

// A capped cylinder along +x from x = 0 to x = length (z turned onto x; the
// turn keeps the winding): the ship's parts point along its heading.
Mesh AlongX(float radius, float length, int sides) {
  Mesh m;
  const Mesh along = Hub(radius, length / 2, sides);
  auto turn = [&](const CMVertex& v) { return D3DXVECTOR3(v.z + length / 2, -v.x, -v.y); };
  for (size_t i = 0; i + 2 < along.tris.size(); i += 3)
    m.Face(turn(along.verts[along.tris[i]]), turn(along.verts[along.tris[i + 1]]), turn(along.verts[along.tris[i + 2]]));
  return m;
}

// A small closed tetrahedron about the origin, wound outwards: the body of
// a mounting point, which is never drawn (its object matrix is what counts).
Mesh Mount(float size) {
  Mesh m;
  const D3DXVECTOR3 p[4] = {{size, 0, 0}, {0, size, 0}, {0, 0, size}, {0, 0, 0}};
  const D3DXVECTOR3 centre = (p[0] + p[1] + p[2] + p[3]) * 0.25f;
  const int faces[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
  for (const auto& f : faces) {
    const D3DXVECTOR3 &a = p[f[0]], &b = p[f[1]], &c = p[f[2]];
    const D3DXVECTOR3 e1 = b - a, e2 = c - a, out = (a + b + c) * (1.0f / 3) - centre;
    const D3DXVECTOR3 n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
    if (n.x * out.x + n.y * out.y + n.z * out.z > 0) m.Face(a, b, c);
    else m.Face(a, c, b);
  }
  return m;
}

// A wing pod hanging under a wing: a long capsule along x with a small
// fin on top, its engine nozzle at the back.
Mesh WingPod() { return Merge({Moved(AlongX(0.35f, 3.2f, 10), {-1.6f, 0, 0}), Moved(Hub(0.08f, 0.35f, 4), {-1.0f, 0, 0.55f})}); }

// A cube of half size h, its faces wound outwards.
Mesh Crate(float h) {
  Mesh m;
  const D3DXVECTOR3 c[8] = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                            {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
  const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
  for (const auto& q : quads) {
    m.Face(c[q[0]], c[q[1]], c[q[2]]);
    m.Face(c[q[0]], c[q[2]], c[q[3]]);
  }
  return m;
}

// A box between two corners, its faces wound outwards.
Mesh Slab(const D3DXVECTOR3& lo, const D3DXVECTOR3& hi) {
  const D3DXVECTOR3 half = (hi - lo) * 0.5f, centre = (hi + lo) * 0.5f;
  Mesh m = Crate(1.0f);
  for (CMVertex& v : m.verts)
    v.x = centre.x + v.x * half.x, v.y = centre.y + v.y * half.y, v.z = centre.z + v.z * half.z;
  return m;
}

// The cockpit about its origin, five units ahead of the pilot's seat at
// (-5, 0, 0) looking along +x, the ship's heading (the unit's centre stays in
// view): a dashboard below the line of sight, two pillars and a roof bar
// framing the view, all beyond the camera's near plane (3 units).
Mesh Cockpit() {
  return Merge({Slab({-1.0f, -5.0f, -3.5f}, {2.0f, 5.0f, -1.5f}), Slab({-0.5f, -3.9f, -1.5f}, {0.1f, -3.4f, 2.8f}),
                Slab({-0.5f, 3.4f, -1.5f}, {0.1f, 3.9f, 2.8f}), Slab({-0.5f, -3.9f, 2.8f}, {0.1f, 3.9f, 3.3f})});
}

// A forward gun: a barrel along +x on a short round block.
Mesh Gun() { return Merge({AlongX(0.12f, 2.2f, 8), Moved(Hub(0.25f, 0.15f, 8), {0.2f, 0, 0})}); }

// A flat screen of w x h in the y-z plane at x = 0, seen from both sides; the
// picture's top is +z and, seen from -x, it reads left to right along -y. A
// picture held bottom-up (a clip's) has its top at the texture's last row.
// The model format stores v negated.
Mesh Screen(float w, float h, bool bottomUp = false) {
  Mesh m;
  const D3DXVECTOR3 n(-1, 0, 0);
  const float top = bottomUp ? -1.0f : 0.0f, bottom = bottomUp ? 0.0f : -1.0f;
  const uint32_t a = m.Vertex({0, -w / 2, h / 2}, n, 1, top), b = m.Vertex({0, w / 2, h / 2}, n, 0, top);
  const uint32_t c = m.Vertex({0, w / 2, -h / 2}, n, 0, bottom), d = m.Vertex({0, -w / 2, -h / 2}, n, 1, bottom);
  m.tris.insert(m.tris.end(), {a, b, c, a, c, d, a, c, b, a, d, c});
  return m;
}

// A sphere of `rings` x `segments` quads about the origin, its normals
// outwards (or inwards, wound to be seen from inside, for a sky).
Mesh UVSphere(float radius, int rings, int segments, bool inside) {
  Mesh m;
  for (int i = 0; i <= rings; ++i)
    for (int j = 0; j <= segments; ++j) {
      const float t = kPi * float(i) / float(rings), p = 2 * kPi * float(j) / float(segments);
      const D3DXVECTOR3 n(std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t));
      m.Vertex(n * radius, inside ? -n : n, float(j) / float(segments), float(i) / float(rings));
    }
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      const uint32_t a = uint32_t(i * (segments + 1) + j), b = a + uint32_t(segments + 1);
      if (inside) m.tris.insert(m.tris.end(), {a, a + 1, b, b, a + 1, b + 1});
      else m.tris.insert(m.tris.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
  return m;
}

// A cap of the sphere of that radius around +x, up to the angle (radians)
// from the axis.
Mesh SphereCap(float radius, float angle, int rings, int segments) {
  Mesh m;
  for (int i = 0; i <= rings; ++i)
    for (int j = 0; j <= segments; ++j) {
      const float t = angle * float(i) / float(rings), p = 2 * kPi * float(j) / float(segments);
      const D3DXVECTOR3 n(std::cos(t), std::sin(t) * std::cos(p), std::sin(t) * std::sin(p));
      m.Vertex(n * radius, n, float(j) / float(segments), float(i) / float(rings));
    }
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      const uint32_t a = uint32_t(i * (segments + 1) + j), b = a + uint32_t(segments + 1);
      m.tris.insert(m.tris.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
  return m;
}

// A flat disc facing the origin at `at`, for a far bright body of the sky.
Mesh Disc(const D3DXVECTOR3& at, float radius, int sides) {
  Mesh m;
  D3DXVECTOR3 n = -at * (1.0f / std::sqrt(at.x * at.x + at.y * at.y + at.z * at.z));
  D3DXVECTOR3 u = std::fabs(n.z) < 0.9f ? D3DXVECTOR3(-n.y, n.x, 0) : D3DXVECTOR3(1, 0, 0);
  u = u * (1.0f / std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z));
  const D3DXVECTOR3 v(n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x);
  const uint32_t c = m.Vertex(at, n, 0.5f, 0.5f);
  for (int i = 0; i <= sides; ++i) {
    const float a = 2 * kPi * float(i) / float(sides);
    m.Vertex(at + (u * std::cos(a) + v * std::sin(a)) * radius, n, 0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a));
  }
  for (int i = 0; i < sides; ++i) m.tris.insert(m.tris.end(), {c, c + 1 + uint32_t(i), c + 2 + uint32_t(i)});
  return m;
}

void Append(std::string& out, CMHeaderClass& c) {
  out.append(reinterpret_cast<const char*>(c.GetHeader()), c.HeaderSize() + c.DataSize());
}

// The material chunk, its index list and its end chunk.
std::string MaterialChunks(CMStringsClass* strings, uint32_t nameId, const Group& g) {
  std::string out;
  CMHeaderClass m;
  m.Init(strings, 1, "", 0, CM_HDR_MATERIAL, CHUNK_MATERIAL);
  m.SetU32(20, nameId);
  float rgba[4];
  CMARGBToColor(g.color, rgba);
  for (uint32_t at : {32u, 48u, 64u})
    for (int i = 0; i < 4; ++i) m.SetF32(at + 4 * i, rgba[i]);
  Append(out, m);
  const auto count = static_cast<uint32_t>(g.tris.size());
  CMHeaderClass ix;
  ix.Init(strings, 1, "", count * CM_INDEX_SIZE, CM_HDR_INDEX_LIST, CHUNK_INDEX_LIST);
  ix.SetU32(20, count);
  if (count) std::memcpy(ix.GetData(), g.tris.data(), count * sizeof(uint32_t));
  Append(out, ix);
  CMHeaderClass end;
  end.Init(strings, 1, "", 0, CM_COMMON_HEADER, CHUNK_MATERIAL_END);
  Append(out, end);
  return out;
}

// Attachment points and bounding spheres of a model.
struct Helper {
  std::string name;
  D3DXVECTOR3 position;
};
struct Sphere {
  std::string name;
  D3DXVECTOR3 center;
  float radius;
};
struct Light {
  std::string name;
  D3DXVECTOR3 position;
  float color[4];
};
// Tracks of an animation file: each name with its frames, keys and the
// per-key value written as the key's weight (the file keeps percent).
struct TrackSpec {
  std::string name;
  float frames;
  std::vector<float> weights;
  std::vector<D3DXMATRIX> matrices;  // empty: identity keys
};

// A track's chunk and its end chunk.
std::string TrackChunks(CMStringsClass* strings, const TrackSpec& t);

// A camera of an animation file: where it stands, its field of view in
// degrees and, when it has keys, the track that moves it.
struct CameraSpec {
  std::string name;
  D3DXVECTOR3 position;
  float fov;
  std::vector<D3DXMATRIX> keys;
};

struct Extras {
  std::vector<Helper> helpers;
  std::vector<Sphere> spheres;
  std::vector<Light> lights;
  // Translations of the geometry objects, in the order they were added (the
  // writer keeps only rotation and scale).
  std::vector<D3DXVECTOR3> translations;
  // Key-frame tracks of geometry objects kept in the model itself: the
  // object's index in the order they were added, and its track.
  std::vector<std::pair<size_t, TrackSpec>> objectTracks;
};

void Matrix12(CMHeaderClass& c, uint32_t at, const D3DXVECTOR3& position) {
  const float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, position.x, position.y, position.z};
  for (int i = 0; i < 12; ++i) c.SetF32(at + 4 * i, m[i]);
}

// A chunk with no data of its own (list begin and end markers).
void Marker(std::string& out, CMStringsClass* strings, uint32_t type) {
  CMHeaderClass c;
  c.Init(strings, 1, "", 0, CM_COMMON_HEADER, type);
  Append(out, c);
}

// A list of named records: its begin marker, each record with its end
// marker, the list's end marker; nothing for an empty list.
template <class T, class Fill>
void ListChunks(std::string& out, CMStringsClass* strings, const std::vector<T>& items, uint32_t listBegin,
                uint32_t item, uint32_t headerSize, uint32_t itemEnd, uint32_t listEnd, Fill&& fill) {
  if (items.empty()) return;
  Marker(out, strings, listBegin);
  for (const T& x : items) {
    CMHeaderClass c;
    c.Init(strings, 1, "", 0, headerSize, item);
    c.SetU32(20, strings->AddString(x.name));
    for (int i = 0; i < 3; ++i) c.SetF32(28 + 4 * i, (&x.position.x)[i]);
    fill(c, x);
    Append(out, c);
    Marker(out, strings, itemEnd);
  }
  Marker(out, strings, listEnd);
}

// The helper list, the light list and the bounding-sphere chunks.
std::string ExtraChunks(CMStringsClass* strings, const Extras& x) {
  std::string out;
  ListChunks(out, strings, x.helpers, CHUNK_HELPER_LIST_BEGIN, CHUNK_HELPER, CM_HDR_HELPER, CHUNK_HELPER_END,
             CHUNK_HELPER_LIST_END, [](CMHeaderClass& c, const Helper& h) { Matrix12(c, 40, h.position); });
  ListChunks(out, strings, x.lights, CHUNK_LIGHT_LIST_BEGIN, CHUNK_LIGHT, CM_HDR_LIGHT, CHUNK_LIGHT_END,
             CHUNK_LIGHT_LIST_END, [](CMHeaderClass& c, const Light& l) {
               for (int i = 0; i < 3; ++i) c.SetF32(28 + 4 * i, (&l.position.x)[i]);
               for (int i = 0; i < 4; ++i) c.SetF32(44 + 4 * i, l.color[i]);
             });
  for (const Sphere& s : x.spheres) {
    CMHeaderClass c;
    c.Init(strings, 1, "", 0, CM_HDR_BOUNDING_SPHERE, CHUNK_BOUNDING_SPHERE);
    c.SetU32(20, strings->AddString(s.name));
    for (int i = 0; i < 3; ++i) c.SetF32(28 + 4 * i, (&s.center.x)[i]);
    c.SetF32(40, s.radius);
    Matrix12(c, 44, s.center);
    Append(out, c);
  }
  return out;
}

// The scene as the writer writes it, in memory; ok false when that fails.
std::string SceneBytes(CMSceneClass& scene, bool& ok) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* mem = open_memstream(&buf, &len);
  ok = mem && scene.WriteToFile(mem);
  if (mem) std::fclose(mem);
  std::string bytes(buf ? buf : "", buf ? len : 0);
  std::free(buf);
  return bytes;
}

// Writes the bytes through a temporary file renamed into place; with ok
// false (the bytes could not be made) only the report.
bool SaveBytes(const std::string& path, const std::string& out, bool ok) {
  const std::string temp = path + ".tmp";
  FILE* f = ok ? std::fopen(temp.c_str(), "wb") : nullptr;
  ok = f && std::fwrite(out.data(), 1, out.size(), f) == out.size();
  if (f) ok = std::fclose(f) == 0 && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(temp, path, ec);
  if (ok && !ec) return true;
  std::filesystem::remove(temp, ec);
  std::fprintf(stderr, "make_models: cannot write %s\n", path.c_str());
  return false;
}

// Writes the scene into memory, puts each object's material group before
// its end chunk and the helpers and spheres before the string table, then
// writes the file through a temporary file.
bool Write(CMSceneClass& scene, const std::vector<Group>& groups, const std::string& path, const Extras& extras = {}) {
  CMStringsClass* strings = scene.GetStrings();
  strings->AddString("");  // id 0 stays the empty string
  std::vector<uint32_t> nameIds;
  for (const Group& g : groups) nameIds.push_back(strings->AddString(g.material));
  const std::string extraChunks = ExtraChunks(strings, extras);
  std::vector<std::string> tracks(groups.size());
  for (const auto& [index, track] : extras.objectTracks)
    if (index < tracks.size()) tracks[index] = TrackChunks(strings, track);
  bool ok = true;
  std::string bytes = SceneBytes(scene, ok);
  // Chunks follow each other (header size, data size); groups close by order.
  std::string out;
  size_t at = 0, object = 0, placed = 0;
  while (ok && at + CM_COMMON_HEADER <= bytes.size()) {
    uint32_t words[3];
    std::memcpy(words, bytes.data() + at, sizeof words);
    const size_t size = size_t(words[0]) + words[1];
    if (size < CM_COMMON_HEADER || at + size > bytes.size()) ok = false;
    // The translation row of the object's matrix follows its 3 x 3 part.
    if (ok && words[2] == CHUNK_GEOMOBJECT && placed < extras.translations.size() && size >= 136)
      std::memcpy(bytes.data() + at + 124, &extras.translations[placed++], sizeof(D3DXVECTOR3));
    if (ok && words[2] == CHUNK_GEOMOBJECT_END && object < groups.size()) {
      out += MaterialChunks(strings, nameIds[object], groups[object]) + tracks[object];
      ++object;
    }
    if (ok && words[2] == CHUNK_STRING_LIST_BEGIN) out += extraChunks;
    out.append(bytes, at, size);
    at += size;
  }
  ok = ok && at == bytes.size() && object == groups.size();
  return SaveBytes(path, out, ok);
}

// A radar dish facing +x: a shallow bowl of `rings` rings around its axis
// with a feed horn on a short arm.
Mesh Dish(float radius, float depth, int sides, int rings) {
  Mesh m;
  auto point = [&](int ring, int side) {
    const float r = radius * ring / rings, a = 2 * kPi * side / sides;
    return D3DXVECTOR3(depth * (r / radius) * (r / radius), r * std::cos(a), r * std::sin(a));
  };
  for (int ring = 0; ring < rings; ++ring)
    for (int side = 0; side < sides; ++side) {
      const D3DXVECTOR3 a = point(ring, side), b = point(ring + 1, side), c = point(ring + 1, side + 1),
                        d = point(ring, side + 1);
      m.Face(a, b, c);
      m.Face(a, c, d);
      m.Face(a, c, b);  // the back of the bowl
      m.Face(a, d, c);
    }
  const D3DXVECTOR3 horn(depth + radius * 0.6f, 0, 0), w(0, 0.4f, 0), h(0, 0, 0.4f);
  m.Face(D3DXVECTOR3(0, 0, 0) - w, horn, D3DXVECTOR3(0, 0, 0) + w);
  m.Face(D3DXVECTOR3(0, 0, 0) - h, D3DXVECTOR3(0, 0, 0) + h, horn);
  return m;
}

// The radar's track "dish": one turn about the mast (z) in `keys` keys over
// `frames` frames, the dish at the mast's top.
TrackSpec RadarTrack(int keys, float frames, float top) {
  TrackSpec dish{"dish", frames, std::vector<float>(size_t(keys), 0.0f), {}};
  for (int k = 0; k < keys; ++k) {
    D3DXMATRIX m;
    D3DXMatrixRotationZ(&m, 2 * kPi * k / (keys - 1));
    m._43 = top;
    dish.matrices.push_back(m);
  }
  return dish;
}

std::string TrackChunks(CMStringsClass* strings, const TrackSpec& t) {
  std::string chunks;
  const auto keys = uint32_t(t.weights.size());
  CMHeaderClass track, end;
  track.Init(strings, 1, "", keys * CM_ANIMATION_KEY_SIZE, CM_HDR_ANIMATION_TRACK, CHUNK_ANIMATION_TRACK);
  track.SetU32(20, strings->AddString(t.name));
  track.SetF32(28, 0);
  track.SetF32(32, t.frames);
  track.SetU32(40, keys);
  for (uint32_t k = 0; k < keys; ++k) {
    uint8_t* key = track.GetData() + size_t(k) * CM_ANIMATION_KEY_SIZE;
    const float percent = t.weights[k] * 100.0f;
    std::memcpy(key + 8, &percent, 4);
    D3DXMATRIX m;
    if (k < t.matrices.size()) m = t.matrices[k];
    // The 4 x 3 rows of the key's matrix.
    float rows[12];
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) rows[r * 3 + c] = m.m[r][c];
    std::memcpy(key + 20, rows, sizeof rows);
  }
  end.Init(strings, 1, "", 0, CM_COMMON_HEADER, CHUNK_ANIMATION_TRACK_END);
  Append(chunks, track);
  Append(chunks, end);
  return chunks;
}

// The camera list: each camera's record, its track when it has keys, its
// end marker.
std::string CameraChunks(CMStringsClass* strings, const std::vector<CameraSpec>& cameras, float frames) {
  std::string out;
  if (cameras.empty()) return out;
  Marker(out, strings, CHUNK_CAMERA_LIST_BEGIN);
  for (const CameraSpec& cam : cameras) {
    CMHeaderClass c;
    c.Init(strings, 1, "", 0, CM_HDR_CAMERA, CHUNK_CAMERA);
    c.SetU32(20, strings->AddString(cam.name));
    c.SetU32(28, strings->AddString(""));
    Matrix12(c, 56, cam.position);
    c.SetF32(116, cam.fov);
    Append(out, c);
    if (!cam.keys.empty())
      out += TrackChunks(strings, {cam.name, frames, std::vector<float>(cam.keys.size(), 1.0f), cam.keys});
    Marker(out, strings, CHUNK_CAMERA_END);
  }
  Marker(out, strings, CHUNK_CAMERA_LIST_END);
  return out;
}

bool WriteAnimation(const std::string& path, const std::string& sceneName, float frames,
                    const std::vector<TrackSpec>& tracks, const std::vector<CameraSpec>& cameras = {}) {
  CMSceneClass scene;
  scene.sceneName = sceneName;
  CMStringsClass* strings = scene.GetStrings();
  strings->AddString("");
  std::string chunks;
  CMHeaderClass root;
  root.Init(strings, 1, "", 0, CM_HDR_ANIMATION_ROOT, CHUNK_ANIMATION_ROOT);
  root.SetU32(20, strings->AddString(sceneName));
  root.SetF32(28, 0);
  root.SetF32(32, frames);
  Append(chunks, root);
  for (const TrackSpec& t : tracks) chunks += TrackChunks(strings, t);
  chunks += CameraChunks(strings, cameras, frames);
  bool ok = true;
  std::string bytes = SceneBytes(scene, ok);
  // The animation follows the scene chunk, the first of the file.
  uint32_t first = 0;
  if (bytes.size() >= 8) {
    uint32_t words[2];
    std::memcpy(words, bytes.data(), sizeof words);
    first = words[0] + words[1];
  }
  ok = ok && first > 0 && first <= bytes.size();
  const std::string out = ok ? bytes.substr(0, first) + chunks + bytes.substr(first) : std::string();
  return SaveBytes(path, out, ok);
}

// The sample planet system (models/space): the environment model with its
// sky, its sun and the two places of the planets; the sky model; the two
// planet models, the blue one with an atmosphere layer.
bool WriteSpace(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  bool ok = true;
  // The sun stands in view of the sample camera, above its axis and nearer
  // than the planets, which it lights from the front.
  const D3DXVECTOR3 sun(29443.0f, -5649.0f, 1096.0f);
  {
    CMSceneClass s;
    std::vector<Group> none;
    s.sceneName = "sample_system";
    // The system's ambient light: the sides of hulls turned from the sun
    // still show their colours.
    s.sceneColor = 0xFF606070;
    Extras x;
    const Mesh mark = UVSphere(1.0f, 2, 3, false);
    Add(s, none, "sky:sample_sky", mark, "");
    x.translations.push_back({0, 0, 0});
    const struct {
      const char* name;
      float radius;
      D3DXVECTOR3 at;
    } places[] = {{"planet_red", 8000.0f, {50000.0f, -5000.0f, -12000.0f}},
                  {"planet_blue", 5000.0f, {40000.0f, -30000.0f, 6000.0f}}};
    for (const auto& p : places) {
      CMGeomObjClass* o = Add(s, none, p.name, mark, "");
      D3DXMatrixScaling(&o->matrix, p.radius, p.radius, p.radius);
      x.translations.push_back(p.at);
    }
    x.lights.push_back({"SUNLIGHT_1", sun, {1.0f, 0.95f, 0.85f, 1.0f}});
    // The sun's sphere: its lens flare stands at the centre.
    x.spheres.push_back({"SUNLIGHT_1_mesh", sun, 4000.0f});
    // The system's named points: where the sample ships start and where they fly.
    x.helpers = {{"start_a", {0, 0, 0}},
                 {"start_b", {-40.0f, 60.0f, 0}},
                 {"start_c", {-40.0f, -60.0f, 0}},
                 {"station_place", {1200.0f, 150.0f, 100.0f}},
                 {"container_place", {30.0f, -40.0f, -10.0f}},
                 {"waypoint_1", {1500.0f, 400.0f, 200.0f}},
                 // The player's ship: heading along +X under the station, its
                 // way out clear of the hull and the ring (the station stands
                 // 26 units above and below its centre).
                 {"pship_place", {1060.0f, 156.0f, 0.0f}},
                 // The stealthed pirate's post beside the ships' way to the station.
                 {"pirate_place", {600.0f, 150.0f, 50.0f}},
                 // An asteroid, a screen and a radar post beside the way.
                 {"asteroid_place", {700.0f, -60.0f, -40.0f}},
                 {"screen_place", {1100.0f, 300.0f, 180.0f}},
                 {"radar_place", {1150.0f, 20.0f, 100.0f}},
                 // The anchor the ships near the start guard.
                 {"anchor_place", {-300.0f, 0, 0}},
                 // Where the home scene's outpost location stands.
                 {"location:outpost", {900.0f, -600.0f, 0}},
                 // Where the outpost's raider holds, off its gate.
                 {"outpost_approach", {1000.0f, -520.0f, 50.0f}},
                 // The player's wingman, above and beside the player's ship,
                 // clear of the ships' way to the station.
                 {"wing_place", {960.0f, 280.0f, 40.0f}},
                 // The enemy's post a little off the player's way out, the
                 // anchor it guards: the player meets it some seconds into
                 // the flight.
                 {"enemy_place", {1900.0f, 260.0f, 160.0f}},
                 // The pirate's tender, behind the post it guards.
                 {"tender_place", {2050.0f, 330.0f, 220.0f}}};
    ok = Write(s, {}, dir + "/sample_system.cm", x) && ok;
  }
  {
    // A location of the sample mission: an outpost placed on one of the
    // system's named points, with named points of its own (one marks a fog
    // patch and stays out of the lists) and the sphere of its zone.
    CMSceneClass s;
    std::vector<Group> none;
    s.sceneName = "sample_outpost";
    Extras x;
    Add(s, none, "outpost_mark", UVSphere(1.0f, 2, 3, false), "");
    x.translations.push_back({0, 0, 0});
    x.helpers = {{"outpost_gate", {0, 0, 0}}, {"fog_haze", {40.0f, 0, 0}}, {"outpost_post", {-300.0f, 200.0f, 80.0f}}};
    x.spheres.push_back({"outpost_zone", {0, 0, 0}, 150.0f});
    ok = Write(s, {}, dir + "/sample_outpost.cm", x) && ok;
  }
  {
    // The home scene's outpost: the player's start, a guard post ("gen"
    // helper of the guard post kind), the gate trigger and two patrol anchors.
    CMSceneClass s;
    std::vector<Group> none;
    s.sceneName = "home_outpost";
    Extras x;
    Add(s, none, "outpost_beacon", UVSphere(1.0f, 2, 3, false), "");
    x.translations.push_back({0, 0, 0});
    x.helpers = {{"mission:start", {0, -300.0f, 0}},
                 {"gen:guardpost1", {0, 0, 0}},
                 {"trigger:gate", {60.0f, 0, 40.0f}},
                 {"anchor:patrol1", {400.0f, 150.0f, 60.0f}},
                 {"anchor:patrol2", {-300.0f, 150.0f, 60.0f}}};
    ok = Write(s, {}, dir + "/home_outpost.cm", x) && ok;
  }
  {
    CMSceneClass s;
    std::vector<Group> g;
    s.sceneName = "sky";
    Add(s, g, "base", UVSphere(1.0f, 12, 24, true), "space_sky");
    Add(s, g, "skytops", UVSphere(0.95f, 6, 12, true), "space_skytops");
    Add(s, g, "star_sun", Disc(sun * (0.9f / std::sqrt(sun.x * sun.x + sun.y * sun.y + sun.z * sun.z)), 0.03f, 16),
        "space_sun");
    ok = Write(s, g, dir + "/sky.cm") && ok;
  }
  {
    CMSceneClass s;
    std::vector<Group> g;
    s.sceneName = "planet_red";
    Add(s, g, "body", UVSphere(1.0f, 16, 32, false), "planet_red");
    ok = Write(s, g, dir + "/planet_red.cm") && ok;
  }
  {
    CMSceneClass s;
    std::vector<Group> g;
    s.sceneName = "planet_blue";
    Add(s, g, "body", UVSphere(1.0f, 16, 32, false), "planet_blue");
    Add(s, g, "air", UVSphere(1.08f, 16, 32, false), "planet_air");
    ok = Write(s, g, dir + "/planet_blue.cm") && ok;
  }
  return ok;
}

}  // namespace

// The preview models: a pilot's head whose smile is a morph target, with
// eyes (the first follows its own track), a headset, an antenna decoration
// loaded from its own model, a badge the mesh table adds, a background and
// a cabin light; a cargo pod for the item preview and the items' scene
// with its background.
bool WritePreviewModels(const std::string& dir) {
  bool ok = true;
  {
    CMSceneClass s;
    std::vector<Group> g;
    s.sceneName = "pilot";
    Mesh face = UVSphere(6.0f, 10, 16, false), smile = face;
    // The smile widens the lower front of the face.
    for (CMVertex& v : smile.verts)
      if (v.x > 3.0f && v.z < -1.0f) v.y *= 1.35f, v.z -= 0.8f;
    Add(s, g, "base", face, "hull");
    Add(s, g, "smile", smile, "hull");
    Add(s, g, "eye1", Moved(UVSphere(1.0f, 6, 8, false), {5.2f, -2.0f, 1.5f}), "hull");
    Add(s, g, "eye2", Moved(UVSphere(1.0f, 6, 8, false), {5.2f, 2.0f, 1.5f}), "hull");
    Add(s, g, "headset_mic", Moved(Hub(0.6f, 2.5f, 8), {4.0f, -5.5f, -2.0f}), "station_metal");
    Add(s, g, "exp_decor_antenna", Hub(0.3f, 0.3f, 4), "station_metal");
    Add(s, g, "pilot_badge", Moved(Hub(1.2f, 0.2f, 10), {5.0f, -3.0f, -4.5f}), "station_metal");
    Add(s, g, "background", Moved(Screen(60.0f, 45.0f), {-25.0f, 0, 0}), "hull");
    Extras x;
    x.lights.push_back({"cabin_light", {20.0f, 0, 10.0f}, {1.0f, 0.9f, 0.8f, 1.0f}});
    // Only the antenna's placeholder is placed by its matrix: on the crown.
    x.translations = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 6.0f}};
    ok = Write(s, g, dir + "/pilot.cm", x) && ok;
    // Two seconds: the smile comes and goes; the first eye looks left and right.
    const int keys = 61;
    std::vector<float> ones(size_t(keys), 1.0f), smileWeights;
    TrackSpec eye{"eye1", 60.0f, std::vector<float>(size_t(keys), 0.0f), {}};
    for (int k = 0; k < keys; ++k) {
      smileWeights.push_back(std::sin(kPi * k / (keys - 1)));
      D3DXMATRIX m;
      D3DXMatrixTranslation(&m, 0, 0.6f * std::sin(2 * kPi * k / (keys - 1)), 0);
      eye.matrices.push_back(m);
    }
    // The head's cinematic: its viewport's camera sways from the left of the
    // face to its right and back, looking at a still target on the face.
    CameraSpec camera{"camera", {32.0f, 0, 4.0f}, 40.0f, {}};
    for (int k = 0; k < keys; ++k) {
      D3DXMATRIX m;
      D3DXMatrixTranslation(&m, 32.0f, 10.0f * std::sin(2 * kPi * k / (keys - 1)), 4.0f);
      camera.keys.push_back(m);
    }
    const CameraSpec target{"camera_target", {0, 0, 1.0f}, 40.0f, {}};
    ok = WriteAnimation(dir + "/pilot.cma", "pilot", 60.0f,
                        {{"base", 60.0f, ones, {}}, {"smile", 60.0f, smileWeights, {}}, eye}, {camera, target}) &&
         ok;
  }
  {
    CMSceneClass s;
    std::vector<Group> g;
    s.sceneName = "exp_decor_antenna";
    Add(s, g, "base", Moved(Hub(0.25f, 2.0f, 6), {0, 0, 2.0f}), "station_metal");
    Extras x;
    x.lights.push_back({"antenna_tip", {0, 0, 4.2f}, {1.0f, 0.2f, 0.1f, 1.0f}});
    ok = Write(s, g, dir + "/exp_decor_antenna.cm", x) && ok;
  }
  {
    CMSceneClass s;
    std::vector<Group> g;
    s.sceneName = "cargo_pod";
    Add(s, g, "base", Merge({Hub(3.0f, 5.0f, 12), Moved(Hub(3.4f, 0.5f, 12), {0, 0, 4.0f}),
                             Moved(Hub(3.4f, 0.5f, 12), {0, 0, -4.0f})}),
        "station_metal");
    ok = Write(s, g, dir + "/cargo_pod.cm") && ok;
  }
  {
    CMSceneClass s;
    std::vector<Group> g;
    s.sceneName = "items_scene";
    Add(s, g, "background", Moved(Screen(60.0f, 45.0f), {-25.0f, 0, 0}), "hull");
    ok = Write(s, g, dir + "/items_scene.cm") && ok;
  }
  return ok;
}

// The sample fighter, every length times `k`: its hull and wings (with a
// coarser level of detail), its low-poly body, the mounting points, named
// points, bounding spheres and wing-tip lamps.
bool WriteShip(const std::string& path, const char* sceneName, float k) {
  auto sized = [k](Mesh m) {
    for (CMVertex& v : m.verts) v.x *= k, v.y *= k, v.z *= k;
    return m;
  };
  CMSceneClass s;
  std::vector<Group> g;
  s.sceneName = sceneName;
  Add(s, g, "hull", sized(Hull(12)), "hull");
  Add(s, g, "hull_lod_500", sized(Hull(5)), "hull");
  Add(s, g, "wing_l", sized(Wing(-1)), "flat_red");
  Add(s, g, "wing_r", sized(Wing(1)), "flat_red");
  // The whole ship as the scene builder draws it, with a coarser level
  // for when it is small on the screen.
  Add(s, g, "base", sized(Merge({Hull(12), Wing(-1), Wing(1)})), "hull");
  Add(s, g, "base_lod_5", sized(Merge({Hull(5), Wing(-1), Wing(1)})), "hull");
  // The gun mount on the ship's nose: a gun slot of the game sits at its matrix.
  CMGeomObjClass* mount = Add(s, g, "gun_slot", sized(Hub(0.3f, 0.05f, 8)), "hull");
  D3DXMatrixTranslation(&mount->matrix, 3.0f * k, 0, 0.55f * k);
  AddLowpoly(s, {sized(Hull(5)), sized(Wing(-1)), sized(Wing(1))});
  // Mounting points of the exchangeable parts (after every drawn object:
  // they have no material group): a pod under each wing, a gun beside the
  // hull on each side, and the laser ray under the nose.
  const struct {
    const char* name;
    D3DXVECTOR3 at;
  } mounts[] = {{"slot_wing_l", {-1.2f, 3.4f, -0.45f}}, {"slot_wing_r", {-1.2f, -3.4f, -0.45f}},
                {"slot_gun_l", {0.8f, 2.0f, -0.4f}},    {"slot_gun_r", {0.8f, -2.0f, -0.4f}},
                {"mesh:laser1", {4.2f, 0, -0.6f}},      {"slot_cockpit", {5.0f, 0, 0.8f}}};
  Extras x;
  // The objects so far stay where they are: the drawn ones (a group each) and the low-poly body.
  x.translations.assign(g.size() + 1, D3DXVECTOR3(0, 0, 0));
  for (const auto& mnt : mounts) {
    std::vector<Group> none;
    Add(s, none, mnt.name, Mount(0.05f), "");
    x.translations.push_back(mnt.at * k);
  }
  x.helpers = {{"muzzle_l", {2.0f, 1.6f, 0}}, {"muzzle_r", {2.0f, -1.6f, 0}},
               {"nozzle_l", {-4.4f, 0.5f, 0}}, {"nozzle_r", {-4.4f, -0.5f, 0}},
               // Where the chase camera starts from, behind and above.
               {"cam_from", {-15.0f, 0, 4.0f}}};
  x.spheres = {{"bs_nose", {3.0f, 0, 0}, 3.2f}, {"bs_body", {-1.8f, 0, 0}, 3.2f},
               {"bs_wing_l", {-1.6f, 3.6f, 0}, 2.6f}, {"bs_wing_r", {-1.6f, -3.6f, 0}, 2.6f}};
  // Position lights at the wing tips: red to port, green to starboard.
  x.lights = {{"lamp_wing_l", {-2.2f, 5.6f, 0.3f}, {1.0f, 0.15f, 0.1f, 1.0f}},
              {"lamp_wing_r", {-2.2f, -5.6f, 0.3f}, {0.1f, 1.0f, 0.2f, 1.0f}}};
  for (auto& h : x.helpers) h.position = h.position * k;
  for (auto& b : x.spheres) b.center = b.center * k, b.radius *= k;
  for (auto& l : x.lights) l.position = l.position * k;
  return Write(s, g, path, x);
}

// What is left of a destroyed fighter, k times its size: the hull rolled
// over and nosing down, both wings torn off and drifting apart from it, and
// loose plates of its skin, all scorched.
bool WriteShipWreck(const std::string& path, const char* sceneName, float k) {
  auto sized = [k](Mesh m) {
    for (CMVertex& v : m.verts) v.x *= k, v.y *= k, v.z *= k;
    return m;
  };
  const Mesh hull = Turned(Turned(Hull(12), 'x', 35.0f), 'y', 12.0f);
  const Mesh wingL = Moved(Turned(Wing(-1), 'x', 40.0f), {-1.5f, 2.4f, -1.6f});
  const Mesh wingR = Moved(Turned(Turned(Wing(1), 'x', -60.0f), 'z', 25.0f), {0.5f, -3.0f, 1.8f});
  const Mesh plates = Merge({Moved(Turned(Slab({-0.9f, -0.6f, -0.08f}, {0.9f, 0.6f, 0.08f}), 'x', 50.0f), {3.0f, 4.5f, 1.5f}),
                             Moved(Turned(Slab({-0.7f, -0.5f, -0.08f}, {0.7f, 0.5f, 0.08f}), 'y', 70.0f), {-5.5f, -3.5f, -1.2f})});
  CMSceneClass s;
  std::vector<Group> g;
  s.sceneName = sceneName;
  Add(s, g, "base", sized(Merge({hull, wingL, wingR, plates})), "hull_burnt");
  AddLowpoly(s, {sized(Turned(Turned(Hull(5), 'x', 35.0f), 'y', 12.0f))});
  return Write(s, g, path);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_models <models folder>\n");
    return 2;
  }
  std::string dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  bool ok = true;
  // The fighter every sample ship flies, and the player's own, the same
  // fighter drawn four times as large so that it reads in the chase view.
  ok = WriteShip(dir + "/ship.cm", "ship", 1.0f) && ok;
  ok = WriteShip(dir + "/player_ship.cm", "player_ship", 4.0f) && ok;
  // Their wrecks, each the size of its ship.
  ok = WriteShipWreck(dir + "/ship_wreck.cm", "ship_wreck", 1.0f) && ok;
  ok = WriteShipWreck(dir + "/player_wreck.cm", "player_wreck", 4.0f) && ok;
  {
    // The ship's gun turret: a round base turning about z and a barrel
    // pitching about y, its muzzle at the barrel's end.
    CMSceneClass s;
    std::vector<Group> g;
    s.sceneName = "turret";
    Add(s, g, "base", Moved(Hub(0.6f, 0.2f, 10), D3DXVECTOR3(0, 0, 0.2f)), "hull");
    Add(s, g, "cannon", Barrel(1.8f, 0.12f, 0.35f), "flat_red");
    Extras x;
    x.helpers = {{"weapon", {1.8f, 0, 0.35f}}, {"weapon_out", {2.0f, 0, 0.35f}}};
    ok = Write(s, g, dir + "/turret.cm", x) && ok;
  }
  {
    // The ship's wing pod: a part of its own with its engine nozzle.
    CMSceneClass s;
    std::vector<Group> g;
    s.sceneName = "wingpod";
    Add(s, g, "base", WingPod(), "flat_red");
    Extras x;
    x.helpers = {{"nozzle", {-1.7f, 0, 0}}};
    x.spheres = {{"bs_pod", {0, 0, 0}, 1.8f}};
    ok = Write(s, g, dir + "/wingpod.cm", x) && ok;
  }
  {
    // The ship's forward gun (gun model "gun"), its muzzle at the barrel's end.
    CMSceneClass s;
    std::vector<Group> g;
    s.sceneName = "gun";
    Add(s, g, "cannon", Gun(), "hull");
    Extras x;
    x.helpers = {{"weapon", {2.2f, 0, 0}}, {"weapon_out", {2.4f, 0, 0}}};
    x.spheres = {{"bs_gun", {1.1f, 0, 0}, 1.2f}};
    ok = Write(s, g, dir + "/gun.cm", x) && ok;
  }
  {
    // The ship's cockpit (gun model "cockpit"): drawn as the cannon of its
    // unit, with the pilot's eye ("cam_pos") and a point ahead of it along
    // the line of sight ("cam_dir").
    CMSceneClass s;
    std::vector<Group> g;
    s.sceneName = "cockpit";
    Add(s, g, "cannon", Cockpit(), "cockpit_panel");
    Extras x;
    x.helpers = {{"cam_pos", {-5.0f, 0, 0.4f}}, {"cam_dir", {5.0f, 0, 0.4f}}};
    x.spheres = {{"bs_cockpit", {0, 0, 0}, 6.0f}};
    ok = Write(s, g, dir + "/cockpit.cm", x) && ok;
  }
  {
    // The ship's laser ray: its emitter is a sub-object drawn by the ray's cannon.
    CMSceneClass s;
    std::vector<Group> g;
    s.sceneName = "laser";
    Add(s, g, "emitter", Merge({AlongX(0.18f, 0.5f, 8), Moved(AlongX(0.3f, 0.1f, 8), {-0.1f, 0, 0})}), "flat_red");
    Extras x;
    x.helpers = {{"weapon", {0.5f, 0, 0}}, {"weapon_out", {0.7f, 0, 0}}};
    x.spheres = {{"bs_laser", {0.2f, 0, 0}, 0.6f}};
    ok = Write(s, g, dir + "/laser.cm", x) && ok;
  }
  {
    // The rocket: a slim body along x (its heading) with a wider warhead ring.
    CMSceneClass s;
    std::vector<Group> g;
    s.sceneName = "missile";
    const Mesh body = Merge({Moved(AlongX(0.25f, 2.4f, 8), {-1.2f, 0, 0}), Moved(AlongX(0.4f, 0.3f, 8), {0.6f, 0, 0})});
    Add(s, g, "base", body, "flat_red");
    AddLowpoly(s, {AlongX(0.3f, 2.4f, 6)});
    Extras x;
    x.spheres = {{"bs_missile", {0, 0, 0}, 1.3f}};
    ok = Write(s, g, dir + "/missile.cm", x) && ok;
  }
  {
    CMSceneClass s;
    std::vector<Group> g;
    s.sceneName = "asteroid";
    Add(s, g, "asteroid", Asteroid(3, 20.0f), "rock");
    Add(s, g, "asteroid_lod_2000", Asteroid(1, 20.0f), "rock");
    Add(s, g, "base", Asteroid(3, 20.0f), "rock");
    Add(s, g, "base_lod_5", Asteroid(1, 20.0f), "rock");
    AddLowpoly(s, {Asteroid(1, 20.0f)});
    ok = Write(s, g, dir + "/asteroid.cm") && ok;
  }
  {
    // Debris of a destroyed ship: three loose pieces of hull, each a body a
    // burst's particles may carry (a particle shows one of them).
    CMSceneClass s;
    std::vector<Group> g;
    s.sceneName = "debris";
    Add(s, g, "plate", Slab({-1.2f, -0.8f, -0.1f}, {1.2f, 0.8f, 0.1f}), "hull");
    Add(s, g, "strut", Slab({-1.6f, -0.2f, -0.2f}, {1.6f, 0.2f, 0.2f}), "hull");
    Add(s, g, "chunk", Crate(0.6f), "hull");
    ok = Write(s, g, dir + "/debris.cm") && ok;
  }
  {
    CMSceneClass s;
    std::vector<Group> g;
    s.sceneName = "station";
    s.sceneColor = 0xFF8090A0;
    // The station's body; its ring turns as a part of its own ("station_ring.cm").
    Add(s, g, "base", Hub(12.0f, 20.0f, 24), "hull");
    AddLowpoly(s, {Ring(60.0f, 6.0f, 16, 6), Hub(12.0f, 20.0f, 8)});
    Extras x;
    x.helpers = {{"dock_front", {0, 0, 22.0f}}, {"dock_back", {0, 0, -22.0f}}};
    x.spheres.push_back({"bs_hub", {0, 0, 0}, 24.0f});
    for (int i = 0; i < 8; ++i) {
      const float a = 2 * kPi * i / 8;
      x.spheres.push_back({"bs_ring_" + std::to_string(i), {60.0f * std::cos(a), 60.0f * std::sin(a), 0}, 26.0f});
    }
    ok = Write(s, g, dir + "/station.cm", x) && ok;
  }
  {
    // A radar: a mast and a dish that turns on it, from the animation file.
    CMSceneClass s;
    std::vector<Group> g;
    s.sceneName = "radar";
    Add(s, g, "mast", Hub(1.2f, 8.0f, 12), "station_metal");
    Add(s, g, "dish", Dish(7.0f, 2.5f, 16, 4), "hull");
    ok = Write(s, g, dir + "/radar.cm") && ok;
    ok = WriteAnimation(dir + "/radar.cma", "radar", 90.0f, {RadarTrack(31, 90.0f, 9.0f)}) && ok;
  }
  {
    // The world's radar post: a tall mast ("base") and a large dish whose
    // track the model holds itself, so that the dish turns as a part of the
    // post's mesh entry.
    CMSceneClass s;
    std::vector<Group> g;
    s.sceneName = "radar_post";
    Add(s, g, "base", Hub(3.0f, 30.0f, 12), "station_metal");
    Add(s, g, "dish", Dish(20.0f, 7.0f, 16, 4), "hull");
    Extras x;
    x.objectTracks.push_back({1, RadarTrack(31, 90.0f, 32.0f)});
    ok = Write(s, g, dir + "/radar_post.cm", x) && ok;
  }
  {
    // A morphing blob: a base shape and a bulged target of the same
    // vertices; over one second the bulge's weight runs from 0 to 1.
    CMSceneClass s;
    std::vector<Group> g;
    s.sceneName = "blob";
    Mesh base = Asteroid(1, 5.0f), bulge = base;
    for (CMVertex& v : bulge.verts) v.z += v.z > 0 ? 3.0f : 0.0f;
    Add(s, g, "base", base, "hull");
    Add(s, g, "bulge", bulge, "hull");
    ok = Write(s, g, dir + "/blob.cm") && ok;
    std::vector<float> ramp, ones(31, 1.0f);
    for (int k = 0; k <= 30; ++k) ramp.push_back(k / 30.0f);
    ok = WriteAnimation(dir + "/blob.cma", "blob", 30.0f, {{"base", 30.0f, ones, {}}, {"bulge", 30.0f, ramp, {}}}) && ok;
  }
  {
    // The station's turning ring: a torus with four pods, so its turn shows.
    CMSceneClass s;
    std::vector<Group> g;
    s.sceneName = "station_ring";
    std::vector<Mesh> parts = {Ring(60.0f, 6.0f, 48, 12)};
    for (int i = 0; i < 4; ++i) {
      const float a = 2 * kPi * i / 4;
      parts.push_back(Moved(Hub(9.0f, 9.0f, 12), {60.0f * std::cos(a), 60.0f * std::sin(a), 0}));
    }
    Add(s, g, "base", Merge(parts), "station_metal");
    ok = Write(s, g, dir + "/station_ring.cm") && ok;
  }
  {
    // A screen for the sample clip.
    CMSceneClass s;
    std::vector<Group> g;
    s.sceneName = "screen";
    Add(s, g, "base", Screen(16.0f, 12.0f, true), "video_screen");
    ok = Write(s, g, dir + "/screen.cm") && ok;
  }
  {
    // A textured crate, 12 units across; the frame benchmark fills its scene with them.
    CMSceneClass s;
    std::vector<Group> g;
    s.sceneName = "crate";
    Add(s, g, "base", Crate(6.0f), "hull");
    AddLowpoly(s, {Crate(6.0f)});
    ok = Write(s, g, dir + "/crate.cm") && ok;
  }
  ok = WriteSpace(dir + "/space") && ok;
  {
    // Effect models: a shield flash, one part "fx1" (a cap of the unit sphere
    // on its +x side) that swells over half a second, and the plain sphere
    // of the sphere effects (its object "base").
    CMSceneClass s;
    std::vector<Group> g;
    s.sceneName = "shield_flash";
    Add(s, g, "fx1", SphereCap(1.0f, 0.7f, 4, 16), "hull");
    ok = Write(s, g, dir + "/shield_flash.cm") && ok;
    TrackSpec part{"fx1", 15.0f, std::vector<float>(16, 0.0f), {}};
    for (int k = 0; k <= 15; ++k) {
      D3DXMATRIX m;
      const float grow = 0.8f + 0.3f * k / 15.0f;
      D3DXMatrixScaling(&m, grow, grow, grow);
      part.matrices.push_back(m);
    }
    ok = WriteAnimation(dir + "/shield_flash.cma", "shield_flash", 15.0f, {part}) && ok;
    CMSceneClass sphere;
    std::vector<Group> sg;
    sphere.sceneName = "fx_sphere";
    Add(sphere, sg, "base", UVSphere(1.0f, 12, 16, false), "hull");
    ok = Write(sphere, sg, dir + "/fx_sphere.cm") && ok;
  }
  {
    // A portal: a ring "base" standing in the x = 0 plane, a disc "fx1" in
    // it, and the helpers "point01" (its centre) and "point02" above it that
    // give the clipping plane; three seconds of animation (90 frames).
    CMSceneClass s;
    std::vector<Group> g;
    s.sceneName = "portal";
    D3DXMATRIX stand;
    D3DXMatrixRotationY(&stand, kPi / 2);
    Mesh ring = Ring(8.0f, 0.8f, 24, 6);
    for (CMVertex& v : ring.verts) {
      const D3DXVECTOR3 p(v.x, v.y, v.z);
      D3DXVECTOR4 q;
      D3DXVec3Transform(&q, &p, &stand);
      v.x = q.x, v.y = q.y, v.z = q.z;
    }
    Add(s, g, "base", ring, "station_metal");
    Add(s, g, "fx1", Disc(D3DXVECTOR3(0.01f, 0, 0), 7.0f, 24), "hull");
    Extras x;
    x.helpers = {{"point01", {0, 0, 0}}, {"point02", {0, 0, 1}}};
    ok = Write(s, g, dir + "/portal.cm", x) && ok;
    ok = WriteAnimation(dir + "/portal.cma", "portal", 90.0f,
                        {{"base", 90.0f, std::vector<float>(91, 0.0f), {}},
                         {"fx1", 90.0f, std::vector<float>(91, 0.0f), {}}}) && ok;
  }
  {
    // A pointer: its part "arrow" (a shaft along +x and a thicker head at its
    // end), which a directed mesh effect turns towards its destination.
    CMSceneClass s;
    std::vector<Group> g;
    s.sceneName = "pointer";
    Add(s, g, "arrow", Merge({Barrel(20.0f, 0.8f, 0), Moved(Barrel(5.0f, 2.2f, 0), {20.0f, 0, 0})}), "flat_red");
    ok = Write(s, g, dir + "/pointer.cm") && ok;
  }
  ok = WritePreviewModels(dir) && ok;
  return ok ? 0 : 1;
}
