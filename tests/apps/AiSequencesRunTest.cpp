// The sample game's own start-up makes the AI's task sequences from
// data/Scripts/ai.lua with tasks of the engine's pools, and the anchor near
// the start; a ship's model then plays a sequence in the ship's task queue:
// the copies run one after another and leave the queue idle. No error line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/Core.h"
#include "game/ge_ai.h"
#include "game/ge_objects.h"
#include "game/ge_sceneobject.h"
#include "game/ge_tasks.h"
#include "support/TestSupport.h"

namespace {

TEST(AiSequencesRun, TheSampleSequencesLoadAndAShipPlaysOne) {
  vltest::TempDir dir;
  vltest::CopyGame(dir, "ai-sequences");
  const int start = 5;
  TGameObjTaskManager* queue = nullptr;
  TGameObjectEmptyShipAIModel* model = nullptr;
  TBaseGameObject* anchor = nullptr;
  std::istringstream run(vltest::RunFramesInChild(dir, [&](int frame, std::ostream& out) {
    if (frame == start) {
      // The sequences: their templates in order, each from a pool.
      for (const char* name : {"onShutdown", "goToCurAnchor", "onInToCurAnchor", "newAttackManeur",
                               "continueAttackManeur", "leaveFromObj", "patrolProcess", "nothing"}) {
        auto* seq = dynamic_cast<TGameObjTaskManager*>(FindObjectByPath(std::string("sequences.") + name));
        int tasks = 0, pooled = 0;
        for (TGameObjTask* t = seq ? seq->First() : nullptr; t; t = t->Next()) {
          ++tasks;
          pooled += t->PoolSlot() != nullptr;
        }
        out << name << " " << tasks << " " << pooled << "\n";
      }
      anchor = FindObjectByPath("obj.anchor_start");
      auto* anchorObject = dynamic_cast<TBaseGameSceneObject*>(anchor);
      out << "anchor " << (anchorObject ? anchorObject->SOClass->Value() : -1) << " "
          << (anchorObject && anchorObject->GetBRUHex() ? 1 : 0) << "\n";
      TBaseGameObject* ship = FindObjectByPath("obj.ship_c");
      queue = dynamic_cast<TGameObjTaskManager*>(ship->Find("tasks"));
      model = dynamic_cast<TGameObjectEmptyShipAIModel*>(ship->Find("ai"));
      model->curAnchor->setValue(anchor);
      model->RunSequence("goToCurAnchor", "goToCurAnchor_");
      out << "started " << queue->curTask->Value().rfind("goToCurAnchor_", 0) << "\n";
    }
    // Past the sequence task's wait and the relink's start.
    if (frame == start + 15)
      out << "relinked " << (model->defCurObj->Value() == static_cast<TEngineObject*>(anchor)) << " "
          << queue->curTask->Value().rfind("seq_", 0) << "\n";
    if (frame < start + 120) return true;
    out << "idle " << (queue->Running() == nullptr) << " " << (queue->First() == nullptr) << "\n";
    return false;
  }));
  const struct {
    const char* name;
    int tasks;
  } sequences[] = {{"onShutdown", 1},   {"goToCurAnchor", 3},        {"onInToCurAnchor", 1}, {"newAttackManeur", 7},
                   {"continueAttackManeur", 4}, {"leaveFromObj", 7}, {"patrolProcess", 3},   {"nothing", 4}};
  for (const auto& s : sequences) {
    std::string name;
    int tasks = -1, pooled = -1;
    run >> name >> tasks >> pooled;
    EXPECT_EQ(name, s.name);
    EXPECT_EQ(tasks, s.tasks) << s.name;
    EXPECT_EQ(pooled, s.tasks) << s.name;
  }
  std::string word;
  int a = -1, b = -1;
  run >> word >> a >> b;
  EXPECT_EQ(word, "anchor");
  EXPECT_EQ(a, 13);
  EXPECT_EQ(b, 1);
  run >> word >> a;
  EXPECT_EQ(word, "started");
  EXPECT_EQ(a, 0);
  run >> word >> a >> b;
  EXPECT_EQ(word, "relinked");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  run >> word >> a >> b;
  EXPECT_EQ(word, "idle");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(dir.Read("logs/errlog.txt"), "");
}

}  // namespace
