// The render unit: node of the render tree and base of everything drawn. A
// unit owns its children, holds its render objects, two 64-bit flag sets,
// its matrices and bounding spheres, and components made on first request.
// It leaves the tree in three steps: marked, discarded by the clean-up pass,
// then released to the destroy queue.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "platform/d3d9types.h"
#include "platform/d3dx9math.h"

class TBaseRenderUnit;
class IRenderCamera;
class CMTreeClass;
class ManagedObjectClass;
class LightClass;
struct FXDescrStruct;

// Unit flag set (tested with _Is, changed with _Include and _Exclude).
constexpr uint64_t BRU_HI(uint32_t bits) { return static_cast<uint64_t>(bits) << 32; }
constexpr uint64_t BRU_UNDEFINED = 0x1, BRU_TURRET = 0x2, BRU_SHIP = 0x4, BRU_LAMP = 0x10, BRU_ROOT = 0x40,
                   BRU_PARTICLE = 0x80, BRU_ROCKET = 0x100, BRU_LAMPPARTICLE = 0x200, BRU_LAMPSINUS = 0x400,
                   BRU_LAMPBLINK = 0x800, BRU_BILLBOARD = 0x1000, BRU_DONTCREATECOPY = 0x2000, BRU_BURST = 0x4000,
                   BRU_ANIMATED = 0x8000, BRU_DUST = 0x10000, BRU_SHIPPART = 0x40000, BRU_OPAQUE = 0x80000,
                   BRU_MARKEDFORRELEASE = 0x200000, BRU_BLENDED = 0x800000, BRU_LAMPRANDOM = 0x8000000,
                   BRU_LENSELEMENT = 0x20000000, BRU_LASER = 0x40000000, BRU_FX = 0x80000000;
constexpr uint64_t BRU_JET = BRU_HI(0x1), BRU_JETSTATE1 = BRU_HI(0x2), BRU_JETSTATE2 = BRU_HI(0x4),
                   BRU_PORTAL = BRU_HI(0x8), BRU_ATMOSPHERE = BRU_HI(0x10), BRU_MOUNTED = BRU_HI(0x20),
                   BRU_SOUND = BRU_HI(0x40), BRU_LENSPART = BRU_HI(0x80), BRU_LAMPSTATIC = BRU_HI(0x100),
                   BRU_PLANET = BRU_HI(0x400), BRU_STARS = BRU_HI(0x800), BRU_SUNS = BRU_HI(0x1000),
                   BRU_VISIBLE = BRU_HI(0x20000), BRU_CYLINDER = BRU_HI(0x200000), BRU_SHIELD = BRU_HI(0x400000),
                   BRU_ENVIRONMENT = BRU_HI(0x1000000), BRU_LENSFLARE = BRU_HI(0x8000000),
                   BRU_MORPHED = BRU_HI(0x10000000), BRU_MULTIROLE = BRU_HI(0x20000000),
                   BRU_VIEWPORTSCENE = BRU_HI(0x40000000), BRU_VIEWPORTRESET = BRU_HI(0x80000000);
// Option flag set (_Is2, _Include2, _Exclude2).
constexpr uint64_t BRUO_MORPHPART = 0x4, BRUO_ENVAMBIENT = 0x10, BRUO_PARENTLIGHTS = 0x200, BRUO_KEEPLIGHTS = 0x400,
                   BRUO_PORTAL = 0x8000, BRUO_SHAREDRO = 0x10000, BRUO_SHAREDCM = 0x100000,
                   BRUO_ATMOSPHERE = 0x200000, BRUO_PORTALMESH = 0x800000, BRUO_TRANSFORMSPHERES = 0x1000000,
                   BRUO_IDENTITYCHILDREN = 0x2000000, BRUO_VIEWPORTROOT = 0x80000000;

// Render layers and passes.
enum : uint16_t { BRU_LAYER_SCENE = 0, BRU_LAYER_BACKGROUND = 1, BRU_LAYER_PREVIEW = 2 };
enum : uint16_t { BRU_PASS_BLENDED = 1, BRU_PASS_OPAQUE = 2 };

