-- The sample mission: an outpost (a location of the planet system) stands at
-- the system's waypoint; a raider starts at the outpost's post and, once the
-- sample ships have their orders, makes for the outpost's gate under its
-- afterburner, watching whether the station comes into its gun cone. A raid
-- point is marked 300 units beyond the station. File names are relative to
-- the game folder.
mission = { ordered = false, inCone = nil, burning = false, arrived = false }

function mission.build()
  mission.outpost = engine_LoadLocation("data/models/space/sample_outpost.cm")
  engine_AssignLocationToUHelper(mission.outpost, "waypoint_1")
  log("mission: system helpers " .. engine_GetPlanetSystemHelpersList())
  log("mission: outpost helpers " .. engine_GetLocationHelpersList(mission.outpost))
  log("mission: system spheres " .. engine_GetLocationsBSphereList())
  log("mission: outpost gate " .. engine_IsHelper("outpost_gate", mission.outpost))
  -- The raider takes its place at the outpost's post.
  engine_AddVar("obj", "raider", "TGameObject")
  engine_SetVar("obj.raider.spacemodel", "ship")
  engine_SetVar("obj.raider.max_name", "outpost_post")
  engine_SetVar("obj.raider.location_hex", tostring(mission.outpost))
  engine_SetVar("obj.raider.SOClass", "2")
  engine_SetVar("obj.raider.name", "Raider")
  -- Its shield, armour and hull, whole: its row in the enemy list and the
  -- target panel show them.
  for _, gauge in ipairs({ { "shield", 60 }, { "armor", 40 }, { "durability", 80 } }) do
    engine_SetVar("obj.raider.param." .. gauge[1] .. ".max", tostring(gauge[2]))
    engine_SetVar("obj.raider.param." .. gauge[1] .. ".cur", tostring(gauge[2]))
  end
  -- The mission's view: the camera's angle.
  engine_CameraSetFOV(60)
end

-- The outpost's gate: where the outpost stands, on the system's waypoint.
mission.gateAt = { 1500, 400, 200 }

function mission.order()
  world.bind("raider")
  mission.gate = engine_GetUniversalHelperHex("outpost_gate", mission.outpost)
  -- The raid point: 300 units along the station's first axis.
  engine_AddEncounterHelper(obj.station.hex, "raid_point", 300)
  log("mission: raider to the raid point " .. math.floor(engine_PhDotRange("raid_point", "raider")))
  engine_PhCommand("raider", "goToPoint", "", mission.gateAt[1], mission.gateAt[2], mission.gateAt[3])
  engine_onObjForsage(obj.raider.hex, 200)
  mission.burning = true
  mission.ordered = true
end

-- Whether the object is in the world with its render unit.
local function present(id)
  if engine_IsVar("obj." .. id) ~= 1 then return false end
  local hex = engine_GetVar("obj." .. id .. ".hex")
  return hex ~= "" and hex ~= "0"
end

function mission.tick()
  if not (present("raider") and present("station")) then return end
  if not mission.ordered then mission.order() end
  local range = engine_GetHelperRange(obj.raider.hex, mission.gate)
  -- Near the gate the afterburner goes off; at the gate the raider stops.
  if mission.burning and range < 200 then
    engine_offObjForsage(obj.raider.hex)
    mission.burning = false
  end
  if not mission.arrived and range < 120 then
    engine_PhCommand("raider", "stop", "", 0)
    log("mission: raider at the gate")
    mission.arrived = true
  end
  -- A gun fires along the ship's nose: from its left nozzle to its left muzzle.
  local inCone = engine_PhGunGetting(obj.raider.hex, "nozzle_l", "muzzle_l", 30, obj.station.hex, "") == 1
  if inCone ~= mission.inCone then
    log("mission: station in the raider's gun cone " .. tostring(inCone))
    mission.inCone = inCone
  end
end

local missionInit = beh_Init
function beh_Init()
  missionInit()
  mission.build()
end

local missionTick = obj_Tick
function obj_Tick(ms)
  missionTick(ms)
  if world.ordered then mission.tick() end
