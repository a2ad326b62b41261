// The frame's flat render list: entries (unit, begin / end / prepare) taken
// from a pool, appended by the tree in four passes and run in order.
#pragma once
#include <cstdint>
#include <vector>

#include "core/RE_AbstractObjManager.h"

class TBaseRenderUnit;

enum : uint16_t { RL_BEGIN = 1, RL_END = 2, RL_PREPARE = 8 };

class RenderListUnitClass {
 public:
  RenderListUnitClass() = default;
  RenderListUnitClass(TBaseRenderUnit* u, uint16_t k) : kind(k), unit(u) {}
  void Assign(TBaseRenderUnit* u, uint16_t k) {
    unit = u;
    kind = k;
  }
  // Begin calls RenderBegin, end RenderEnd, prepare PreRender; other kinds nothing.
  static void Execute(RenderListUnitClass* entry);

  uint16_t kind = 0;
  TBaseRenderUnit* unit = nullptr;
};

// The slots the render-list pool makes at once.
inline constexpr int32_t kRenderListPool = 3000;

// The entry pool (kRenderListPool slots, growing by 1000, "RL for TEngine") and the frame list.
class TRenderListClass : public AbstractObjManagerClass {
 public:
  TRenderListClass();
  const char* ClassName() const override { return "TRenderListClass"; }

  bool Initiate(ManagedObjectClass* obj) override;
  bool DeInitiate(ManagedObjectClass* obj) override;
  void OnGet(ManagedObjectClass*) override {}
  void OnRelease(ManagedObjectClass*) override {}

  ManagedObjectClass* GetRenderListUnit() { return GetFreeObject(); }
  // Appends (unit, kind) to the frame list.
  void Append(TBaseRenderUnit* unit, uint16_t kind);
  std::vector<ManagedObjectClass*>& GetFrameList() { return frame_; }
  // Lists the tree for (1, opaque), (1, blended), (0, opaque), (0, blended).
  void ListTree(TBaseRenderUnit* root);
  // Runs every entry in order, giving each slot back, and empties the list.
  void Run();

 private:
  std::vector<ManagedObjectClass*> frame_;
};
