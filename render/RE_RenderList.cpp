/*
 * Queues render callbacks as pooled entries and plays them back in order. ListTree asks the root
 * to list itself once per layer and pass, Append takes a slot for each entry, and Run executes the
 * entries and returns their slots.
 */
#include "render/RE_RenderList.h"

#include "render/RE_BaseRenderUnit.h"

void RenderListUnitClass::Execute(RenderListUnitClass* entry) {
  if (!entry || !entry->unit) return;
  switch (entry->kind) {
    case RL_BEGIN: entry->unit->RenderBegin(); break;
    case RL_END: entry->unit->RenderEnd(); break;
    case RL_PREPARE: entry->unit->PreRender(); break;
    default: break;
  }
}

TRenderListClass::TRenderListClass() {
  frame_.reserve(6000);
  Create(kRenderListPool, "RL for TEngine", 1000);
}

bool TRenderListClass::Initiate(ManagedObjectClass* obj) {
  obj->SetData(static_cast<void*>(new RenderListUnitClass()));
  return true;
}

bool TRenderListClass::DeInitiate(ManagedObjectClass* obj) {
  delete obj->DataObject<RenderListUnitClass>();
  obj->DeleteStructData();
  return true;
}

void TRenderListClass::Append(TBaseRenderUnit* unit, uint16_t kind) {
  ManagedObjectClass* slot = GetRenderListUnit();
  slot->DataObject<RenderListUnitClass>()->Assign(unit, kind);
  frame_.push_back(slot);
}

void TRenderListClass::ListTree(TBaseRenderUnit* root) {
  if (!root) return;
  // The background goes in ahead of the scene, and opaque ahead of blended, since blending needs
  // what lies behind drawn first.
  root->RenderInList(BRU_LAYER_BACKGROUND, BRU_PASS_OPAQUE);
  root->RenderInList(BRU_LAYER_BACKGROUND, BRU_PASS_BLENDED);
  root->RenderInList(BRU_LAYER_SCENE, BRU_PASS_OPAQUE);
  root->RenderInList(BRU_LAYER_SCENE, BRU_PASS_BLENDED);
}

void TRenderListClass::Run() {
  for (ManagedObjectClass* slot : frame_) {
    // Callbacks must not call Append, which could reallocate frame_ under this loop.
    RenderListUnitClass::Execute(slot->DataObject<RenderListUnitClass>());
    slot->Release();
  }
  frame_.clear();
}
