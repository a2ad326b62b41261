-- The AI models a game object can take by name through its "ai_model", and
-- the task sequences the models play. A model decides; the sequence it
-- names then runs in the ship's task queue, and its tasks fire the model's
-- events again, fly and shoot.
ai = {
  -- No decisions of its own: what every object starts with.
  dummy = { engineType = "TGameObjectEmptyShipAIModel" },
  -- A fighting ship: guards its anchor, attacks, patrols.
  ship = { engineType = "TGameObjectShipAIModel" },
}

-- The sequences, each a list of tasks {class, values}; the tasks come from
-- the engine's pools, so the engine copies them into a ship's queue.
local sequences = {
  -- Turned off: the ship stops where it is.
  onShutdown = {
    { "TTaskstop" },
  },
  -- Back to the guarded anchor, then check the distance again.
  goToCurAnchor = {
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curAnchor" } },
    { "TTaskoneStepToDefAiObj", { time = "2" } },
    { "TTaskaiEvent", { eventId = "werifyAnchorDistance" } },
  },
  -- Inside the guard radius again: look around.
  onInToCurAnchor = {
    { "TTaskaiEvent", { eventId = "onScan" } },
  },
  -- A fresh approach: a manoeuvre point beyond the target, fly there, arm
  -- the best weapons and check the distance.
  newAttackManeur = {
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curAttackTarget" } },
    { "TTaskaiEvent", { eventId = "newRndPoint" } },
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curManeurPoint" } },
    { "TTaskoneStepToDefAiObj", { time = "3" } },
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curAttackTarget" } },
    { "TTaskaiEvent", { eventId = "activateBestWeapon" } },
    { "TTaskaiEvent", { eventId = "werifyAttackDistance" } },
  },
  -- Within the attack band: close in, fire a volley, check again.
  continueAttackManeur = {
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curAttackTarget" } },
    { "TTaskoneStepAttackToDefAiObj", { time = "1" } },
    { "TTaskoneShotToDefAiObj", { time = "0.5" } },
    { "TTaskaiEvent", { eventId = "werifyAttackDistance" } },
  },
  -- Too close: swerve away past the target, then check again.
  leaveFromObj = {
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curAttackTarget" } },
    { "TTaskaiEvent", { eventId = "newRndPoint" } },
    { "TTaskaiEvent", { eventId = "enableFluctuationMove" } },
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curManeurPoint" } },
    { "TTaskoneStepToDefAiObj", { time = "3" } },
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curAttackTarget" } },
    { "TTaskaiEvent", { eventId = "werifyAttackDistance" } },
  },
  -- On the way to the patrol point.
  patrolProcess = {
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curPatrolPoint" } },
    { "TTaskoneStepToDefAiObj", { time = "2" } },
    { "TTaskaiEvent", { eventId = "werifyPatrolRange" } },
  },
  -- Nothing to do: stop, keep to the anchor and look around again later.
  nothing = {
    { "TTaskstop" },
    { "TTaskwait", { time = "2" } },
    { "TTaskaiEvent", { eventId = "werifyAnchorDistance" } },
    { "TTaskaiEvent", { eventId = "onScan" } },
  },
}

-- Fills the game list "sequences" (once the game lists exist).
function makeAiSequences()
  for name, tasks in pairs(sequences) do
    local path = "sequences." .. name
    engine_AddVar("sequences", name, "TGameObjTaskManager")
    for i, task in ipairs(tasks) do
      local id = "t" .. i
      engine_AddCashedVar(path, id, task[1])
      for key, value in pairs(task[2] or {}) do
        engine_SetVar(path .. "." .. id .. "." .. key, value)
      end
      engine_Execute(path .. "." .. id .. ".isLast")
    end
  end
end
