/*
 * Turns the bytes of a model file into the record lists of CMModelData. CMParseModel runs a
 * Parser, which walks the file twice: first to collect the string table, then to read the records,
 * whose names are ids into that table. A single position moves through the buffer; Header checks a
 * chunk against the remaining bytes and steps over its header, and the routine for that chunk must
 * step over its data before the next Header call. Damage that the checks find is thrown as
 * CMFormatError and becomes a false result with its text. Universal helpers are derived last, from
 * the finished lists.
 */
#include "render/CM_Reader.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "render/CM_Chunks.h"

static_assert(std::endian::native == std::endian::little, "model files are read in place as little-endian");

namespace {

// A damaged or unsupported file; the text is the report.
struct CMFormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string Hex8(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

// One chunk header in the buffer. Its size and its data part have been
// checked against the buffer.
struct Chunk {
  size_t at = 0;  // offset of the chunk
  uint32_t headerSize = 0, dataSize = 0, type = 0;
  const uint8_t* h = nullptr;     // the header
  const uint8_t* data = nullptr;  // the data part

  // Offsets count from the start of the header and are not checked here, so NeedHeader must come
  // first; memcpy is used because a chunk may start at any alignment.
  uint32_t U32(uint32_t off) const {
    uint32_t v;
    std::memcpy(&v, h + off, 4);
    return v;
  }
  float F32(uint32_t off) const {
    float v;
    std::memcpy(&v, h + off, 4);
    return v;
  }
  D3DXVECTOR3 Vec(uint32_t off) const { return {F32(off), F32(off + 4), F32(off + 8)}; }
  void Floats(uint32_t off, float* out, int n) const { std::memcpy(out, h + off, 4 * static_cast<size_t>(n)); }
  // Twelve floats (rows 1 to 3 of the rotation and scale part, then the
  // translation row) as a 4 x 4 matrix with 0, 0, 0, 1 as its last column.
  D3DXMATRIX Matrix12(uint32_t off) const { return MatrixFrom(h + off); }

  static D3DXMATRIX MatrixFrom(const uint8_t* p) {
    float f[12];
    std::memcpy(f, p, sizeof f);
    D3DXMATRIX m;
    // Source floats run three to a row, so row 3 column 0, the x translation, is f[9].
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 3; ++c) m.m[r][c] = f[r * 3 + c];
      m.m[r][3] = r == 3 ? 1.0f : 0.0f;
    }
    return m;
  }
};

// Records copied out of the file's bytes into a new list: aligned data (the
// usual case) as it stands, without clearing the list first.
template <class T>
std::vector<T> CopyRecords(const uint8_t* p, uint32_t count) {
  static_assert(std::is_trivially_copyable_v<T>);
  // Typed reads need an aligned address; for a chunk at an odd offset the path below copies bytes
  // instead.
  if (reinterpret_cast<uintptr_t>(p) % alignof(T) == 0) {
    const auto* first = reinterpret_cast<const T*>(p);
    return std::vector<T>(first, first + count);
  }
  std::vector<T> v(count);
  if (count) std::memcpy(v.data(), p, size_t(count) * sizeof(T));
  return v;
}

// Whether any index is at or above the limit: blocks of 64 without branches,
// which the compiler turns into vector compares.
bool AnyAtOrAbove(const std::vector<uint32_t>& idx, size_t limit) {
  // No 32-bit index can reach such a limit, and the cast below would cut it.
  if (limit > UINT32_MAX) return false;
  const uint32_t top = static_cast<uint32_t>(limit);
  const uint32_t* p = idx.data();
  uint32_t bad = 0;
  size_t i = 0;
  // 130 indices make two blocks of 64, and the loop after this one takes the last 2. With a limit
  // of 0 any index counts as bad.
  for (; i + 64 <= idx.size(); i += 64)
    for (int k = 0; k < 64; ++k) bad |= p[i + k] >= top;
  for (; i < idx.size(); ++i) bad |= p[i] >= top;
  return bad != 0;
}

class Parser {
 public:
  Parser(const uint8_t* d, size_t n, const std::string& file, CMModelData& out) : d_(d), n_(n), file_(file), m_(out) {}

  // Strings come first because records refer to them by id and the table may stand after them in
  // the file. The second walk starts again at byte 0, where the string chunks fall to TopLevel's
  // default and are skipped. Either end kind stops it, and bytes after that are not read as
  // records.
  void Run() {
    LoadStrings();
    pos_ = 0;
    for (;;) {
      if (pos_ >= n_) Fail("the end chunk is missing");
      Chunk c = Header();
      if (c.type == CHUNK_END_OF_FILE || c.type == CHUNK_END) break;
      TopLevel(c);
    }
    BuildUniversalHelpers();
  }

