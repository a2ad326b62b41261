// Dialog, attack-priority and bitmap-list script functions. The pieces below
// are what the functions compute, named for their tests.
#pragma once
#include <string>
#include <vector>

#include "platform/DDSReader.h"

struct TDialogData;

// The dialog record engine_GetDialog answers: "NPCName=", "NPCDuty=",
// "NPCHead=", "NPCCue=" and "Answer_<i>=" pairs, each ended by "^".
std::string DialogRecordText(const TDialogData& data);

// The attack priority of attacker for target at distance, read from the
// game scripts' getAlParam, getShipFraction, getShipFractRep and
// getRoundShipParamVar (ids passed as quoted texts).
float AttackActuality(const std::string& attacker, const std::string& target, const std::string& distance);

// Bitmaps kept by file name for the interface; nothing reads them back.
class TBitmapList {
 public:
  struct Entry {
    std::string path;
    platform::ImageLevels image;
  };
  // Decodes the file and keeps it; a missing file is reported ("mhl"), as
  // is one that is not an image.
  void LoadBitMap(const std::string& path);
  const Entry* GetBMap(int index) const;
  void Clear() { entries_.clear(); }
  int Count() const { return static_cast<int>(entries_.size()); }

 private:
  std::vector<Entry> entries_;
};
TBitmapList& BitmapList();
