// Damaged model files are reported and refused whole, never half-read.
#include <gtest/gtest.h>

#include <functional>

#include "core/Errors.h"
#include "render/CMParser.h"
#include "render/CM_Reader.h"
#include "support/TestSupport.h"
#include "tests/render/CMTestModel.h"

using cmtest::ChunkOffset;
using cmtest::ModelBytes;
using cmtest::PutU32;

namespace {

// Scene, one geometry object (vertex, index and texture-coordinate lists, a
// material, a track with one key), a helper list and a shape list.
std::string BaseModel() {
  ModelBytes m;
  m.Scene("base");
  m.Named(CHUNK_GEOMOBJECT, CM_HDR_GEOMOBJECT, "hull");
  CMHeaderClass& v = m.WithData(CHUNK_VERTEX_LIST, CM_HDR_VERTEX_LIST, cmtest::Triangle());
  // Offset 20 holds the element count and offset 24 the bytes per vertex. The reader checks count
  // times size against the data held, so 3 x 32 needs 96 bytes of triangle data.
  v.SetU32(20, 3);
  v.SetU32(24, 32);
  m.WithData(CHUNK_INDEX_LIST, CM_HDR_INDEX_LIST, std::vector<uint32_t>{0, 1, 2}).SetU32(20, 3);
  // Six floats make three coordinate pairs of 8 bytes, one for each vertex. The word at 28 is the
  // channel, for which the reader refuses 2.
  CMHeaderClass& tc = m.WithData(CHUNK_TEXCOORD_LIST, CM_HDR_TEXCOORD_LIST, std::vector<float>(6, 0.5f));
  tc.SetU32(20, 3);
  tc.SetU32(24, 8);
  tc.SetU32(28, 1);
  m.Named(CHUNK_MATERIAL, CM_HDR_MATERIAL, "metal");
  // Standing between the material and its end chunk, this list belongs to the material. It is the
  // second index list in the file, which the damages reach with n = 1.
  m.WithData(CHUNK_INDEX_LIST, CM_HDR_INDEX_LIST, std::vector<uint32_t>{0, 1, 2}).SetU32(20, 3);
  m.Chunk(CHUNK_MATERIAL_END);
  // 22 floats are the 88 bytes of a single key, so the key count at offset 40 is 1.
  m.WithData(CHUNK_ANIMATION_TRACK, CM_HDR_ANIMATION_TRACK, std::vector<float>(22, 1.0f)).SetU32(40, 1);
  m.Chunk(CHUNK_ANIMATION_TRACK_END);
  m.Chunk(CHUNK_GEOMOBJECT_END);
  m.Chunk(CHUNK_HELPER_LIST_BEGIN);
  m.Named(CHUNK_HELPER, CM_HDR_HELPER, "gun");
  m.Chunk(CHUNK_HELPER_END);
  m.Chunk(CHUNK_HELPER_LIST_END);
  m.Chunk(CHUNK_SHAPE_LIST_BEGIN);
  // Six floats are two points of 12 bytes, matching the count of 2 at offset 104.
  m.WithData(CHUNK_SHAPE, CM_HDR_SHAPE, std::vector<float>(6, 2.0f)).SetU32(104, 2);
  m.Chunk(CHUNK_SHAPE_END);
  m.Chunk(CHUNK_SHAPE_LIST_END);
  return m.Bytes();
}

// Offset of the chunk of this type with the zero-based number n. A chunk that is not found fails
// the test but yields offset 0, so the caller never indexes with a negative value cast to size_t.
size_t At(const std::string& b, uint32_t type, int n = 0) {
  long o = ChunkOffset(b, type, n);
  EXPECT_GE(o, 0) << std::hex << type;
  return static_cast<size_t>(o < 0 ? 0 : o);
}

// Parses into a model that is thrown away; only the result and the error text matter here. The
// name "m.cm" turns up in some of the expected reports, so the two must change together.
bool Parse(const std::string& bytes, std::string& error) {
  CMModelData data;
  return CMParseModel(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "m.cm", data, error);
}

// Moves the string table right behind the first chunk, so that the reader
// meets the chunks after it only in its main pass.
void StringsSecond(std::string& b) {
  // The table is taken to reach up to the end chunk, so both offsets are read before anything
  // moves.
  size_t s = At(b, CHUNK_STRING_LIST_BEGIN);
  size_t e = At(b, CHUNK_END_OF_FILE);
  std::string table = b.substr(s, e - s);
  b.erase(s, e - s);
  // The scene chunk comes first and has no data, so its header size is also the offset just behind
  // it. Erasing the table further back has not shifted that position.
  b.insert(CM_HDR_SCENE, table);
}

// One way to spoil the base model: apply edits the bytes in place, and report must occur somewhere
// in the resulting error.
struct Damage {
  const char* what;
  std::function<void(std::string&)> apply;
  const char* report;  // a part of the report text
};

// In a chunk header the word at 0 is the header size, at 4 the data size and at 8 the chunk type.
// The oversized counts are chosen to wrap: 0x08000003 vertices x 32 bytes is 0x100000060, which
// cut to 32 bits gives 96, exactly the real data size. A check done in 32 bits would therefore
// accept that file.
const Damage kDamages[] = {
    {"empty file", [](std::string& b) { b.clear(); }, "the file is empty"},
    {"truncated inside the vertex data", [](std::string& b) { b.resize(At(b, CHUNK_VERTEX_LIST) + 40); },
     "runs past the end of the file"},
    {"truncated inside a header", [](std::string& b) { b.resize(At(b, CHUNK_GEOMOBJECT) + 10); },
     "the file ends inside a chunk header"},
    {"missing end chunk", [](std::string& b) { b.resize(b.size() - CM_COMMON_HEADER); }, "the end chunk is missing"},
    {"group without its end chunk",
     [](std::string& b) {
       size_t e = At(b, CHUNK_GEOMOBJECT_END);
       // An end chunk is a bare common header, so this removes it whole and the chunks behind it
       // still follow on correctly.
       b.erase(e, CM_COMMON_HEADER);
     },
     "a geometry object has no end chunk"},
    {"header size below the common words", [](std::string& b) { PutU32(b, At(b, CHUNK_GEOMOBJECT), 12); },
     "header size 12 is too small"},
    {"header size too small for its kind", [](std::string& b) {
       // Moving the table shifts the chunks, so it has to happen before At looks up an offset.
       StringsSecond(b);
       PutU32(b, At(b, CHUNK_GEOMOBJECT), 100);
     },
     "has a header of 100 bytes, needs 152"},
    {"header size past the end", [](std::string& b) { PutU32(b, At(b, CHUNK_SCENE), 0xFFFFFFF0u); },
     "header size 4294967280 runs past"},
    {"data size past the end", [](std::string& b) { PutU32(b, At(b, CHUNK_VERTEX_LIST) + 4, 0x7FFFFFFFu); },
     "data size 2147483647 runs past"},
    {"data size smaller than the count", [](std::string& b) {
       StringsSecond(b);
       // 64 bytes hold two vertices, while the count still says 3 and needs 96.
       PutU32(b, At(b, CHUNK_VERTEX_LIST) + 4, 64);
     },
     "counts 3 elements of 32 bytes but holds 64 bytes"},
    {"vertex count too large (count x size overflows 32 bits)",
     [](std::string& b) { PutU32(b, At(b, CHUNK_VERTEX_LIST) + 20, 0x08000003u); }, "counts 134217731 elements"},
    {"index count too large", [](std::string& b) { PutU32(b, At(b, CHUNK_INDEX_LIST) + 20, 0xFFFFFFFFu); },
     "counts 4294967295 elements of 4 bytes"},
    {"texture coordinate count too large",
     [](std::string& b) { PutU32(b, At(b, CHUNK_TEXCOORD_LIST) + 20, 0x20000000u); }, "counts 536870912 elements"},
    {"key count too large", [](std::string& b) { PutU32(b, At(b, CHUNK_ANIMATION_TRACK) + 40, 0x02E8BA2Fu); },
     "elements of 88 bytes"},
    {"shape point count too large", [](std::string& b) { PutU32(b, At(b, CHUNK_SHAPE) + 104, 0x15555556u); },
     "elements of 12 bytes"},
    {"vertex size other than 32", [](std::string& b) { PutU32(b, At(b, CHUNK_VERTEX_LIST) + 24, 36); },
     "pchvlist.vertex_size<>sizeof(D3DVERTEX)"},
    {"texture coordinate size other than 8", [](std::string& b) { PutU32(b, At(b, CHUNK_TEXCOORD_LIST) + 24, 12); },
     "pchtclist <> 8 (UV in CMParser)"},
    {"second texture channel other than 1", [](std::string& b) { PutU32(b, At(b, CHUNK_TEXCOORD_LIST) + 28, 2); },
     "pchtclist.chanal <> 1: not supported"},
    {"fewer texture coordinates than vertices",
     [](std::string& b) {
       size_t t = At(b, CHUNK_TEXCOORD_LIST);
       PutU32(b, t + 20, 2);
       PutU32(b, t + 4, 16);
       // Count, data size and the bytes themselves all shrink to two pairs (24 bytes become 16).
       // The chunk stays consistent in itself, so only the comparison with the 3 vertices can
       // refuse it.
       b.erase(t + CM_HDR_TEXCOORD_LIST + 16, 8);
     },
     "has 2 second-channel coordinates for 3 vertices"},
    {"index beyond the vertices", [](std::string& b) { PutU32(b, At(b, CHUNK_INDEX_LIST) + CM_HDR_INDEX_LIST + 8, 3); },
     "has index 3 beyond its 3 vertices"},
    {"material index beyond the vertices",
     [](std::string& b) { PutU32(b, At(b, CHUNK_INDEX_LIST, 1) + CM_HDR_INDEX_LIST, 7); }, "has index 7 beyond"},
    {"string id beyond the table", [](std::string& b) { PutU32(b, At(b, CHUNK_HELPER) + 20, 99); },
     "CMTreeClass.GetStrByID: str_id>=StringsList.Count in m.cm, count: 5, id: 99"},
    {"data where the kind has none", [](std::string& b) {
       size_t h = At(b, CHUNK_HELPER_LIST_BEGIN);
       PutU32(b, h + 4, 4);
       // The four bytes announced in the data size are really inserted, so the next chunk still
       // starts where the sizes say and the data itself is the only damage.
       b.insert(h + CM_COMMON_HEADER, 4, '\0');
     },
     "carries data where none belongs"},
    {"zero chunk type inside a track", [](std::string& b) {
       StringsSecond(b);
       // Only the type word is cleared; the sizes stay valid, so the track's own chunk loop meets
       // type 0 where its end should be.
       PutU32(b, At(b, CHUNK_ANIMATION_TRACK_END) + 8, 0);
     },
     "animation load:     case pchunk.chunk_type of: 0"},
    {"zero chunk type before a shape's end", [](std::string& b) {
       StringsSecond(b);
       PutU32(b, At(b, CHUNK_SHAPE_END) + 8, 0);
     },
     "fff"},
    {"zero chunk type before the string table", [](std::string& b) { PutU32(b, At(b, CHUNK_GEOMOBJECT) + 8, 0); },
     "Zero chunk type in m.cm"},
    {"no string table",
     [](std::string& b) {
       size_t s = At(b, CHUNK_STRING_LIST_BEGIN);
       // Cuts everything from the start of the table to the end chunk, which stays, so the missing
       // table is reported rather than a missing end.
       b.erase(s, At(b, CHUNK_END_OF_FILE) - s);
     },
     "not SeekChunk(CHUNK_STRING_LIST_BEGIN) in m.cm"},
};

}  // namespace

