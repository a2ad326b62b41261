// Updating of registered clients with the frame time or in fixed 20 ms steps.
#pragma once
#include <cstdint>
#include <vector>

#include "core/eClasses.h"

// {58CF3803-3A37-443F-8EF2-A365DC27F9E1}
constexpr TGUID IID_IUpdatableInterface = {0x58CF3803, 0x3A37, 0x443F, {0x8E, 0xF2, 0xA3, 0x65, 0xDC, 0x27, 0xF9, 0xE1}};

// A client of an updater.
class IUpdatableInterface : public virtual IEngineObject {
 public:
  // Advances by ms milliseconds.
  virtual void Update(float ms) = 0;
  // Called after each pass over all clients.
  virtual void AfterUpdate() = 0;
  // The implementing object (class names in reports, sorting by class).
  virtual TEngineObject* _GetSelf() = 0;

 protected:
  ~IUpdatableInterface() = default;
};

class IUpdater : public virtual IEngineObject {
 public:
  virtual void AddClient(IEngineObject* client) = 0;
  virtual void RemoveClient(IEngineObject* client) = 0;
  virtual bool HasClient(IEngineObject* client) = 0;
  // Ticks with the frame time in ms; answers the number of clients, steps gets the passes run.
  virtual int32_t Tick(int32_t& steps, float dt) = 0;
  int32_t Tick(float dt) {
    int32_t steps = 0;
    return Tick(steps, dt);
  }

 protected:
  ~IUpdater() = default;
};

// One list of clients, ticked once per frame or in fixed steps with the remainder carried.
class UpdaterClass : public TEngineObject, public IUpdater {
 public:
  static constexpr int32_t kFixedStep = 20;

  const char* ClassName() const override { return "UpdaterClass"; }
  void AddClient(IEngineObject* client) override;
  void RemoveClient(IEngineObject* client) override;
  bool HasClient(IEngineObject* client) override;
  using IUpdater::Tick;
  int32_t Tick(int32_t& steps, float dt) override { return TickSteps(steps, dt); }
  // round(dt) + remainder in passes of 20 ms; the rest is carried to the next call.
  int32_t TickSteps(int32_t& steps, float dt);
  // One pass with dt; steps becomes 1.
  int32_t TickOnce(int32_t& steps, float dt);
  void Message(IEngineObject* sender, int32_t code, int32_t param) override;
  void Free() override;

  int32_t Remainder() const { return remainder_; }
  // Entries including those of clients freed since the last pass.
  size_t EntryCount() const { return clients_.size(); }

 private:
  void Pass(float t);
  void AfterUpdatePass();
  void Compact();
  struct PassScope {
    explicit PassScope(int& d) : depth(d) { ++depth; }
    ~PassScope() { --depth; }
    int& depth;
  };
  std::vector<IEngineObject*> clients_;
  int passing_ = 0;
  int32_t step_ = kFixedStep;
  int32_t remainder_ = 0;
  bool compact_ = false;
};

// Five updaters; a client goes to one of them by its exact class.
class UpdaterManagerClass : public TEngineObject, public IUpdater {
 public:
  enum List { General, Bullets, Scenes, Morphs, KeyFrames, ListCount };

  // With an owner, the manager and the owner subscribe to each other.
  explicit UpdaterManagerClass(IEngineObject* owner = nullptr);
  const char* ClassName() const override { return "UpdaterManagerClass"; }
  void AddClient(IEngineObject* client) override;
  void RemoveClient(IEngineObject* client) override;
  bool HasClient(IEngineObject* client) override;
  using IUpdater::Tick;
  // General in steps, bullets once, morphs in steps, scenes once, key frames once.
  int32_t Tick(int32_t& steps, float dt) override;
  void Free() override;

  UpdaterClass* Updater(List l) const { return lists_[l]; }

 private:
  UpdaterClass* lists_[ListCount] = {};
};

// The global updater manager, ticked by the core once per tick.
IUpdater*& GlobalUpdater();
