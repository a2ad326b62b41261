-- The player's wingman and an enemy beside the mission. The enemy keeps its
-- post beyond the outpost under the fighting AI model ("ship") and attacks
-- the player's ship with its gun once it comes near; the wingman takes the follower model
-- and, once the player has taken the ship, flies with it and obeys the five
-- commands the player gives (keys F1-F5, shown on the command panel): the
-- engine calls the functions of followers.commands with the follower's and
-- the target's names, and they queue the wingman's task sequences of ai.lua.
followers = followers or {}
followers.orders = 0
followers.started, followers.joined = false, false

-- The commands' cool-downs in seconds (the constants of "bal").
local delays = {
  { "attackMyTarget", 8 }, { "attackMyAttacker", 8 }, { "rocketShot", 12 }, { "guardMe", 3 }, { "escape", 15 },
}

local function addObject(id, model, place, soClass)
  engine_AddVar("obj", id, "TGameObject")
  engine_SetVar("obj." .. id .. ".spacemodel", model)
  engine_SetVar("obj." .. id .. ".max_name", place)
  engine_SetVar("obj." .. id .. ".SOClass", tostring(soClass))
end

function followers.create()
  for _, delay in ipairs(delays) do
    engine_AddVar("bal", "f_" .. delay[1] .. "Delay", "TGameObjectSubParam")
    engine_SetVar("bal.f_" .. delay[1] .. "Delay", tostring(delay[2]))
  end
  -- The enemy at its post, guarding it within 700 units.
  addObject("anchor1", "anchor", "enemy_place", 13)
  followers.add.enemy()
  followers.add.tender()
  -- The wingman, waiting beside the player's ship.
  addObject("wingman", "ship", "wing_place", 2)
  engine_SetVar("obj.wingman.name", "Wingman Rook")
  engine_SetVar("obj.wingman.fraction", "player")
  engine_SetVar("obj.wingman.ai_model", "follower")
end

