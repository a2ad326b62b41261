// The nozzles of a ship or wing: one jet effect per entry of the mesh
// entry's "nozzles" (spawned from the effect template "fx_name" at the
// nozzle's helper) and, unless poor effects are on, one glowing lamp per
// nozzle; jets are switched by name and jets and lamps follow the thrust.
#pragma once
#include <string>
#include <vector>

#include "core/eClasses.h"

class TBaseRenderUnit;
class TLampClass;
struct MeshNozzle;

// One jet of the controller (the controller and the jet are subscribed
// mutually, so a jet that goes leaves a null here).
struct TBRUFXStruct {
  std::string effectName;
  // The helper name followed by the nozzle's place in the list (from 1).
  std::string effectIndex;
  std::string helperName;
  bool enabled = false;
  // Null while no template of the effect name is loaded.
  TBaseRenderUnit* jet = nullptr;
};

class NozzlesController;
// A unit with nozzles (ships and wings): its controller, made on first
// request by GetNozzles; Nozzles() never makes one.
class INozzlesOwner {
 public:
  virtual NozzlesController* GetNozzles() = 0;
  virtual NozzlesController* Nozzles() const = 0;

 protected:
  ~INozzlesOwner() = default;
};

class NozzlesController : public TEngineObject {
 public:
  // Subscribes mutually with the unit (when there is one).
  explicit NozzlesController(TBaseRenderUnit* unit);
  const char* ClassName() const override { return "NozzlesController"; }
  // A unit or jet that goes is forgotten.
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  // The nozzles go with their controller: the jets it still holds finish and go.
  void Free() override;

  void CreateNozzles(const std::vector<MeshNozzle>& nozzles);
  // Reports an index that names no jet (ignoring case).
  void SetJetEnabled(const std::string& effectIndex, bool on);
  void AddJetEntry(const TBRUFXStruct& entry);
  void AddLampUnit(TLampClass* lamp) { lamps_.push_back(lamp); }
  // The jets finish and go; they leave the list.
  void ReleaseJets(const std::vector<TBRUFXStruct>& list);
  // The lamps are marked for release and leave the list.
  void ReleaseLamps(const std::vector<TLampClass*>& list);
  const std::vector<TBRUFXStruct>& GetJets() const { return jets_; }
  const std::vector<TLampClass*>& GetLamps() const { return lamps_; }
  void AddJets(const std::vector<TBRUFXStruct>& list) {
    for (const TBRUFXStruct& e : list) AddJetEntry(e);
  }
  void AddLamps(const std::vector<TLampClass*>& list) { lamps_.insert(lamps_.end(), list.begin(), list.end()); }

  // Thrust: lamps scaled by the first factor, the jets' life time by the
  // second and their spawn interval by the third; nothing with poor effects.
  void SetThrust(float lampFactor, float lifeTimeFactor, float spawnFactor);
  void SetJetsVisible(bool on);

 private:
  // One nozzle at its place in the list (from 1); false after a report.
  bool CreateNozzle(const MeshNozzle& nozzle, size_t place);

  std::vector<TBRUFXStruct> jets_;
  std::vector<TLampClass*> lamps_;
  TBaseRenderUnit* unit_;
};
