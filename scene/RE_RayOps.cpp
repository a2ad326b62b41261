/*
 * Keeps lists of units under group names so that a whole group can be shown or hidden with one
 * call. The ops look a group up by name and pass the request to it, reporting a name that is
 * missing or already taken. Neither list owns its entries: both classes listen for the message
 * that an object has ended and drop its pointer.
 */
#include "scene/RE_RayOps.h"

#include "core/Errors.h"
#include "core/misc.h"
#include "render/RE_BaseRenderUnit.h"

// The mutual subscription is what brings the ray's end to Message; without it rays_ would keep a
// dangling pointer.
void RayGroupClass::AddRay(TBaseRenderUnit* ray) {
  rays_.push_back(ray);
  AddMutualSubscriber(ray);
}

void RayGroupClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS && sender) {
    TEngineObject* self = sender->GetSelf();
    // Erases each matching entry, so a ray that was added twice leaves no pointer behind.
    std::erase_if(rays_, [self](TBaseRenderUnit* r) { return r == self; });
  }
  ClamClass::Message(sender, code, param);
}

RayGroupClass* RayOpsClass::GetGroup(const std::string& name) const {
  for (RayGroupClass* g : groups_)
    if (TextEquals(g->GetName(), name)) return g;
  return nullptr;
}

void RayOpsClass::AddGroup(const std::string& name) {
  if (GetGroup(name)) {
    ReportError("RayOpsClass.AddGroup: GetGroup(" + name + ",g): group already exists", "mhl");
    return;
  }
  groups_.push_back(new RayGroupClass(this, name));
}

void RayOpsClass::AddRay(const std::string& group, TBaseRenderUnit* ray) {
  RayGroupClass* g = GetGroup(group);
  if (!g) {
    ReportError("RayOpsClass.AddRay: not GetGroup(" + group + ")", "mhl");
    return;
  }
  g->AddRay(ray);
}

void RayOpsClass::EnableRay(const std::string& group, bool on) {
  RayGroupClass* g = GetGroup(group);
  if (!g) {
    ReportError("RayOpsClass.EnableRay: not GetGroup(" + group + ",g)", "mhl");
    return;
  }
  for (TBaseRenderUnit* r : g->Rays()) r->SetVisible(on);
}

void RayOpsClass::Message(IEngineObject* sender, int32_t code, int32_t param) {
  if (code == EM_SENDER_IS_NO_LONGER_EXISTS && sender) {
    TEngineObject* self = sender->GetSelf();
    std::erase_if(groups_, [self](RayGroupClass* g) { return g == self; });
  }
  ClamClass::Message(sender, code, param);
}

void RayOpsClass::Free() {
  // The groups are clams of these ops: they release themselves on the free's message.
  groups_.clear();
  ClamClass::Free();
}
