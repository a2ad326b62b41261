// Updating of registered clients in fixed steps.
#pragma once

class UpdaterManagerClass {
 public:
  virtual ~UpdaterManagerClass() = default;
  virtual void Tick(float dt) { (void)dt; }
};

UpdaterManagerClass*& GlobalUpdater();