// The frame number no frame reaches: the stamps' start value.
constexpr uint64_t kBRUNeverFrame = 0xFFFFFFFFFull;

// Render-state overrides of a unit or a render object: the set list applied
// before drawing and the restore list applied after.
class IBRURenderStates : public virtual IEngineObject {
 public:
  virtual void ApplySetStates() = 0;
  virtual void ApplyRestoreStates() = 0;
  virtual void AddSetState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual void AddRestoreState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual void RemoveSetState(D3DRENDERSTATETYPE state) = 0;

 protected:
  ~IBRURenderStates() = default;
};

// What a unit needs of a render object (the render objects implement it).
class IBRURenderObject {
 public:
  virtual std::string GetName() = 0;
  virtual int32_t GetMaterialCount() = 0;
  // Texturing technique and name of material i (0 is the first).
  virtual int32_t GetMaterialTechnique(int32_t i) = 0;
  virtual std::string GetMaterialName(int32_t i) = 0;
  virtual IBRURenderStates* GetRenderStates() = 0;
  virtual void GetBoundingBox(D3DXVECTOR3& minimum, D3DXVECTOR3& maximum) = 0;
  virtual float GetSortValue() = 0;
  // ORs the mask (low word, high word) into the render object's flags.
  virtual void SetFlags(uint32_t lo, uint32_t hi) = 0;
  // Gives the render object up (its owner's release).
  virtual void ReleaseRenderObject() = 0;

 protected:
  ~IBRURenderObject() = default;
};
constexpr uint32_t RO_HIDDEN_HI = 0x80000000;

// A component that copies itself onto another carrier unit.
class IBRUComponent : public virtual IEngineObject {
 public:
  virtual IBRUComponent* CopyToCarrier(TBaseRenderUnit* carrier) = 0;
  // After each rendered frame (the root's components): drops per-frame caches.
  virtual void OnFrameRendered() {}

 protected:
  ~IBRUComponent() = default;
};

class IRendererOps;

// The render ops of a unit: the sprite renderers a unit (the render root)
// owns, made on first use.
// {8A4D2C61-5B0E-4F37-9C82-1E6B7D0A3F95}
constexpr TGUID IID_IRenderOps = {0x8A4D2C61, 0x5B0E, 0x4F37, {0x9C, 0x82, 0x1E, 0x6B, 0x7D, 0x0A, 0x3F, 0x95}};
class IRenderOps : public virtual IBRUComponent {
 public:
  // A new render ops component on the carrier (none of the renderers is copied).
  virtual IRenderOps* CreateCopy(IEngineObject* carrier) = 0;
  // The distance-sorted renderer; the renderers are made on the first call.
  virtual IRendererOps* GetSpritesRendererDR() = 0;
  // Clears the clients of every renderer that exists.
  virtual void ClearAll() = 0;

 protected:
  ~IRenderOps() = default;
};

class IBRURotator : public virtual IBRUComponent {
 public:
  virtual void Advance(float ms) = 0;
  virtual void ApplyRotation(D3DXMATRIX& world) = 0;

 protected:
  ~IBRURotator() = default;
};

// The physics unit of a scene object as its render unit sees it.
class IBRUPhysicUnit : public virtual IEngineObject {
 public:
  virtual void OnOwnerRelease() = 0;
  virtual void SetOwnerBRU(TBaseRenderUnit* unit) = 0;
  // The collision-distance factor of its parameter record ("ph_collDist").
  virtual float GetCollDistFactor() = 0;
  // Writes its matrix into the owner's transform matrix.
  virtual void UpdateOwnerMatrix() = 0;

  // Motion, as the scene units read it (dynamic positions, lead points, the
  // collision detector); a unit that does not say stands still. Null outputs are skipped.
  // Velocity in world units per second, its unit direction and its length.
  virtual void GetVelocity(D3DXVECTOR3* velocity, D3DXVECTOR3* direction, float* speed);
  // The axes of the banked orientation: forward, side, up.
  virtual void GetBasis(D3DXVECTOR3* forward, D3DXVECTOR3* side, D3DXVECTOR3* up);
  // The velocity vector object, handed on unchanged; may be null.
  virtual IEngineObject* GetVelocityObject() { return nullptr; }
  // 1 missile, 2 small, 4 barga, 8 big, 16 player, 32 field, 64 container, 128 field without collisions.
  virtual int32_t GetSizeClass() { return 0; }

