/*
 * Loads model files into memory, answers lookups on their records by name, and caches the loaded
 * trees. GameModel resolves a game name to a path on disk and passes it to GetCMTree, which
 * searches its entries and on a miss makes a tree and calls LoadFromFile. That maps the file and
 * hands the bytes to CMParseModel, whose records replace data_ after a complete parse. Several
 * lookups return pointers into data_, which hold until the tree is reloaded or released. The last
 * functions convert between file times and packed DOS stamps.
 */
#include "render/CMParser.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "core/Errors.h"
#include "core/Paths.h"
#include "core/VarManager.h"
#include "core/logFile.h"
#include "core/misc.h"
#include "platform/MappedFile.h"
#include "render/CM_Chunks.h"
#include "render/CM_Reader.h"

namespace {

template <class R>
const R* FindByName(const std::vector<R>& list, const std::string& name) {
  // With duplicate names the earliest record in list order wins; the result points into the list
  // itself and is not owned by the caller.
  for (const R& r : list)
    if (TextEquals(r.name, name)) return &r;
  return nullptr;
}

}  // namespace

CMTreeClass::CMTreeClass() { cubeMode_ = SpVars().GetText("vis.cubemode") == "1"; }

// Each render object goes back through the maker stored beside it. This body runs before the
// members are destroyed, so data_ still exists while the makers work.
CMTreeClass::~CMTreeClass() {
  for (auto& e : roRegistry_) e.maker->ReleaseRenderObject(e.ro);
}

bool CMTreeClass::LoadFromFile(const std::string& fileName) {
  std::string error;
  if (TryLoadFromFile(fileName, error)) return true;
  ReportError(error, "mhl");
  return false;
}

bool CMTreeClass::TryLoadFromFile(const std::string& name, std::string& error) {
  int64_t physKb = 0, pageKb = 0;
  if (LogEnabled) MemorySnapshot(physKb, pageKb);
  // The extension is sought without regard to case, as the file system the
  // data was written for matched names: "Ship.CM" is a model file name.
  std::string file = name;
  // The search looks anywhere in the name, so "ship.cma" and "ship.cm2" pass unchanged while
  // "ship" becomes "ship.cm".
  if (LowerCase(file).find(".cm") == std::string::npos) file += ".cm";
  fileName_ = file;

  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    error = "CMTreeClass.LoadFromFile: File not found: " + std::filesystem::current_path(ec).string() + "/" + file;
    return false;
  }
  int32_t date = CMFileDosDate(file);
  // The parser reads the mapped file in place; only the records it keeps are copied.
  platform::MappedFile bytes;
  std::string why;
  // fileSize_ has 32 bits, so a file of 4 GiB or more is refused here instead of being stored with
  // a cut size.
  if (!bytes.Open(file, &why) || bytes.Size() > UINT32_MAX) {
    error = "CMTreeClass.LoadFromFile: Cant open file: " + file;
    return false;
  }
  WriteLog("Begin loading " + file);

  // Read into a fresh record set, so a damaged file leaves nothing behind.
  CMModelData loaded;
  if (!CMParseModel(bytes.Data(), bytes.Size(), file, loaded, error)) return false;
  data_ = std::move(loaded);
  fileSize_ = static_cast<uint32_t>(bytes.Size());
  fileDate_ = date;

  for (const auto& g : data_.geomObjects)
    if (g.materials && g.materials->size() > 15)
      WriteErrLog("CMParser warning: " + file + ", " + g.name + ": materials count=" +
                  std::to_string(g.materials->size()));
  if (LogEnabled) LogMemoryDelta(physKb, pageKb, "CMParser_Load_" + file, nullptr);
  return true;
}

const GeomObjStruct* CMTreeClass::GetGeomobject(const std::string& name) const {
  return FindByName(data_.geomObjects, name);
}
const CMHelperStruct* CMTreeClass::GetHelper(const std::string& name) const { return FindByName(data_.helpers, name); }
const CMLightStruct* CMTreeClass::GetLight(const std::string& name) const { return FindByName(data_.lights, name); }
const CMCameraStruct* CMTreeClass::FindCamera(const std::string& name) const { return FindByName(data_.cameras, name); }
const CMAnimationTrackStruct* CMTreeClass::FindAnimationTrack(const std::string& name) const {
  return FindByName(data_.animationTracks, name);
}

const BoundingSphereStruct* CMTreeClass::FindBoundingSphere(const std::string& name) const {
  std::string upper = UpperCase(name);
  for (const auto& s : data_.spheres)
    if (UpperCase(s.name) == upper) return &s;
  return nullptr;
}

// The first record whose name equals the name exactly; none is reported.
template <class R>
static const R* FindExact(const std::vector<R>& list, const std::string& name, const char* what) {
  for (const R& r : list)
    if (r.name == name) return &r;
  ReportError(std::string(what) + name, "mhl");
  return nullptr;
}

bool CMTreeClass::GetLightPosition(const std::string& name, D3DXVECTOR3& position) const {
  const CMLightStruct* l = FindExact(data_.lights, name, "Light not found: ");
  if (l) position = l->position;
  return l != nullptr;
}

bool CMTreeClass::GetLightColor(const std::string& name, float color[4]) const {
  std::memset(color, 0, 4 * sizeof(float));
  const CMLightStruct* l = FindExact(data_.lights, name, "Light not found: ");
  if (l) std::memcpy(color, l->color, sizeof l->color);
  return l != nullptr;
}

