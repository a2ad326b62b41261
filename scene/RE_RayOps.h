// Named groups of "ray" units of a ship (beams and the like) that game code
// shows or hides a group at a time. Group names are matched ignoring case; a
// ray unit that is freed leaves its group.
#pragma once
#include <string>
#include <vector>

#include "core/RE_Clam.h"

class TBaseRenderUnit;

class RayGroupClass : public ClamClass {
 public:
  RayGroupClass(IEngineObject* rayOps, std::string name) : ClamClass(rayOps), name_(std::move(name)) {}
  const char* ClassName() const override { return "RayGroupClass"; }
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  const std::string& GetName() const { return name_; }
  void AddRay(TBaseRenderUnit* ray);
  const std::vector<TBaseRenderUnit*>& Rays() const { return rays_; }

 private:
  std::string name_;
  std::vector<TBaseRenderUnit*> rays_;
};

// A component of its unit's game ops.
class RayOpsClass : public ClamClass {
 public:
  explicit RayOpsClass(IEngineObject* gameOps) : ClamClass(gameOps) {}
  const char* ClassName() const override { return "RayOpsClass"; }
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  void Free() override;

  // A name already there is reported ("mhl").
  void AddGroup(const std::string& name);
  // A missing group is reported ("mhl").
  void AddRay(const std::string& group, TBaseRenderUnit* ray);
  // Shows or hides every ray of the group; a missing group is reported ("mhl").
  void EnableRay(const std::string& group, bool on);
  RayGroupClass* GetGroup(const std::string& name) const;

 private:
  std::vector<RayGroupClass*> groups_;
};