 private:
  // The byte in the text is pos_, which Header moves past the header once its checks pass; an
  // error found later therefore names the chunk's data part or a place after it, not the chunk's
  // start.
  [[noreturn]] void Fail(const std::string& why) const {
    throw CMFormatError("CMTreeClass.LoadFromFile: damaged file " + file_ + " at byte " + std::to_string(pos_) +
                        ": " + why);
  }
  [[noreturn]] static void FailExact(const std::string& text) { throw CMFormatError(text); }

  // Reads the header at the position; the position then stands at its data part.
  Chunk Header() {
    Chunk c;
    c.at = pos_;
    // The position is kept at or below n_, so this does not wrap.
    size_t left = n_ - pos_;
    if (left < CM_COMMON_HEADER) Fail("the file ends inside a chunk header");
    std::memcpy(&c.headerSize, d_ + pos_, 4);
    std::memcpy(&c.dataSize, d_ + pos_ + 4, 4);
    std::memcpy(&c.type, d_ + pos_ + 8, 4);
    // The minimum of 20 also guarantees progress: the position grows with every header, so the
    // walks end.
    if (c.headerSize < CM_COMMON_HEADER) Fail("header size " + std::to_string(c.headerSize) + " is too small");
    // This check must come before the next one, whose left - headerSize would wrap round for an
    // oversized header and let almost any data size pass. With 100 bytes left and a header of 60,
    // data may take up to 40.
    if (c.headerSize > left) Fail("header size " + std::to_string(c.headerSize) + " runs past the end of the file");
    if (c.dataSize > left - c.headerSize)
      Fail("data size " + std::to_string(c.dataSize) + " runs past the end of the file");
    c.h = d_ + pos_;
    c.data = c.h + c.headerSize;
    pos_ += c.headerSize;
    return c;
  }
  // The next header inside a group; the group's end must come before the file ends.
  Chunk Member(const char* group) {
    if (pos_ >= n_) Fail(std::string(group) + " has no end chunk");
    return Header();
  }
  // Computed from the chunk's own start, so calling it twice, or after the position has moved,
  // gives the same result. The sum starts with a size_t, so on a 64-bit platform it is not cut to
  // 32 bits.
  void Skip(const Chunk& c) { pos_ = c.at + c.headerSize + c.dataSize; }
  void NeedHeader(const Chunk& c, uint32_t size) {
    if (c.headerSize < size)
      Fail("chunk " + Hex8(c.type) + " has a header of " + std::to_string(c.headerSize) + " bytes, needs " +
           std::to_string(size));
  }
  // Kinds without a data part: their members follow their header directly.
  void NoData(const Chunk& c) {
    if (c.dataSize != 0) Fail("chunk " + Hex8(c.type) + " carries data where none belongs");
  }
  // The data part as count elements of size bytes; it must hold exactly that.
  const uint8_t* Array(const Chunk& c, uint32_t count, uint32_t size) {
    // Multiplied in 64 bits: 0x08000000 vertices of 32 bytes make 2^32, which in 32 bits would be
    // 0 and match an empty data part. The equality also ties the count to bytes really present
    // before callers size a vector by it.
    uint64_t need = static_cast<uint64_t>(count) * size;
    if (need != c.dataSize)
      Fail("chunk " + Hex8(c.type) + " counts " + std::to_string(count) + " elements of " + std::to_string(size) +
           " bytes but holds " + std::to_string(c.dataSize) + " bytes");
    Skip(c);
    return c.data;
  }

  const std::string& Str(uint32_t id) const {
    // LoadStrings has finished by the time records are read, so the table no longer grows and the
    // returned reference stays valid.
    if (id >= m_.strings.size())
      FailExact("CMTreeClass.GetStrByID: str_id>=StringsList.Count in " + file_ +
                ", count: " + std::to_string(m_.strings.size()) + ", id: " + std::to_string(id));
    return m_.strings[id];
  }
  // name (+20), name2 (+24), name3 (name_id at +16)
  template <class R>
  void Names(const Chunk& c, R& r) {
    // Reads up to byte 28, beyond the common 20, so the caller's NeedHeader comes first.
    r.name = Str(c.U32(20));
    r.name2 = Str(c.U32(24));
    r.name3 = Str(c.U32(16));
  }

