// Model files: the loaded tree of one .cm file (also .cma and .cm2) with its
// lookups, and the global cache that loads each file once.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/CM_Records.h"
#include "render/CM_RenderObjects.h"

class CMTreeClass {
 public:
  // The cube-mode flag is taken from the variable vis.cubemode ("1": on).
  CMTreeClass();
  // Hands the render objects of its registry back to their maker.
  ~CMTreeClass();
  CMTreeClass(const CMTreeClass&) = delete;
  CMTreeClass& operator=(const CMTreeClass&) = delete;

  // Loads the file (".cm" is appended when the name holds no ".cm"). A
  // missing, unreadable or damaged file is reported with "mhl" and refused:
  // the tree stays empty and the result is false.
  bool LoadFromFile(const std::string& fileName);
  // The same without a report: false with the text in error. For callers
  // that can do without the file (a damaged cache is rebuilt).
  bool TryLoadFromFile(const std::string& fileName, std::string& error);

  // Lookups by name, ignoring case; null when none.
  const GeomObjStruct* GetGeomobject(const std::string& name) const;
  const CMHelperStruct* GetHelper(const std::string& name) const;
  const CMHelperStruct* FindHelper(const std::string& name) const { return GetHelper(name); }
  const CMLightStruct* GetLight(const std::string& name) const;
  const CMCameraStruct* FindCamera(const std::string& name) const;
  const CMAnimationTrackStruct* FindAnimationTrack(const std::string& name) const;  // top-level tracks
  const BoundingSphereStruct* FindBoundingSphere(const std::string& name) const;

  // Exact-name lookups; none is reported ("mhl") and answers false.
  bool GetLightPosition(const std::string& name, D3DXVECTOR3& position) const;
  bool GetLightColor(const std::string& name, float color[4]) const;  // all zero when none
  bool GetObjectMatrix(const std::string& name, D3DXMATRIX& matrix) const;
  // Ignoring case; none is reported ("mhl") and answers false.
  bool GetUniversalHelper(const std::string& name, D3DXVECTOR3& position, float& value) const;

  uint32_t GetSceneColor() const { return data_.sceneColor; }
  const std::string& GetSceneName() const { return data_.sceneName; }
  const std::string& GetFileName() const { return fileName_; }
  uint32_t GetFileSize() const { return fileSize_; }
  // The file's modification time when it was opened, as a packed DOS date
  // and time; -1 before loading.
  int32_t GetFileDate() const { return fileDate_; }
  bool CubeMode() const { return cubeMode_; }
  // The string of an id; an id beyond the table is reported ("mhl").
  const std::string& GetStrByID(uint32_t id) const;

  // The render object of a geometry object (found ignoring case; none is
  // reported with "mhl"), made once per name and kept in the tree's registry;
  // later calls return it whatever their options.
  TRenderObject* CreateRO(const std::string& name, uint8_t materialFlags, uint64_t options);
  // The level-of-detail render objects of a name, in file order; empty when none.
  std::vector<LodStruct> CreateLODs(const std::string& name, uint64_t options);
  // A new morph render object (the caller owns it) of a geometry object.
  TRenderObject* CreateMorphRO(const std::string& name, uint8_t materialFlags, uint64_t options);
  size_t RegisteredRenderObjects() const { return roRegistry_.size(); }

  const std::vector<std::string>& Strings() const { return data_.strings; }
  const std::vector<GeomObjStruct>& GeomObjects() const { return data_.geomObjects; }
  const std::vector<CMHelperStruct>& Helpers() const { return data_.helpers; }
  const std::vector<CMLightStruct>& Lights() const { return data_.lights; }
  const std::vector<BoundingSphereStruct>& BoundingSpheres() const { return data_.spheres; }
  const std::vector<CMCameraStruct>& Cameras() const { return data_.cameras; }
  const std::vector<CMShapeStruct>& Shapes() const { return data_.shapes; }
  const std::vector<CMUniversalHelperStruct>& UniversalHelpers() const { return data_.universalHelpers; }
  const CMAnimationRootStruct* GetAnimationRoot() const { return data_.animationRoot.get(); }
  const std::vector<CMAnimationTrackStruct>& AnimationTracks() const { return data_.animationTracks; }

 private:
  std::string fileName_;
  uint32_t fileSize_ = 0;
  int32_t fileDate_ = -1;
  bool cubeMode_ = false;
  CMModelData data_;
  // Render objects made from this tree, by object name.
  struct RegisteredRO {
    std::string name;
    TRenderObject* ro;
    ICMRenderObjectMaker* maker;
  };
  std::vector<RegisteredRO> roRegistry_;
};

// One cached tree and the name it was asked for.
struct CMTreeClassManageStruct {
  std::string name;
  std::unique_ptr<CMTreeClass> cmtree;
};

class CMTreeManagerClass {
 public:
  // The cached tree of that name (ignoring case), else a newly loaded one.
  // A file that cannot be loaded is reported ("mhl"), not cached, and
  // answers null.
  CMTreeClass* GetCMTree(const std::string& fileName);
  // Frees the tree and its entry; an unknown name is reported ("mhl").
  void ReleaseCMTree(const std::string& fileName);
  // Frees every cached tree (the render objects made from them go too).
  void ReleaseAll();
  size_t Count() const { return entries_.size(); }

 private:
  std::vector<CMTreeClassManageStruct> entries_;
};

// The global model cache.
CMTreeManagerClass& CMTreeManager();

// The model that game data names: a mesh entry's "<path>/<name>.cm", a
// planet system's file (".cm" is appended when the name has none). The name
// is taken relative to the game folder and matched as GameFile matches it;
// the model comes from the cache. A name out of the game folder is reported
// ("mhl") and answers null, as a missing or damaged file does.
CMTreeClass* GameModel(const std::string& name);
// Whether game data's name refers to an existing file (see GameFile).
bool GameFileExists(const std::string& name);

// File names of the related kinds: the model's animation file (name + ".cma")
// and the collision cache of a loaded model (its file name + "2").
std::string CMAnimationFileName(const std::string& modelName);
std::string CMCollisionCacheName(const std::string& treeFileName);

// Modification time of a file as a packed DOS date and time (local time);
// -1 when the file cannot be read.
int32_t CMFileDosDate(const std::string& path);
// Sets the modification time of a file from a packed DOS date and time (the
// stamp that ties a .cm2 to its .cm); false when that fails.
bool CMSetFileDosDate(const std::string& path, int32_t dosDate);