end

-- The heads-up helpers: the pirate and the raider are enemies, ships A and B
-- friends, ship C a neutral. Each is added once the player flies and the
-- object is in the game, and again for an object made anew (a loaded game).
mission.helpers = { { "enemy", "ENEMY" }, { "tender", "ENEMY" }, { "pirate", "ENEMY" }, { "raider", "ENEMY" },
                    { "wingman", "FRIEND" }, { "ship_a", "FRIEND" }, { "ship_b", "FRIEND" }, { "ship_c", "NEUTRAL" } }
mission.helped = {}
function mission.addHelpers()
  if not player or not player.ship then return end
  for _, h in ipairs(mission.helpers) do
    local id, kind = h[1], h[2]
    if engine_IsVar("obj." .. id) == 1 then
      local handle = engine_GetHex("obj." .. id)
      if handle ~= mission.helped[id] then
        engine_Serv("HELPER", "ADD", kind, handle)
        mission.helped[id] = handle
        log("mission: helper " .. kind .. " " .. id)
      end
    end
  end
end

local helperTick = obj_Tick
function obj_Tick(ms)
  helperTick(ms)
  mission.addHelpers()
end

-- The mission on the heads-up display: the pirate, its tender and the
-- raider on the radar and in the enemy list, the pirate also on the tactical
-- map and in the target list; the wingman and ships A and B on the radar and
-- in the friend list. A row or a map mark goes with its object, so an object
-- made anew (a loaded game, New game after the mission's end) is marked again.
mission.hud = { marked = false, objects = {} }
mission.hud.lists = { { "EnemyList", { "enemy", "tender", "pirate", "raider" } },
                      { "FriendList", { "wingman", "ship_a", "ship_b" } }, { "TargetList", { "enemy" } } }
mission.hud.mapped = { "station", "enemy", "pirate" }

-- Marks the object unless it is the one marked last under its name; true
-- when the object is there and new.
local function markedAnew(id)
  if engine_IsVar("obj." .. id) ~= 1 then return false end
  local handle = engine_GetHex("obj." .. id)
  if mission.hud.objects[id] == handle then return false end
  mission.hud.objects[id] = handle
  return true
end

function mission.markHud()
  if not mission.hud.marked then
    mission.hud.marked = true
    -- The map shows the system from x -1000 to 2680 and y -1000 to 1800 (20
    -- world units to a map unit), the station and the pirates on it and the
    -- outpost's gate as a plain mark.
    engine_Serv("MAP", "SET", "", "1000", "-1800", "0", "20")
    engine_Serv("MAP", "ADD", "map_gate", "MapLabel_object", "", tostring(math.floor((mission.gateAt[1] + 1000) / 20)),
                tostring(math.floor((1800 - mission.gateAt[2]) / 20)))
  end
  local anew = {}
  for _, entry in ipairs(mission.hud.lists) do
    for _, id in ipairs(entry[2]) do
      if anew[id] == nil then anew[id] = markedAnew(id) end
    end
  end
  for _, id in ipairs(mission.hud.mapped) do
    if anew[id] == nil then anew[id] = markedAnew(id) end
    if anew[id] then
      if engine_IsVar("obj." .. id .. ".list_icon") ~= 1 then
        engine_AddVar("obj." .. id, "list_icon", "TGameObjectStringParam")
      end
      engine_SetVar("obj." .. id .. ".list_icon", "interface/radar_marker.tga")
      engine_Serv("MAP", "ADD", "map_" .. id, "MapLabel_object", id)
    end
  end
  -- The rows keep the list's order in every fight: from an object made anew
  -- on, the rows of the objects there come again in order.
  for _, entry in ipairs(mission.hud.lists) do
    local rows, from = {}, nil
    for _, id in ipairs(entry[2]) do
      if anew[id] then from = true end
      if from and engine_IsVar("obj." .. id) == 1 then table.insert(rows, { id = id, new = anew[id] }) end
    end
    iHud.ListRows(entry[1], rows)
  end
end

function mission.hudTick()
  mission.markHud()
end

local hudTick = obj_Tick
function obj_Tick(ms)
  hudTick(ms)
  if world.ordered then mission.hudTick() end
end

-- The fight and the way home. Once the player flies, the pirate guarding its
-- post beyond the outpost ("enemy", data/Scripts/followers.lua) attacks the
-- player's ship with its gun, and destroying it is an objective; then the
-- autopilot takes the ship back to the station, where the station keeper
-- greets the pilot (data/Dialogs/intro.txt); the dialog's end completes the
-- "dock" objective and the mission, and the menu comes back. Losing the ship
-- ends the fight: a message, and the menu again, where New game flies the
-- mission anew and Continue goes on with the game saved last, each in a ship
-- made anew.
fight = { started = false, enemyDown = false, homeward = false, docked = false, over = false }
-- Within this range of the station the ship is home.
fight.homeRange = 300
-- The station's centre, where the autopilot heads.
fight.home = { 1200, 150, 100 }

local function destroyed(id)
  return engine_IsVar("obj." .. id) ~= 1 or tonumber(engine_GetVar("obj." .. id .. ".isDestroyed")) == 1
end

-- Whether the pirate is gone for the mission: destroyed, or its name free,
-- unless a loaded game is bringing it back. The fight's tick and a save ask
-- this one question, so a save records a kill exactly as the fight counts it.
function fight.pirateGone(id)
  return destroyed(id) and not (saves and saves.pending[id])
end

-- Damage to the player's ship: the first hit of each shooter is told (a
-- collision's damage names no shooter). A save may call it (its event text
-- of the ship's "onDamaged"): it takes only a damage object.
fight.strikes = {}
function fight.struck(damage)
  -- The engine hands objects on as the decimal text of their handle, never
  -- 0; anything else (a save may pass any text) names no object.
  if type(damage) ~= "string" or not damage:find("^%d+$") or tonumber(damage) == 0 then return end
  local path = engine_GetPath(damage)
  if path == "" or engine_IsVar(path .. ".initiator") ~= 1 then return end
  local by = engine_GetVar(path .. ".initiator")
  if by == "" then return end
  fight.strikes[by] = (fight.strikes[by] or 0) + 1
  if fight.strikes[by] == 1 then log("fight: your ship is struck by " .. by) end
end

-- The player's ship in the fight (a ship made anew after a loss too): hits
-- take their whole damage from it (the share a hit takes is its
-- "defencefactor" in per cent; before, parked in the station's traffic, it
-- takes none), they are told, and its gun fires the fight's long shots.
function fight.fitShip()
  engine_SetVar("obj.pship.param.defencefactor.max", "100")
  engine_SetVar("obj.pship.param.defencefactor.cur", "100")
  engine_SetVar("obj.pship.events.onDamaged", "fight.struck(tmp[2])")
  engine_SetVar("items.pship_gun.effects.gun.shots.main.mainFx", "long_tracer")
end

function fight.start()
  fight.started = true
  world.bind("pship")
  fight.fitShip()
  engine_Execute("player.objectives", "add", "pirate", "Destroy the pirate")
  -- The pirate is the player's target from the fight's start (New game after
  -- the mission's end starts there again, with the pirate made anew). A
  -- pirate made anew in this tick is not in the world yet: New game's saved
  -- selection takes it once it is (saves.placePirates).
  if present("enemy") then engine_UpdateSelectedShip(engine_GetHex("obj.enemy")) end
end

-- The autopilot flies at the engine's setting: it takes the ship home at
-- full speed, as the fight began, whatever the fight left the setting at (a
-- ship slowed to a crawl would take many minutes); W and S still set it.
function fight.goHome()
  fight.homeward = true
  engine_Serv("GUNS", "SHOOTOFF")
  engine_SetVar("player.selfShipControl", "0")
  engine_Serv("SHIP", "SPEED", "SET", "100")
  engine_PhCommand("pship", "goToPoint", "", fight.home[1], fight.home[2], fight.home[3])
  iHud.Lamp("itAutopilot", true)
  engine_Execute("player.objectives", "add", "dock", "Return to the station")
  iHud.Message("Pirate destroyed: autopilot to the station")
end

-- Home: the ship stops and the station keeper speaks; the player answers
-- with the number keys or the mouse.
function fight.atHome()
  fight.docked = true
  engine_PhCommand("pship", "stop", "", 0)
  -- The engine's setting follows the stop. The engine applies a setting only
  -- when it changes, and the ship taken back from the autopilot gets the
  -- speed it had when the autopilot took it (none, when a game continued
  -- after a restart was loaded on the way home): New game's full speed is
  -- then a change, and the ship flies the fight at it.
  engine_Serv("SHIP", "SPEED", "SET", "0")
  iHud.Lamp("itAutopilot", false)
  log("fight: the ship is home")
  iDialog.onClose = fight.complete
  iDialog.Open("intro.txt", "pilot", "self")
end

function fight.complete()
  fight.over = true
  engine_Execute("player.objectives", "done", "dock")
  log("mission complete: the pirate is destroyed and the ship is home")
  iHud.Message("Mission complete")
  iMenu.GameOver()
end

-- The lost ship stops where it was lost, at once: the chase view stays on
-- it, and its wreck, which takes its place there, stays in view through the
-- loss's message (flying on, the view would leave the wreck behind). A ship
-- made anew flies under the player's control again.
function fight.holdLostShip()
  engine_SetVar("player.selfShipControl", "0")
  engine_PhCommand("pship", "stop", "", 0)
  local hex = engine_GetVar("obj.pship.hex")
  if hex == "" or hex == "0" then return end
  -- Its place and motion: the place, the axes, then the motion, made none.
  local numbers = {}
  for n in string.gmatch(engine_GetStringPhParams(hex), "%S+") do table.insert(numbers, n) end
  if #numbers == 15 then engine_SetStringPhParams(hex, table.concat(numbers, " ", 1, 12) .. " 0 0 0") end
end

-- The lost ship's end plays on for a while (its destruction in view, the
-- message read) before the menu comes.
fight.lostShownMs = 3000
-- The objective the loss fails: the one the mission has open (the pirate's
-- is done and gone once it is destroyed; then the way home fails).
function fight.openObjective()
  for _, id in ipairs({ "pirate", "dock" }) do
    if engine_IsVar("player.objectives." .. id) == 1 then return id end
  end
end

function fight.lost()
  fight.lostAt = gameTime
  engine_Serv("GUNS", "SHOOTOFF")
  fight.holdLostShip()
  -- A ship lost at the station: the keeper's talk ends with it.
  if iDialog.open then
    iDialog.onClose = nil
    iDialog.Show("")
  end
  local open = fight.openObjective()
  if open then engine_Execute("player.objectives", "failed", open) end
  log("mission failed: the player's ship is lost")
  iHud.Message("Your ship is lost")
end

function fight.tick()
  if fight.lostAt and not fight.over and gameTime - fight.lostAt >= fight.lostShownMs then
    fight.over = true
    iMenu.GameOver()
  end
  if fight.over or fight.lostAt or pilot.step < 1 or pilot.renewing then return end
  if not fight.started then fight.start() end
  -- Lost anywhere, also at the station while the keeper speaks.
  if destroyed("pship") then return fight.lost() end
  if fight.docked then return end
  fight.noticeKill()
  if fight.homeward and engine_PhRange(obj.pship.hex, obj.station.hex) < fight.homeRange then fight.atHome() end
end

-- The pirate's end, noticed once: the objective done, the way home. A save
-- asks for it first, so a save in the tick of the kill holds the way home.
function fight.noticeKill()
  if not fight.started or fight.enemyDown or fight.over or fight.lostAt or fight.docked then return end
  -- The wreck of a pirate that a loaded game brings back is no kill.
  if not fight.pirateGone("enemy") then return end
  fight.enemyDown = true
  log("fight: the pirate is destroyed")
  engine_Execute("player.objectives", "done", "pirate")
  fight.goHome()
end

local fightTick = obj_Tick
function obj_Tick(ms)
  fightTick(ms)
  fight.tick()
end