  // The string table is searched from the second chunk on, walking chunk by chunk.
  void LoadStrings() {
    pos_ = 0;
    if (n_ == 0) Fail("the file is empty");
    Skip(Header());
    for (;;) {
      if (pos_ >= n_) FailExact("not SeekChunk(CHUNK_STRING_LIST_BEGIN) in " + file_);
      Chunk c = Header();
      if (c.type == 0) FailExact("Zero chunk type in " + file_);
      Skip(c);
      if (c.type == CHUNK_STRING_LIST_BEGIN) break;
    }
    for (;;) {
      Chunk c = Member("the string table");
      Skip(c);
      if (c.type == CHUNK_STRING_LIST_END) break;
      if (c.type != CHUNK_STRING) continue;
      const char* text = reinterpret_cast<const char*>(c.data);
      // strnlen stops at the first zero or at the end of the data part, so a text without a
      // terminator does not run into the next chunk.
      m_.strings.emplace_back(text, strnlen(text, c.dataSize));
    }
  }

  void TopLevel(const Chunk& c) {
    switch (c.type) {
      case CHUNK_GEOMOBJECT:
        GeomObject(c);
        break;
      case CHUNK_SCENE:
        NeedHeader(c, CM_HDR_SCENE_MIN);
        m_.sceneName = Str(c.U32(20));
        {
          float rgba[4];
          c.Floats(24, rgba, 4);
          m_.sceneColor = CMColorToARGB(rgba);
        }
        Skip(c);
        break;
      case CHUNK_HELPER_LIST_BEGIN:
        NoData(c);
        ListOf(CHUNK_HELPER_LIST_END, CHUNK_HELPER, "the helper list", [&](const Chunk& e) {
          NeedHeader(e, CM_HDR_HELPER);
          CMHelperStruct& r = m_.helpers.emplace_back();
          Names(e, r);
          r.position = e.Vec(28);
          r.matrix = e.Matrix12(40);
          // ListOf has checked that the helper has no data part, so the position already stands at
          // the first member; Members then reads to the end chunk, as ListOf requires of item. The
          // reference r stays valid because nothing is added to the helper list meanwhile.
          Members(CHUNK_HELPER_END, "a helper", r.animationTrack);
        });
        break;
      case CHUNK_LIGHT_LIST_BEGIN:
        NoData(c);
        ListOf(CHUNK_LIGHT_LIST_END, CHUNK_LIGHT, "the light list", [&](const Chunk& e) {
          NeedHeader(e, CM_HDR_LIGHT);
          CMLightStruct& r = m_.lights.emplace_back();
          Names(e, r);
          r.position = e.Vec(28);
          r.word40 = e.U32(40);
          e.Floats(44, r.color, 4);
          Members(CHUNK_LIGHT_END, "a light", r.animationTrack);
        });
        break;
      case CHUNK_CAMERA_LIST_BEGIN:
        NoData(c);
        ListOf(CHUNK_CAMERA_LIST_END, CHUNK_CAMERA, "the camera list", [&](const Chunk& e) {
          NeedHeader(e, CM_HDR_CAMERA);
          CMCameraStruct& r = m_.cameras.emplace_back();
          Names(e, r);
          r.name4 = Str(e.U32(28));
          for (int i = 0; i < 3; ++i) r.words32[i] = e.U32(32 + 4 * i);
          r.matrix = e.Matrix12(56);
          for (int i = 0; i < 3; ++i) r.words104[i] = e.U32(104 + 4 * i);
          r.fov = e.F32(116);
          Members(CHUNK_CAMERA_END, "a camera", r.animationTrack);
        });
        break;
      case CHUNK_BOUNDING_SPHERE: {
        NeedHeader(c, CM_HDR_BOUNDING_SPHERE);
        BoundingSphereStruct& r = m_.spheres.emplace_back();
        Names(c, r);
        r.center = c.Vec(28);
        r.radius = c.F32(40);
        r.matrix = c.Matrix12(44);
        Skip(c);
        break;
      }
      case CHUNK_ANIMATION_ROOT:
        m_.animationRoot = AnimationRoot(c);
        break;
      case CHUNK_ANIMATION_TRACK:
        m_.animationTracks.push_back(std::move(*Track(c)));
        break;
      case CHUNK_SHAPE_LIST_BEGIN:
        NoData(c);
        ListOf(CHUNK_SHAPE_LIST_END, CHUNK_SHAPE, "the shape list", [&](const Chunk& e) { Shape(e); });
        break;
      default:
        Skip(c);
        break;
    }
  }