 protected:
  ~IBRUPhysicUnit() = default;
};

// The physics unit a render unit carries; null without one.
IBRUPhysicUnit* BPUOf(const TBaseRenderUnit* unit);

// {B8CB6419-3DB7-461C-9322-66D74FAF7E15}
constexpr TGUID IID_INozzlesThrust = {0xB8CB6419, 0x3DB7, 0x461C, {0x93, 0x22, 0x66, 0xD7, 0x4F, 0xAF, 0x7E, 0x15}};

// The engine jets of a ship unit, as its physics unit drives them each step.
class INozzlesThrust : public virtual IEngineObject {
 public:
  // The jets' spawn-interval factor, their life-time factor and the
  // intensity of the jet lamps.
  virtual void SetThrust(float spawnInterval, float lifeTime, float lampIntensity) = 0;
  virtual void SetJetsVisible(bool on) = 0;

 protected:
  ~INozzlesThrust() = default;
};

// Named attachment points held by a container child unit.
class IBRUHelpersContainer : public virtual IEngineObject {
 public:
  virtual TBaseRenderUnit* Add(const std::string& name, const D3DXVECTOR3& position, float radius) = 0;
  virtual void AddFromCM(CMTreeClass* tree) = 0;
  virtual bool Get(const std::string& name, TBaseRenderUnit*& out) = 0;
  virtual bool GetByIndex(int32_t index, TBaseRenderUnit*& out) = 0;
  virtual void GetWorldMatrix(const std::string& name, D3DXMATRIX& out) = 0;
  virtual void Remove(const std::string& name) = 0;
  virtual bool FindByRef(TBaseRenderUnit* ref) = 0;
  virtual void MarkWithLamps(float size) = 0;

 protected:
  ~IBRUHelpersContainer() = default;
};

// A lamp child as a light source.
class IBRULampLight {
 public:
  virtual float GetLightRange() = 0;
  virtual float GetIntensity() = 0;
  virtual void GetLightColor(float rgba[4]) = 0;

 protected:
  ~IBRULampLight() = default;
};

// The ship units under a carrier: made from the mesh table and found again
// by their string identity (the scene's ship operations implement it).
class IShipsOps {
 public:
  // A ship built from the mesh entry, a child of the carrier.
  virtual TBaseRenderUnit* CreateShip(const std::string& meshName, const std::string& unitName) = 0;
  // Ignoring case in the cached list, then exactly in a rebuilt one; null when none.
  virtual TBaseRenderUnit* FindByStrID(const std::string& text) = 0;
  virtual TBaseRenderUnit* FindByStrIDPart(const std::string& text) = 0;

 protected:
  ~IShipsOps() = default;
};

// An effect configuration (its parent unit carries the spawned effect).
// {C6064AAF-43F1-496D-A264-658EA2A11605}
constexpr TGUID IID_IFXConfigBase = {0xC6064AAF, 0x43F1, 0x496D, {0xA2, 0x64, 0x65, 0x8E, 0xA2, 0xA1, 0x16, 0x05}};
class IFXConfigBase : public virtual IEngineObject {
 public:
  virtual TBaseRenderUnit* GetParent() = 0;
  virtual void SetOwner(TBaseRenderUnit* effect) = 0;

 protected:
  ~IFXConfigBase() = default;
};

// {5E0B8C7A-3B7E-4F8D-A1C6-2D9F40E5B871}
constexpr TGUID IID_IPhysicOps = {0x5E0B8C7A, 0x3B7E, 0x4F8D, {0xA1, 0xC6, 0x2D, 0x9F, 0x40, 0xE5, 0xB8, 0x71}};