TEST(CMDamagedFile, TheBaseModelLoads) {
  std::string error;
  EXPECT_TRUE(Parse(BaseModel(), error)) << error;
}

TEST(CMDamagedFile, EachDamageIsRefusedWithItsReport) {
  for (const Damage& d : kDamages) {
    // A fresh model each time, so damages do not add up.
    std::string bytes = BaseModel();
    d.apply(bytes);
    std::string error;
    EXPECT_FALSE(Parse(bytes, error)) << d.what;
    EXPECT_NE(error.find(d.report), std::string::npos) << d.what << ": " << error;
  }
}

TEST(CMDamagedFile, EveryTruncationIsRefused) {
  std::string bytes = BaseModel();
  // Runs over every proper prefix, from the empty file to one byte short; the full length is left
  // out because it loads.
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::string error;
    ASSERT_FALSE(Parse(bytes.substr(0, n), error)) << "length " << n;
    EXPECT_FALSE(error.empty());
  }
}

TEST(CMDamagedFile, LoadFromFileReportsAndKeepsNothing) {
  // Makes a halt throw HaltCalled, which the LoadFromFile check at the end relies on.
  vltest::ThrowOnHalt();
  vltest::TempDir dir;
  CMTreeClass good;
  std::string bytes = BaseModel();
  dir.Write("good.cm", bytes);
  ASSERT_TRUE(good.LoadFromFile(dir.File("good.cm")));
  ASSERT_EQ(good.GeomObjects().size(), 1u);

  // The object and its material are complete, the helper list is damaged.
  PutU32(bytes, At(bytes, CHUNK_HELPER) + 20, 99);
  dir.Write("bad.cm", bytes);
  CMTreeClass bad;
  std::string error;
  // The geometry object comes before the damaged helper in the file, so a loader filling the tree
  // as it reads would leave one object behind. The checks below require an empty tree and a file
  // date of -1.
  EXPECT_FALSE(bad.TryLoadFromFile(dir.File("bad.cm"), error));
  EXPECT_TRUE(bad.GeomObjects().empty());
  EXPECT_TRUE(bad.Strings().empty());
  EXPECT_EQ(bad.GetFileDate(), -1);

  // The same file through the reporting call: it must halt, and report the very text
  // TryLoadFromFile returned in error.
  EXPECT_THROW(bad.LoadFromFile(dir.File("bad.cm")), vltest::HaltCalled);
  EXPECT_EQ(ReportedErrors().lastText, error);
  EXPECT_EQ(ReportedErrors().lastFlags, "mhl");
  EXPECT_TRUE(bad.GeomObjects().empty());
}