  // Reads the members of a list up to its end chunk: chunks of the item kind
  // go to item (which the caller must have read to the item's own end),
  // anything else has its data part skipped.
  template <class F>
  void ListOf(uint32_t endType, uint32_t itemType, const char* what, F item) {
    for (;;) {
      Chunk e = Member(what);
      if (e.type == endType) {
        Skip(e);
        return;
      }
      if (e.type == itemType) {
        // Shapes carry their points as data, so the check is made just for item kinds that have
        // none.
        if (CMKindHasNoData(itemType)) NoData(e);
        item(e);
      } else {
        Skip(e);
      }
    }
  }

  // Members of a helper, light or camera: an optional track, then the end chunk.
  void Members(uint32_t endType, const char* what, std::unique_ptr<CMAnimationTrackStruct>& track) {
    for (;;) {
      Chunk e = Member(what);
      if (e.type == endType) {
        Skip(e);
        return;
      }
      if (e.type == CHUNK_ANIMATION_TRACK) track = Track(e);
      else Skip(e);
    }
  }

  std::unique_ptr<CMAnimationRootStruct> AnimationRoot(const Chunk& c) {
    NeedHeader(c, CM_HDR_ANIMATION_ROOT);
    // With an empty data part the position is already at the next chunk, so no Skip is needed.
    NoData(c);
    auto r = std::make_unique<CMAnimationRootStruct>();
    Names(c, *r);
    r->startFrame = c.F32(28);
    r->endFrame = c.F32(32);
    return r;
  }

  std::unique_ptr<CMAnimationTrackStruct> Track(const Chunk& c) {
    NeedHeader(c, CM_HDR_ANIMATION_TRACK);
    auto r = std::make_unique<CMAnimationTrackStruct>();
    Names(c, *r);
    r->startFrame = c.F32(28);
    r->endFrame = c.F32(32);
    r->word36 = c.U32(36);
    r->keyCount = c.U32(40);
    // Array proves keyCount against the data size and moves past the keys before the vector is
    // sized; keys still points at them.
    const uint8_t* keys = Array(c, r->keyCount, CM_ANIMATION_KEY_SIZE);
    r->AnimationKeys.resize(r->keyCount);
    // Keys are 88 bytes apart: matrix at 20 to 67, colour at 68 to 83, value at 84 to 87. The
    // bytes at 0 to 3 and 16 to 19 are not read.
    for (uint32_t i = 0; i < r->keyCount; ++i) {
      const uint8_t* k = keys + static_cast<size_t>(i) * CM_ANIMATION_KEY_SIZE;
      CMAnimationKEY& key = r->AnimationKeys[i];
      std::memcpy(&key.word4, k + 4, 4);
      float f;
      std::memcpy(&f, k + 8, 4);
      // One stored float fills every element, scaled by 0.01: 150 becomes 1.5.
      for (float& s : key.scaled) s = f * 0.01f;
      std::memcpy(&key.word12, k + 12, 4);
      key.matrix = Chunk::MatrixFrom(k + 20);
      std::memcpy(key.color, k + 68, 16);
      std::memcpy(&key.value, k + 84, 4);
    }
    // Members of a track are passed over until its end chunk; tracks do not nest, since the first
    // end chunk closes the loop.
    for (;;) {
      Chunk e = Member("an animation track");
      if (e.type == 0) FailExact("animation load:     case pchunk.chunk_type of: 0");
      Skip(e);
      if (e.type == CHUNK_ANIMATION_TRACK_END) break;
    }
    return r;
  }

  // Index lists: the count at +20, the indices in the data part.
  std::vector<uint32_t> Indices(const Chunk& c) {
    NeedHeader(c, CM_HDR_INDEX_LIST_MIN);
    uint32_t count = c.U32(20);
    static_assert(sizeof(uint32_t) == CM_INDEX_SIZE);
    return CopyRecords<uint32_t>(Array(c, count, CM_INDEX_SIZE), count);
  }

