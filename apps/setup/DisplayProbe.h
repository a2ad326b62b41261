// What the setup program asks of the displays: adapters, their full-colour
// display modes, multisample counts and shader support, as the game's device
// layer sees them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ProbeMode {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t refreshRate = 0;
  int32_t format = 0;  // the device layer's format number (22: 32-bit colour)
};

class IDisplayProbe {
 public:
  virtual ~IDisplayProbe() = default;
  // False when the device layer cannot be started (no adapter can be listed).
  virtual bool Available() = 0;
  // Adapter names, adapter number = index.
  virtual std::vector<std::string> Adapters() = 0;
  // The adapter's 32-bit colour modes, ascending by width, height and refresh rate.
  virtual std::vector<ProbeMode> Modes(int adapter) = 0;
  // The adapter's mode of the desktop now; a size of 0 x 0 when it cannot be read.
  virtual ProbeMode DesktopMode(int adapter) = 0;
  // The largest width and height the adapter's device draws (its largest
  // target: a texture, a back buffer and a viewport all hold it); a size of
  // 0 x 0 when it cannot be read.
  virtual ProbeMode LargestSize(int adapter) = 0;
  // True when the adapter runs pixel shaders of version 2.0 or later.
  virtual bool PixelShaders2(int adapter) = 0;
  // True when the adapter draws with that many samples per pixel in 32-bit colour.
  virtual bool Multisample(int adapter, int samples, bool windowed) = 0;
};

// The probe on the game's device layer; the device layer is started on the first call.
std::unique_ptr<IDisplayProbe> CreateDeviceDisplayProbe();
