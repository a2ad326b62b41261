// Level-of-detail lists and the plain model parts drawn through them:
// `TBRULOD` picks one render object for a screen-size value, `MeshClass`
// draws named geometry objects of a model, `TCylinder` is a ship's turning
// ring drawn through its own level-of-detail list.
#pragma once
#include <string>
#include <vector>

#include "render/CM_RenderObjects.h"
#include "render/RE_BaseRenderUnit.h"

class TRenderObject;

// A level-of-detail list kept sorted by ascending distance (the screen-size
// threshold of each level). The render objects belong to the model cache.
class TBRULOD : public TEngineObject {
 public:
  const char* ClassName() const override { return "TBRULOD"; }
  void AddLevel(const std::string& name, TRenderObject* ro, float distance);
  // Takes over every record of the list.
  void SetList(std::vector<LodStruct> list);
  // The first level whose distance exceeds the value, else the last one;
  // null for an empty list.
  TRenderObject* Select(float value) const;
  // The render object of entry <index> in sorted order; null past the end.
  TRenderObject* GetRO(size_t index) const;
  const std::vector<LodStruct>& Levels() const { return list_; }

 private:
  std::vector<LodStruct> list_;
};

// A unit drawing through a level-of-detail list it owns.
class IBRULODOwner {
 public:
  virtual TBRULOD* GetLOD() = 0;

 protected:
  ~IBRULODOwner() = default;
};

// The value units pass to Select: radius / (distance to the camera + 1) x 100.
float LODScreenValue(TBaseRenderUnit* unit);

// A render object drawn with the material's specular colour (state 146 set
// to the material, restored to the second colour); kept once per object.
void UseMaterialSpecular(TRenderObject* ro);
// The environment's emissive colour on the render object's first material.
void UseEnvironmentEmissive(TRenderObject* ro, const TBRUEnvironmentView& env);
// The model's bounding spheres as a unit takes them.
std::vector<BRUSphereStruct> ModelBoundingSpheres(CMTreeClass& tree);

// Draws a model part's render objects when it is in view (and visible) with
// its world matrix and the lights of its parts.
void RenderModelPart(TBaseRenderUnit& unit, const std::vector<TRenderObject*>& ros);
// Draws render objects placed in world space (the identity world matrix),
// restoring the device's world transform after.
void DrawAtIdentity(const std::vector<TRenderObject*>& ros);

// A static model part drawing the render objects of named geometry objects.
class MeshClass : public TBaseRenderUnit {
 public:
  VL_BRU_CLASS(MeshClass)
  void Init(TBaseRenderUnit* parent) override;
  // Names the unit and takes the model's bounding spheres and helpers;
  // false when the model cannot be loaded (the model cache reports it).
  bool LoadFromCM(const std::string& file, const std::string& unitName, const std::string& id);
  // Adds the render object of the geometry object; the unit's base matrix
  // becomes the object's matrix. A missing object is reported.
  bool AddROFromCM(const std::string& file, const std::string& object);
  void RenderSelf() override;

 private:
  std::vector<TRenderObject*> drawn_;
};

// A turning ring or cylinder part of a ship; it draws whether visible or not.
class TCylinder : public TBaseRenderUnit, public IBRULODOwner {
 public:
  VL_BRU_CLASS(TCylinder)
  void Init(TBaseRenderUnit* parent) override;
  void Free() override;
  // The render pause answers for the ring, so its rotator stops while paused.
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  void RenderSelf() override;
  TBRULOD* LOD() const { return lod_; }
  TBRULOD* GetLOD() override { return lod_; }
  // The ring's levels from the model's "base" and its "_lod_" objects (with
  // the environment's emissive colour, added to its render objects, LOD 0
  // once more at the end), its transform from
  // LOD 0's object matrix, its bounding sphere, `BRU_MOUNTED` and the
  // model's helpers.
  void LoadLevels(CMTreeClass& tree, const TBRUEnvironmentView& env);

 private:
  TBRULOD* lod_ = nullptr;
};