bool CMTreeClass::GetObjectMatrix(const std::string& name, D3DXMATRIX& matrix) const {
  const GeomObjStruct* g = FindExact(data_.geomObjects, name, "Object not found: ");
  if (g) matrix = g->matrix;
  return g != nullptr;
}

bool CMTreeClass::GetUniversalHelper(const std::string& name, D3DXVECTOR3& position, float& value) const {
  if (const auto* h = FindByName(data_.universalHelpers, name)) {
    position = h->position;
    value = h->value;
    return true;
  }
  ReportError("CMTreeClass.GetUniversalHelper(): unknown helper [" + name + "]!!!", "mhl");
  return false;
}

const std::string& CMTreeClass::GetStrByID(uint32_t id) const {
  // Static, because the result is a reference and must outlive this call.
  static const std::string empty;
  if (id >= data_.strings.size()) {
    ReportError("CMTreeClass.GetStrByID: str_id>=StringsList.Count in " + fileName_ +
                    ", count: " + std::to_string(data_.strings.size()) + ", id: " + std::to_string(id),
                "mhl");
    return empty;
  }
  return data_.strings[id];
}

CMTreeClass* CMTreeManagerClass::GetCMTree(const std::string& fileName) {
  // Entries hold the name as the caller gave it, not the completed one: asked for directly, "ship"
  // and "ship.cm" become two entries.
  for (auto& e : entries_)
    if (TextEquals(e.name, fileName)) return e.cmtree.get();
  auto tree = std::make_unique<CMTreeClass>();
  if (!tree->LoadFromFile(fileName)) return nullptr;
  // The tree sits behind a unique_ptr, so growth of entries_ moves the pointers but not the trees,
  // and addresses handed out earlier stay valid until release.
  entries_.push_back({fileName, std::move(tree)});
  return entries_.back().cmtree.get();
}

void CMTreeManagerClass::ReleaseCMTree(const std::string& fileName) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (TextEquals(it->name, fileName)) {
      try {
        it->cmtree.reset();
      } catch (...) {
        ReportError("CMTreeManagerClass.ReleaseCMTree: pelement.cmtree.Free", "mhl");
      }
      entries_.erase(it);
      return;
    }
  ReportError("CMTreeManagerClass.ReleaseCMTree: cm not found: " + fileName, "mhl");
}

void CMTreeManagerClass::ReleaseAll() {
  while (!entries_.empty()) ReleaseCMTree(entries_.back().name);
}

CMTreeManagerClass& CMTreeManager() {
  // Lives to the end of the process, past every render object it holds.
  static CMTreeManagerClass* manager = new CMTreeManagerClass;
  return *manager;
}

CMTreeClass* GameModel(const std::string& name) {
  std::string file = name;
  // Completed before GameFile resolves it, so both spellings, with and without the extension, lead
  // to one cache entry.
  if (LowerCase(file).find(".cm") == std::string::npos) file += ".cm";
  std::string disk;
  if (!GameFile(file, disk)) {
    ReportError("CMTreeClass.LoadFromFile: not a file of the game folder: " + file, "mhl");
    return nullptr;
  }
  return CMTreeManager().GetCMTree(disk);
}

bool GameFileExists(const std::string& name) {
  std::string disk;
  std::error_code ec;
  return GameFile(name, disk) && std::filesystem::is_regular_file(disk, ec);
}

std::string CMAnimationFileName(const std::string& modelName) { return modelName + ".cma"; }
std::string CMCollisionCacheName(const std::string& treeFileName) { return treeFileName + "2"; }

int32_t CMFileDosDate(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  std::tm t{};
  // DOS years count from 1980 and tm_year from 1900, so 80 is the lowest year the stamp can hold.
  if (!localtime_r(&st.st_mtime, &t) || t.tm_year < 80) return -1;
  uint32_t date = static_cast<uint32_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  // Hour, minute and half-seconds take 5, 6 and 5 bits. At 12:30:45 this is 12 << 11 | 30 << 5 |
  // 22 = 0x63D6; the odd second is lost and reads back as 44.
  uint32_t time = static_cast<uint32_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
  return static_cast<int32_t>((date << 16) | time);
}

bool CMSetFileDosDate(const std::string& path, int32_t dosDate) {
  // -1 is what CMFileDosDate answers on failure, so a failed read is not turned into a stamp.
  if (dosDate == -1) return false;
  uint32_t v = static_cast<uint32_t>(dosDate);
  std::tm t{};
  // Undoes the packing: the date sits in the upper 16 bits, so the year starts at bit 16 + 9 = 25
  // and the month at 16 + 5 = 21.
  t.tm_year = static_cast<int>((v >> 25) & 0x7F) + 80;
  t.tm_mon = static_cast<int>((v >> 21) & 0x0F) - 1;
  t.tm_mday = static_cast<int>((v >> 16) & 0x1F);
  t.tm_hour = static_cast<int>((v >> 11) & 0x1F);
  t.tm_min = static_cast<int>((v >> 5) & 0x3F);
  t.tm_sec = static_cast<int>(v & 0x1F) * 2;
  // A negative value lets mktime decide whether daylight saving applied at that local time; a
  // fixed 0 would shift summer stamps by an hour.
  t.tm_isdst = -1;
  std::time_t when = std::mktime(&t);
  if (when == static_cast<std::time_t>(-1)) return false;
  struct timespec times[2] = {{when, 0}, {when, 0}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}