// The current environment as lights and ambient need it.
struct TBRUSun {
  D3DXVECTOR3 position;
  float color[4] = {0, 0, 0, 0};
};
struct TBRUEnvironmentView {
  DWORD ambient = 0;
  // The emissive colour that models built for the scene take.
  D3DCOLORVALUE emissive{0, 0, 0, 0};
  std::vector<TBRUSun> suns;
};

// The class of a unit: its virtual constructor.
using TBRUClass = TBaseRenderUnit* (*)(TBaseRenderUnit* parent);

// The makers of components that other parts of the engine provide; a
// missing maker leaves the component out (or reports where it is required).
struct TBRUComponentMakers {
  std::function<IBRURenderStates*(TBaseRenderUnit*)> renderStates;
  std::function<IEngineObject*(TBaseRenderUnit*, IBRURenderStates*)> fog;
  std::function<IRenderOps*(TBaseRenderUnit*)> renderOps;
  std::function<IBRUComponent*(TBaseRenderUnit*)> gameOps;
  std::function<IBRURotator*(TBaseRenderUnit*)> rotator;
  std::function<IEngineObject*(TBaseRenderUnit*)> physicOps;
  // Made with the unit as parent; the unit adds them as children.
  std::function<IBRUHelpersContainer*(TBaseRenderUnit*)> helpers, uhelpers;
  std::function<IEngineObject*(TBaseRenderUnit*)> bsContainer;
  // The placeholder of removed children (a plain unit without a maker).
  std::function<TBaseRenderUnit*(TBaseRenderUnit*)> placeholder;
  // Binds a killer of the unit to the link unit.
  std::function<IEngineObject*(TBaseRenderUnit* unit, TBaseRenderUnit* link)> killer;
  std::function<IBRURenderObject*(uint64_t setFlags, uint64_t restoreFlags)> renderObject;
  // The ship operations of a unit's game ops.
  std::function<IShipsOps*(TBaseRenderUnit*)> shipsOps;
  // The current environment, null when none.
  std::function<const TBRUEnvironmentView*()> environment;
  // A new unit of the class for a copy: pooled classes come from their pool.
  std::function<TBaseRenderUnit*(TBRUClass cls, TBaseRenderUnit* parent)> unitFromPool;
  // The global list of effect templates, the default list of FindFXTemplate.
  std::function<const std::vector<TBaseRenderUnit*>*()> fxTemplates;
};
TBRUComponentMakers& BRUMakers();

// A bounding sphere as a unit keeps it.
struct BRUSphereStruct {
  std::string name, name2, name3;
  D3DXVECTOR3 center, worldCenter;
  float radius = 0, worldRadius = 0, physicRadius = 0;
  D3DXMATRIX matrix;
};
using BRUSphereList = std::vector<BRUSphereStruct>;

// The render objects of a unit, shared by its copies; entries added as owned
// are released when the last unit holding the list lets it go.
class BRURenderObjectList {
 public:
  BRURenderObjectList() = default;
  ~BRURenderObjectList();
  BRURenderObjectList(const BRURenderObjectList&) = delete;
  BRURenderObjectList& operator=(const BRURenderObjectList&) = delete;
  struct Entry {
    IBRURenderObject* ro;
    bool owned;
  };
  std::vector<Entry> items;
};

