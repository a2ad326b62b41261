// The Direct3D device holder of the render root.
#pragma once

namespace platform {
class Window;
}

class D3DRoutineClass {
 public:
  // Creates the device on the window; on failure shows a message box,
  // starts the setup program and halts.
  void InitDevices(platform::Window* window);
  // Ends the scene, releases the device, minimises the window; once.
  void ReleaseDevices();
  bool HasDevice() const { return hasDevice_; }
  int releases = 0;

 private:
  bool hasDevice_ = false;
  platform::Window* window_ = nullptr;
};

// The routine of the render root, or null before the render engine exists.
D3DRoutineClass* D3DRoutine();