  CMMaterialStruct Material(const Chunk& c) {
    NeedHeader(c, CM_HDR_MATERIAL);
    CMMaterialStruct r;
    r.name = Str(c.U32(20));
    r.name2 = Str(c.U32(24));
    r.word28 = c.U32(28);
    float rgba[4];
    c.Floats(32, rgba, 4);
    r.ambient = CMColorToARGB(rgba);
    c.Floats(48, rgba, 4);
    r.diffuse = CMColorToARGB(rgba);
    c.Floats(64, rgba, 4);
    r.specular = CMColorToARGB(rgba);
    auto map = [&](uint32_t off) {
      std::unique_ptr<CMMapNames> m;
      // The second id decides: when it is 0 the map stays null and the first id is not even looked
      // up. The last map's ids end at 192 + 8 = 200, the required header size.
      if (c.U32(off + 4) != 0) m.reset(new CMMapNames{Str(c.U32(off)), Str(c.U32(off + 4))});
      return m;
    };
    r.diffuseMap = map(80);
    r.selfillumMap = map(136);
    r.opacityMap = map(192);
    Skip(c);
    for (;;) {
      Chunk e = Member("a material");
      if (e.type == CHUNK_MATERIAL_END) {
        Skip(e);
        break;
      }
      if (e.type == CHUNK_INDEX_LIST) {
        r.indices = Indices(e);
        r.indexCount = static_cast<uint32_t>(r.indices.size());
      } else {
        Skip(e);
      }
    }
    return r;
  }

  void AddMaterial(GeomObjStruct& g, CMMaterialStruct mat) {
    if (mat.indexCount == 0) return;  // a material without triangles is dropped
    // The vector is made with the first material kept, so a null pointer means no material with
    // indices, and readers must test it.
    if (!g.materials) g.materials = std::make_unique<std::vector<CMMaterialStruct>>();
    g.materials->push_back(std::move(mat));
  }

  void GeomObject(const Chunk& c) {
    NeedHeader(c, CM_HDR_GEOMOBJECT);
    GeomObjStruct g;
    Names(c, g);
    g.vector1 = c.Vec(28);
    g.bboxMin = c.Vec(40);
    g.bboxMax = c.Vec(52);
    g.helperPos = c.Vec(64);
    g.vector5 = c.Vec(76);
    g.matrix = c.Matrix12(88);
    float rgba[4];
    c.Floats(136, rgba, 4);
    g.color = CMColorToARGB(rgba);
    Skip(c);
    for (;;) {
      Chunk e = Member("a geometry object");
      switch (e.type) {
        case CHUNK_GEOMOBJECT_END:
          Skip(e);
          // Checked at the end chunk because index lists, materials and vertices may come in any
          // order; the object joins the list only if it passes.
          CheckGeometry(g);
          m_.geomObjects.push_back(std::move(g));
          return;
        case CHUNK_MATERIAL:
          AddMaterial(g, Material(e));
          break;
        case CHUNK_VERTEX_LIST: {
          NeedHeader(e, CM_HDR_VERTEX_LIST);
          if (e.U32(24) != CM_VERTEX_SIZE) FailExact("pchvlist.vertex_size<>sizeof(D3DVERTEX)");
          uint32_t count = e.U32(20);
          static_assert(sizeof(CMVertex) == CM_VERTEX_SIZE);
          g.vertices = CopyRecords<CMVertex>(Array(e, count, CM_VERTEX_SIZE), count);
          g.vertexCount = count;
          break;
        }
        case CHUNK_INDEX_LIST:
          g.indices = Indices(e);
          g.indexCount = static_cast<uint32_t>(g.indices.size());
          break;
        case CHUNK_MATERIAL_LIST_BEGIN:
          NoData(e);
          for (;;) {
            Chunk m = Member("a material list");
            if (m.type == CHUNK_MATERIAL_LIST_END) {
              Skip(m);
              break;
            }
            if (m.type == CHUNK_MATERIAL) AddMaterial(g, Material(m));
            else Skip(m);
          }
          break;
        case CHUNK_ANIMATION_ROOT:
          g.animationRoot = AnimationRoot(e);
          break;
        case CHUNK_ANIMATION_TRACK:
          g.animationTrack = Track(e);
          break;
        case CHUNK_TEXCOORD_LIST: {
          NeedHeader(e, CM_HDR_TEXCOORD_LIST);
          if (e.U32(24) != CM_TEXCOORD_SIZE) FailExact("pchtclist <> 8 (UV in CMParser)");
          if (e.U32(28) != 1) FailExact("pchtclist.chanal <> 1: not supported");
          uint32_t count = e.U32(20);
          const uint8_t* p = Array(e, count, CM_TEXCOORD_SIZE);
          g.texCoords2.resize(count);
          if (count) std::memcpy(g.texCoords2.data(), p, static_cast<size_t>(count) * CM_TEXCOORD_SIZE);
          break;
        }
        default:
          Skip(e);
          break;
      }
    }
  }