// In every unit class: its name and virtual constructor.
#define VL_BRU_CLASS(Name)                                                              \
  const char* ClassName() const override { return #Name; }                             \
  static TBaseRenderUnit* NewUnit(TBaseRenderUnit* parent) { return Create<Name>(parent); } \
  TBRUClass GetClass() const override { return &Name::NewUnit; }

int32_t& LiveBRUCount();

class TBaseRenderUnit : public TEngineObject {
 public:
  // The virtual constructor: a new unit with PParent := parent, initialised;
  // not added to the parent's children.
  template <class T>
  static T* Create(TBaseRenderUnit* parent) {
    T* u = new T();
    u->PParent = parent;
    u->Init(parent);
    return u;
  }
  virtual const char* ClassName() const override { return "TBaseRenderUnit"; }
  static TBaseRenderUnit* NewUnit(TBaseRenderUnit* parent) { return Create<TBaseRenderUnit>(parent); }
  virtual TBRUClass GetClass() const { return &TBaseRenderUnit::NewUnit; }

  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  void Free() override;

  virtual void Init(TBaseRenderUnit* parent);

  // Flags: the mask's bits (low word, high word); _Is is true when any is set.
  bool _Is(uint64_t mask) const { return (flags_ & mask) != 0; }
  void _Include(uint64_t mask) { flags_ |= mask; }
  void _Exclude(uint64_t mask) { flags_ &= ~mask; }
  bool _Is2(uint64_t mask) const { return (options_ & mask) != 0; }
  void _Include2(uint64_t mask) { options_ |= mask; }
  void _Exclude2(uint64_t mask) { options_ &= ~mask; }
  uint64_t Flags() const { return flags_; }
  uint64_t Options() const { return options_; }
  void AddTypeBits(uint16_t bits) { kindBits_ |= bits; }
  uint16_t TypeBits() const { return kindBits_; }

  // Names.
  const std::string& GetName() const { return name_; }
  void SetName(const std::string& n) { name_ = n; }
  std::string strID;
  std::string Describe();

  // Tree.
  virtual void AddChild(TBaseRenderUnit* unit);
  virtual void OnAddedToParent(TBaseRenderUnit*) {}
  virtual void OnAttach(TBaseRenderUnit*) {}
  virtual void OnDetach() {}
  void Attach(TBaseRenderUnit* unit);
  void Detach();
  void RemoveChild(TBaseRenderUnit* unit);
  TBaseRenderUnit* CreateNullPlaceholder();
  bool ReplaceChildWithNull(TBaseRenderUnit* unit);
  void Adopt(TBaseRenderUnit* unit, TBaseRenderUnit* homeOwner);
  void ReturnToHome();
  void SetHomeOwner(TBaseRenderUnit* unit) { homeOwner_ = unit; }
  TBaseRenderUnit* GetHomeOwner() const { return homeOwner_; }
  bool GetParent(TBaseRenderUnit*& out) const;
  TBaseRenderUnit* Parent() const { return PParent; }
  void SetParent(TBaseRenderUnit* unit) { PParent = unit; }
  bool GetChild(int32_t index, TBaseRenderUnit*& out) const;
  const std::vector<TBaseRenderUnit*>* Children() const { return ChildsBRU.get(); }
  int32_t AttachCount() const { return attachCount_; }
  TBaseRenderUnit* GetRoot();
  TBaseRenderUnit* CachedRoot() const { return cachedRoot_; }

  // Life cycle.
  virtual void MarkForRelease();
  virtual bool DiscardBRU();
  void CleanAndRemoveZeroElementsFromChildsBRUList();
  void PackChildLists();

  // Searches.
  TBaseRenderUnit* FindChildBRU(const std::string& name);
  TBaseRenderUnit* FindChildByStrID(const std::string& text);
  TBaseRenderUnit* FindAncestorWithFlags(uint64_t mask);
  bool ContainsUnit(TBaseRenderUnit* unit);
  bool ForEachInTree(const std::function<bool(TBaseRenderUnit*, void*)>& visitor, void* data);
  std::vector<TBaseRenderUnit*> ListUnitsWithFlags(uint64_t mask);
  bool FindChildOfClass(TBaseRenderUnit*& out, TBRUClass cls);
  void ProbeTree();

  // Subtree setters and sorting.
  virtual void SetVisible(bool on);
  void SetVisibleTree(bool on);
  void SetLayer(uint16_t layer) { layer_ = layer; }
  uint16_t GetLayer() const { return layer_; }
  void SetLayerTree(uint16_t layer);
  bool ConsumeFrameSkip();
  int32_t frameSkip = 0;
  void SortChilds();
  void SetSortValue(float v) { sortValue_ = v; }
  float GetSortValue() const { return sortValue_; }
  void AttachKiller(TBaseRenderUnit* unit);
  void SetManagedObject(ManagedObjectClass* slot) { poolObject_ = slot; }
  ManagedObjectClass* PoolSlot() const { return poolObject_; }
  void SetTemplate(TBaseRenderUnit* t) { template_ = t; }
  TBaseRenderUnit* GetTemplate() const { return template_; }

  // Render list and passes.
  virtual bool IsSkippedInPass(uint16_t pass);
  virtual void RenderSelf() {}
  virtual void RenderBegin();
  virtual void PreRender();
  virtual void RenderEnd();
  virtual void RenderInList(uint16_t layer, uint16_t pass);
  static bool CheckBlendStatus(IBRURenderObject* ro, TBaseRenderUnit* unit);

  // Transforms.
  virtual void SmartTransform(const D3DXMATRIX* parentWorld);
  virtual const D3DXMATRIX& CalcBillboardMatrix();
  void GetWorldMatrix(D3DXMATRIX& out) const { out = world_; }
  void GetTransformMatrix(D3DXMATRIX& out) const { out = transform_; }
  void GetBaseMatrix(D3DXMATRIX& out) const { out = base_; }
  const D3DXMATRIX& WorldMatrix() const { return world_; }
  const D3DXMATRIX& BillboardMatrix() const { return billboard_; }
  const D3DXMATRIX& LastRenderedMatrix() const { return lastRendered_; }
  void SetTransformMatrix(const D3DMATRIX& m) { transform_ = m; }
  void SetBaseMatrix(const D3DMATRIX& m) { base_ = transform_ = m; }
  virtual void SetPosition(const D3DXVECTOR3& v);
  virtual void GetPosition(D3DXVECTOR3& out) const;
  void SetWorldPosition(const D3DXVECTOR3& v);

  // Bounds.
  virtual void CalcBoundingSphere(D3DXVECTOR3* center, D3DXVECTOR3* worldCenter, float* radius);
  void GetBSphereCenter(D3DXVECTOR3& out);
  double GetRadius() const { return radius_; }
  float GetRadiusF() const { return radius_; }
  virtual BRUSphereStruct* GetMainBSphere();
  void AddBoundingSphere(const D3DXVECTOR3& center, float radius, float physicRadius);
  virtual void AddBoundingSpheres(const std::vector<BRUSphereStruct>& spheres);
  BRUSphereList* GetBSphereList();
  void TransformBoundingSpheres(const D3DXMATRIX& m);
  virtual void TransformBSphere(BRUSphereStruct& s, const D3DXMATRIX& m);
  virtual bool IntersectsBSpheres(const D3DXVECTOR3& start, const D3DXVECTOR3& end);
  D3DXVECTOR3 boxMax{1, 1, 1}, boxMin{-1, -1, -1};

  // Camera and screen.
  IRenderCamera* GetCamera() const;
  void SetViewport(int32_t index) { viewport_ = index; }
  int32_t GetViewport() const { return viewport_; }
  const D3DVIEWPORT9* GetViewportRect() const;
  void GetViewMatrix(D3DXMATRIX& out) const;
  void GetProjectionMatrix(D3DXMATRIX& out) const;
  void GetCameraWorldMatrix(D3DXMATRIX& out) const;
  void GetCameraInvViewMatrix(D3DXMATRIX& out) const;
  void GetFacingCameraMatrix(D3DXMATRIX& out) const;
  float DistanceToCamera() const;
  virtual bool GetViewAngles(const D3DXMATRIX& m, float& forward, float& lateral, float& elevSin, float& distance,
                             float* azimuth, float* elevation);
  virtual bool IsInView();
  void ProjectToScreen(D3DXVECTOR4* clip, D3DXVECTOR3* screen, IRenderCamera** camera, D3DXMATRIX* view,
                       D3DXMATRIX* proj);
  virtual void CalcScreenPosition();
  virtual void GetScreenPosition(D3DXVECTOR3& out) const { out = screenPos_; }
  virtual float GetScreenDepth() const { return screenDepth_; }
  float ScaleForDistance(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float factor, const float& value) const;
  bool ConvertWToSC(const D3DXVECTOR3& world, D3DXVECTOR3& out);

  // Components.
  bool GetRenderStates(IBRURenderStates*& out);
  bool GetFog(IEngineObject*& out);
  IRenderOps* GetRenderOps();
  bool GetRotator(IBRURotator*& out);
  bool GetGameOps(IBRUComponent*& out);
  IEngineObject* CreateBSContainer();
  static bool GetBSContainer(TBaseRenderUnit* unit, IEngineObject*& out);
  static void SetBSContainer(TBaseRenderUnit* unit, IEngineObject* container);
  void SetCollisionEvent(IEngineObject* e) { collisionEvent_ = e; }
  bool GetCollisionEvent(IEngineObject*& out) const;
  void SetKeyAnimation(IBRUComponent* k) { keyAnimation_ = k; }
  IBRUComponent* GetKeyAnimation() const { return keyAnimation_; }
  void SetLightsComponent(LightClass* l) { lights_ = l; }
  LightClass* GetLightsComponent() const { return lights_; }

  // Physics link.
  void SetPhysicUnit(IBRUPhysicUnit* u) { physicUnit_ = u; }
  virtual bool GetBPU(IBRUPhysicUnit*& out) const;

  // Render objects and the model tree.
  void AddRenderObject(IBRURenderObject* ro, bool owned = false);
  IBRURenderObject* CreateRenderObject(uint64_t setFlags, uint64_t restoreFlags);
  IBRURenderObject* FindRenderObject(const std::string& name);
  void SortRenderObjects();
  void SetRenderObjectsHighFlag();
  int32_t RenderObjectCount() const { return roList_ ? static_cast<int32_t>(roList_->items.size()) : 0; }
  // Null for an index outside the list.
  IBRURenderObject* RenderObject(int32_t i) const {
    return i >= 0 && i < RenderObjectCount() ? roList_->items[static_cast<size_t>(i)].ro : nullptr;
  }
  // The model tree; an owned tree is freed when the last unit sharing it goes.
  void SetCMTree(CMTreeClass* tree, bool owned);
  CMTreeClass* GetCMTree() const { return cmTree_.get(); }

  // Copies and effects.
  virtual TBaseRenderUnit* CreateCopy(TBRUClass cls, TBaseRenderUnit* parent);
  virtual void SetFromDescStruct(const FXDescrStruct*) {}
  virtual void SetFromDescStruct2(IEngineObject*) {}
  TBaseRenderUnit* SpawnEffect(TBaseRenderUnit* templ, const FXDescrStruct* description);
  TBaseRenderUnit* SpawnEffect2(IEngineObject* configuration);
  // The first template of the list (by default the global one) whose name is
  // exactly the name; null for a name none has, which is reported ("mhl").
  static TBaseRenderUnit* FindFXTemplate(TBaseRenderUnit* unit, const std::string& name,
                                         const std::vector<TBaseRenderUnit*>* list = nullptr);
  // The report of an effect name that no loaded template has, with the flags.
  static void ReportUnregisteredFx(const std::string& name, const char* flags);
  // The same report for a template the engine's own units go on without (a
  // lamp's glow, a nozzle's jet): once per name, into the error report, and
  // the game goes on.
  static void ReportUnregisteredFxOnce(const std::string& name);
  virtual int32_t LoadShip(const std::string&, const std::string&, void*) { return 0; }

  // Helpers.
  bool GetHelper(const std::string& name, TBaseRenderUnit*& out);
  TBaseRenderUnit* AddHelper(const std::string& name, const D3DXVECTOR3& position);
  void AddHelpersFromCM(CMTreeClass* tree);
  void GetHelperWorldMatrix(const std::string& name, D3DXMATRIX& out);
  void RemoveHelper(const std::string& name);
  void MarkHelpersWithLamps(float size);
  bool GetUHelper(const std::string& name, TBaseRenderUnit*& out);
  bool GetUHelperByIndex(int32_t index, TBaseRenderUnit*& out);
  TBaseRenderUnit* AddUHelper(const std::string& name, const D3DXVECTOR3& position, float radius);
  void AddUHelpersFromCM(CMTreeClass* tree);
  bool RemoveUHelperByRef(TBaseRenderUnit* ref);
  void GetUHelperWorldMatrix(const std::string& name, D3DXMATRIX& out);
  void RemoveUHelper(const std::string& name);

  // Lights and ticks.
  virtual void SetLights(uint64_t kindMask);
  void ClearDynamicLights();
  virtual void Tick(float ms);
  virtual void MakeTicks(float ms);
  void MakeTicksFromCore();
  float lifetime = 0, remainingLifetime = 0;

 protected:
  TBaseRenderUnit() = default;
  ~TBaseRenderUnit() override;
  void ClearCachedRootTree();
  // What DiscardBRU does to the children: each is discarded and, when it
  // says so, released; the list goes.
  void DiscardChildren();
  // A unit that is not freed (a pooled one going back to its pool) gives up
  // its rotator here; others lose it with the unit.
  void ReleaseRotator();
  // The unit of the helper container (a child of this unit); null before
  // the first helper.
  TBaseRenderUnit* HelpersUnit() const;

  TBaseRenderUnit* PParent = nullptr;
  std::unique_ptr<std::vector<TBaseRenderUnit*>> ChildsBRU;

 private:
  // Depth-first search on a text field, ignoring case; skips discarded units.
  TBaseRenderUnit* FindByText(std::string TBaseRenderUnit::*field, const std::string& text);
  void DiscardStep(const char* step, const std::function<void()>& f);
  IBRUHelpersContainer* MakeContainer(IBRUHelpersContainer*& slot,
                                      const std::function<IBRUHelpersContainer*(TBaseRenderUnit*)>& maker,
                                      const char* what);
  void AddLightToManager(const D3DXVECTOR3& position, const float color[4], float att0, float att1,
                         const D3DCOLORVALUE* specular);

  TBaseRenderUnit* template_ = nullptr;
  uint64_t flags_ = 0, options_ = 0;
  int32_t attachCount_ = 0;
  TBaseRenderUnit* cachedRoot_ = nullptr;
  uint16_t kindBits_ = 4;
  std::string name_;
  uint16_t layer_ = 0;
  int32_t viewport_ = 0;
  D3DXMATRIX base_, transform_, world_, billboard_, lastRendered_;
  float radius_ = 0;
  D3DXVECTOR3 sphereCenter_, sphereWorldCenter_;
  uint64_t sphereFrame_ = kBRUNeverFrame;
  std::shared_ptr<BRUSphereList> extraSpheres_;
  std::unique_ptr<BRUSphereStruct> mainSphere_;
  std::shared_ptr<CMTreeClass> cmTree_;
  TBaseRenderUnit* homeOwner_ = nullptr;
  IBRUPhysicUnit* physicUnit_ = nullptr;
  IBRURenderStates* renderStates_ = nullptr;
  IEngineObject* fog_ = nullptr;
  IEngineObject* collisionEvent_ = nullptr;
  IEngineObject* physicOps_ = nullptr;
  LightClass* lights_ = nullptr;
  IBRUComponent* gameOps_ = nullptr;
  IBRUComponent* keyAnimation_ = nullptr;
  IRenderOps* renderOps_ = nullptr;
  IBRURotator* rotator_ = nullptr;
  IEngineObject* bsContainer_ = nullptr;
  IEngineObject* killer_ = nullptr;
  int32_t tickHandle_ = 0;
  ManagedObjectClass* poolObject_ = nullptr;
  std::shared_ptr<BRURenderObjectList> roList_;
  float sortValue_ = 1.0f;
  D3DXVECTOR3 screenPos_;
  float screenDepth_ = 1.0f;
  IBRUHelpersContainer* helpers_ = nullptr;
  IBRUHelpersContainer* uhelpers_ = nullptr;
};

// True when the object's class is exactly cls.
bool IsExactClass(const TBaseRenderUnit* unit, TBRUClass cls);
void SetFrameSkipTree(TBaseRenderUnit* unit, int32_t count);
void SetBRUCollisionEvent(TBaseRenderUnit* unit, IEngineObject* event);
void UpdateBRUFromBPU(TBaseRenderUnit* unit);