-- The pirates, each at its post as the game starts (a game that comes back
-- makes them anew where they are gone).
followers.add = {}
function followers.add.enemy()
  -- The same large fighter as the player's, which reads at fighting range.
  addObject("enemy", "player_ship", "enemy_place", 2)
  engine_SetVar("obj.enemy.fraction", "pirates")
  engine_SetVar("obj.enemy.ai_model", "ship")
  engine_SetVar("obj.enemy.ai.curAnchor", tostring(engine_GetHex("obj.anchor1")))
  engine_SetVar("obj.enemy.ai.maxAnchorRange", "1500")
  -- It closes in to fire within 600 units and swerves away inside 150; once
  -- swerving it keeps away until it is beyond 600 again, which one leg of
  -- its swerve reaches.
  engine_SetVar("obj.enemy.ai.maxAttackRange", "600")
  engine_SetVar("obj.enemy.ai.minAttackRange", "150")
  -- It comes at its target head-on: the points of its approaches and
  -- swerves lie straight beyond the target, not off to a side.
  engine_SetVar("obj.enemy.ai.minManeurAngle", "0")
  engine_SetVar("obj.enemy.ai.maxManeurAngle", "0")
  engine_SetVar("obj.enemy.name", "Pirate Vex")
  -- Its gauges: a dozen hits of the player's guns spend them.
  for _, gauge in ipairs({ { "power", 1000 }, { "damagefactor", 100 }, { "shield", 80 }, { "armor", 40 },
                           { "durability", 100 }, { "defencefactor", 100 } }) do
    engine_SetVar("obj.enemy.param." .. gauge[1] .. ".max", tostring(gauge[2]))
    engine_SetVar("obj.enemy.param." .. gauge[1] .. ".cur", tostring(gauge[2]))
  end
  -- The slot of its gun (main.lua's "enemy_gun", mounted when the fight starts).
  engine_AddVar("obj.enemy.slots", "nose", "TGameSlot")
  engine_SetVar("obj.enemy.slots.nose.helper", "gun_slot")
  engine_SetVar("obj.enemy.slots.nose.class", "turret")
  engine_SetVar("obj.enemy.slots.nose.itemType", "1")
  -- Once destroyed it goes after its longest destroy effect.
  engine_SetVar("obj.enemy.events.onDeleted", "log('enemy deleted') engine_DelVar('obj.enemy')")
end
function followers.add.tender()
  -- The pirate's tender: a support ship (the regenerating model) keeping
  -- the pirates around the same post alive.
  addObject("tender", "ship", "tender_place", 2)
  engine_SetVar("obj.tender.name", "Pirate tender")
  engine_SetVar("obj.tender.fraction", "pirates")
  engine_SetVar("obj.tender.ai_model", "regen")
  engine_SetVar("obj.tender.ai.curAnchor", tostring(engine_GetHex("obj.anchor1")))
  engine_SetVar("obj.tender.ai.maxAnchorRange", "700")
  for _, gauge in ipairs({ { "power", 1000 }, { "shield", 60 }, { "armor", 40 }, { "durability", 80 },
                           { "defencefactor", 100 } }) do
    engine_SetVar("obj.tender.param." .. gauge[1] .. ".max", tostring(gauge[2]))
    engine_SetVar("obj.tender.param." .. gauge[1] .. ".cur", tostring(gauge[2]))
  end
  engine_SetVar("obj.tender.events.onDeleted", "log('tender deleted') engine_DelVar('obj.tender')")
end

-- Replaces what the ship does by the stored sequence.
function followers.play(id, sequence)
  local tasks = "obj." .. id .. ".tasks"
  followers.orders = followers.orders + 1
  local task = "order_" .. followers.orders
  engine_Execute(tasks .. ".flush")
  engine_AddCashedVar(tasks, task, "TTaskuseSequence")
  engine_SetVar(tasks .. "." .. task .. ".sequenceId", sequence)
  engine_SetVar(tasks .. "." .. task .. ".selfObj", tostring(engine_GetHex("obj." .. id)))
  engine_Execute(tasks .. "." .. task .. ".isLast")
  engine_Execute(tasks)
end

-- A command for the follower f at the target t: t becomes its attack
-- target and the sequence runs; orders for a ship that is gone are dropped.
local function order(command, sequence)
  return function(f, t)
    if engine_IsVar("obj." .. f) ~= 1 or engine_IsVar("obj." .. t) ~= 1 then return end
    log("followers: " .. command .. " " .. f .. " at " .. t)
    engine_SetVar("obj." .. f .. ".ai.curAttackTarget", tostring(engine_GetHex("obj." .. t)))
    followers.play(f, sequence)
  end
end

followers.commands = {
  attackMyTarget = order("attackMyTarget", "followerAttack"),
  attackMyAttacker = order("attackMyAttacker", "followerAttack"),
  rocketShot = order("rocketShot", "followerRocket"),
  guardMe = order("guardMe", "followerGuard"),
  escape = order("escape", "followerEscape"),
}

-- The player has taken the ship: the wingman joins and guards it.
function followers.join()
  engine_Execute("player.followers", "addFollower", "wingman")
  followers.guard()
  followers.joined = true
end

-- The wingman guards the player's ship (a ship made anew after a loss too).
function followers.guard()
  if engine_IsVar("obj.wingman") ~= 1 then return end
  engine_SetVar("obj.wingman.ai.curAnchor", tostring(engine_GetHex("obj.pship")))
  followers.play("wingman", "followerGuard")
end

-- The pirate takes its gun (made anew when it went with an earlier pirate).
function followers.armEnemy()
  if engine_IsVar("items.enemy_gun") ~= 1 then weapons.makeEnemyGun() end
  engine_SetVar("obj.enemy.slots.nose.item", "enemy_gun")
end

-- The pirates at work: the enemy armed and looking around; the tender looking
-- around too, and blasting itself when no ally is left near (the blast
-- reaches only what is close to it).
followers.start = {}
function followers.start.enemy()
  followers.armEnemy()
  engine_Execute("obj.enemy.ai.onScan")
end
function followers.start.tender()
  engine_SetVar("obj.tender.ai.blastSplash", "120")
  engine_Execute("obj.tender.ai.onScan")
end

local followersInit = beh_Init
function beh_Init()
  followersInit()
  followers.create()
end

local followersTick = obj_Tick
function obj_Tick(ms)
  followersTick(ms)
  -- The enemy starts looking around once the sample's ships have their orders.
  if world.ordered and not followers.started then
    followers.start.enemy()
    followers.start.tender()
    followers.started = true
  end
  if pilot.step >= 1 and not followers.joined and engine_IsVar("obj.wingman") == 1 then followers.join() end
end