  // What the render side relies on: one second-channel coordinate per vertex
  // and no index beyond the vertices.
  void CheckGeometry(const GeomObjStruct& g) {
    auto where = [&] { return "geometry object \"" + g.name + "\""; };
    // An object without a second-channel list is accepted; a list that holds coordinates must
    // match the vertex count.
    if (!g.texCoords2.empty() && g.texCoords2.size() != g.vertices.size())
      Fail(where() + " has " + std::to_string(g.texCoords2.size()) + " second-channel coordinates for " +
           std::to_string(g.vertices.size()) + " vertices");
    // With 4 vertices, indices 0 to 3 pass and 4 is refused; without vertices any index is.
    auto checkIndices = [&](const std::vector<uint32_t>& idx) {
      if (!AnyAtOrAbove(idx, g.vertices.size())) return;
      // Only for the report: the first one.
      for (uint32_t i : idx)
        if (i >= g.vertices.size())
          Fail(where() + " has index " + std::to_string(i) + " beyond its " + std::to_string(g.vertices.size()) +
               " vertices");
    };
    checkIndices(g.indices);
    if (g.materials)
      for (const auto& mat : *g.materials) checkIndices(mat.indices);
  }

  void Shape(const Chunk& c) {
    NeedHeader(c, CM_HDR_SHAPE);
    CMShapeStruct& r = m_.shapes.emplace_back();
    Names(c, r);
    r.name4 = Str(c.U32(28));
    for (int i = 0; i < 6; ++i) r.words[i] = c.U32(32 + 4 * i);
    r.matrix = c.Matrix12(56);
    r.pointCount = c.U32(104);
    const uint8_t* p = Array(c, r.pointCount, CM_SHAPE_POINT_SIZE);
    r.points.resize(r.pointCount);
    for (uint32_t i = 0; i < r.pointCount; ++i) {
      float f[3];
      std::memcpy(f, p + static_cast<size_t>(i) * CM_SHAPE_POINT_SIZE, sizeof f);
      r.points[i] = {f[0], f[1], f[2]};
    }
    // Up to the shape's end, headers follow one another with nothing between.
    for (;;) {
      Chunk e = Member("a shape");
      if (e.type == 0) FailExact("fff");
      NoData(e);
      if (e.type == CHUNK_SHAPE_END) return;
    }
  }

  // Order matters to a lookup that takes the first match: a helper hides a sphere, geometry object
  // or shape point of the same name. The value is the radius for spheres and 0 for the rest.
  void BuildUniversalHelpers() {
    auto& u = m_.universalHelpers;
    for (const auto& h : m_.helpers) {
      D3DXMATRIX t;
      t.m[3][0] = h.position.x;
      t.m[3][1] = h.position.y;
      t.m[3][2] = h.position.z;
      u.push_back({h.name, h.position, t, 0.0f});
    }
    for (const auto& s : m_.spheres) u.push_back({s.name, s.center, s.matrix, s.radius});
    for (const auto& g : m_.geomObjects) u.push_back({g.name, g.helperPos, g.matrix, 0.0f});
    for (const auto& s : m_.shapes)
      for (size_t i = 0; i < s.points.size(); ++i) u.push_back({CMShapePointName(s.name, i), s.points[i], s.matrix, 0.0f});
  }

  const uint8_t* d_;
  size_t n_;
  // Byte offset of the next read, shared by the reading methods; it stays at or below n_ because
  // Header checks both sizes before advancing.
  size_t pos_ = 0;
  const std::string& file_;
  CMModelData& m_;
};

}  // namespace

std::string CMShapePointName(const std::string& shapeName, size_t i) {
  if (i == 0) return shapeName;
  // "Path" gives Path, Path01 to Path09, then Path10 and later Path100: single digits are padded
  // to two.
  if (i < 10) return shapeName + "0" + std::to_string(i);
  return shapeName + std::to_string(i);
}

// On false, out may hold records read before the error, since the parser fills it as it goes; the
// caller must discard it. Exceptions other than the two kinds caught here pass through.
bool CMParseModel(const uint8_t* data, size_t size, const std::string& fileName, CMModelData& out,
                  std::string& error) {
  try {
    Parser(data, size, fileName, out).Run();
    return true;
  } catch (const CMFormatError& e) {
    error = e.what();
  } catch (const std::bad_alloc&) {
    error = "GetMem... in " + fileName;
  }
  return false;
}
