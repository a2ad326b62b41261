// The frame timer: total time, last frame time and frames per second.
#pragma once
#include <array>
#include <cstdint>

class TTimerSystem {
 public:
  TTimerSystem();
  void Update();
  int64_t GetFPS() const;
  void Reset();
  double TotalSeconds() const { return total_; }
  double LastFrameSeconds() const { return last_; }
  // Test support: advances as if dtSeconds had passed since the last reading.
  void UpdateWith(double dtSeconds);

 private:
  int64_t frequency_ = 0;
  int64_t lastReading_ = 0;
  double total_ = 0.0;
  double last_ = 0.0;
  uint32_t frames_ = 0;
  std::array<uint32_t, 10> slots_{};
  double accumulator_ = 0.0;
};

TTimerSystem& FrameTimer();
