// The tool object of the script interface: frame statistics and cap, build version.
#pragma once
#include <string>

class TiTools {
 public:
  // Counts frames; a frame time above the cap is cut to it while the cap is on.
  void UpdateFrameStats(float& frameMs);
  const std::string& GetBuildVersion() const { return buildVersion_; }
  void ReadBuildVersion();
  static void SoundLog(const std::string& message);

  bool capOn = true;
  float capMs = 1000.0f;
  double cutTotalMs = 0.0;
  int lastFps = 0;

 private:
  std::string buildVersion_ = "Unknow";
  int frames_ = 0;
  double gathered_ = 0.0;
};

TiTools*& iTools();
