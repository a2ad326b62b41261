-- The AI models a game object can take by name through its "ai_model", and
-- the task sequences the models play. A model decides; the sequence it
-- names then runs in the ship's task queue, and its tasks fire the model's
-- events again, fly and shoot.
ai = {
  -- No decisions of its own: what every object starts with.
  dummy = { engineType = "TGameObjectEmptyShipAIModel" },
  -- A fighting ship: guards its anchor, attacks, patrols.
  ship = { engineType = "TGameObjectShipAIModel" },
  -- Support ships: keep the allies around their anchor alive (the core one
  -- also heals them in sessions), run from rockets, blast themselves when
  -- no ally is left near.
  regen = { engineType = "TGameObjectRegenAIModel" },
  core = { engineType = "TGameObjectCoreAIModel" },
  -- A fighting ship that keeps its guns off against a size-2 target.
  advanced = { engineType = "TGameObjectAdvancedAiModel" },
  -- A heavy ship: slower, longer manoeuvres (the "_heavy" sequences).
  heavy = { engineType = "THeavyShipAiModel" },
  -- The player's wingman: moves by the player's commands only.
  follower = { engineType = "TGameObjectFollowerAIModel" },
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
  -- A fresh approach: a manoeuvre point beyond the target, a second's flight
  -- towards it, arm the best weapons and check the distance (checked each
  -- second, a fast ship does not pass through its attack band unseen).
  newAttackManeur = {
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curAttackTarget" } },
    { "TTaskaiEvent", { eventId = "newRndPoint" } },
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curManeurPoint" } },
    { "TTaskoneStepToDefAiObj", { time = "1" } },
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
  -- Too close: swerve away past the target, far enough in one leg to come
  -- back for a fresh approach (a second leg would turn it back past the
  -- target), then check again.
  leaveFromObj = {
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curAttackTarget" } },
    { "TTaskaiEvent", { eventId = "newRndPoint" } },
    { "TTaskaiEvent", { eventId = "enableFluctuationMove" } },
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curManeurPoint" } },
    { "TTaskoneStepToDefAiObj", { time = "6" } },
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
  -- The heavy ships' manoeuvres: the same steps, taken slower.
  newAttackManeur_heavy = {
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curAttackTarget" } },
    { "TTaskaiEvent", { eventId = "newRndPoint" } },
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curManeurPoint" } },
    { "TTaskoneStepToDefAiObj", { time = "5" } },
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curAttackTarget" } },
    { "TTaskaiEvent", { eventId = "activateBestWeapon" } },
    { "TTaskaiEvent", { eventId = "werifyAttackDistance" } },
  },
  continueAttackManeur_heavy = {
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curAttackTarget" } },
    { "TTaskoneStepAttackToDefAiObj", { time = "2" } },
    { "TTaskoneShotToDefAiObj", { time = "1" } },
    { "TTaskaiEvent", { eventId = "werifyAttackDistance" } },
  },
  leaveFromObj_heavy = {
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curAttackTarget" } },
    { "TTaskaiEvent", { eventId = "newRndPoint" } },
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curManeurPoint" } },
    { "TTaskoneStepToDefAiObj", { time = "5" } },
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curAttackTarget" } },
    { "TTaskaiEvent", { eventId = "werifyAttackDistance" } },
  },
  -- Support ships: to the ally in need, then look around again; the core
  -- ship holds a healing session on the way.
  newSupportMove = {
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curAlly" } },
    { "TTaskoneStepToDefAiObj", { time = "2" } },
    { "TTaskaiEvent", { eventId = "onScan" } },
  },
  newCoreSupportMove = {
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curAlly" } },
    { "TTaskoneStepToDefAiObj", { time = "2" } },
    { "TTaskaiEvent", { eventId = "healingSession" } },
    { "TTaskaiEvent", { eventId = "onScan" } },
  },
  -- Away from the rocket after it, then look around again.
  supportRunFromRocket = {
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curAttackRocket" } },
    { "TTaskaiEvent", { eventId = "newRndPoint" } },
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curManeurPoint" } },
    { "TTaskoneStepToDefAiObj", { time = "3" } },
    { "TTaskaiEvent", { eventId = "onScan" } },
  },
  -- No ally left near: stop and blast itself.
  supportSuicide = {
    { "TTaskstop" },
    { "TTaskaiEvent", { eventId = "onShutdown" } },
  },
  -- The wingman's orders (data/Scripts/followers.lua): "curAnchor" is the
  -- player's ship it guards, "curAttackTarget" the ship it is sent at.
  followerGuard = {
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curAnchor" } },
    { "TTaskoneStepFollowToDefAiObj" },
  },
  followerAttack = {
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curAttackTarget" } },
    { "TTaskoneStepAttackToDefAiObj", { time = "3" } },
    { "TTaskoneShotToDefAiObj", { time = "0.5" } },
    { "TTaskoneStepAttackToDefAiObj", { time = "2" } },
    { "TTaskoneShotToDefAiObj", { time = "0.5" } },
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curAnchor" } },
    { "TTaskoneStepFollowToDefAiObj" },
  },
  followerRocket = {
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curAttackTarget" } },
    { "TTaskoneStepAttackToDefAiObj", { time = "1" } },
    { "TTaskoneShotToDefAiObj", { time = "0.5" } },
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curAnchor" } },
    { "TTaskoneStepFollowToDefAiObj" },
  },
  followerEscape = {
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curAnchor" } },
    { "TTaskaiEvent", { eventId = "newRndPoint" } },
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curManeurPoint" } },
    { "TTaskoneStepToDefAiObj", { time = "3" } },
    { "TTaskrelinkDefaultAiObject", { aiObjString = "curAnchor" } },
    { "TTaskoneStepFollowToDefAiObj" },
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
