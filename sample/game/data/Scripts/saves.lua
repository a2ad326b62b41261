-- The player's games. F6 saves into the profile "pilot" (made on the first
-- save) and F9 loads the game saved there last; the menu's Continue goes on
-- with it, also after a loss or a restart (the engine names it at start-up
-- through iLoading.Open, from the profile the first save made the default).
-- New game after a mission's end, won or lost, flies the mission again.
--
-- A save holds the engine's player, ship and items, and what the sample adds
-- to them as the save begins (the engine asks for getUniqId then): the
-- ship's place and motion in its "position", and in the player's vars each
-- pirate's place and gauges ("" once it is gone) and whether it attacks the
-- player's ship, the selected object, whether the autopilot flies the ship
-- home and the order the objectives were given in. A loaded game puts the
-- ship, its gauges, its engine's speed setting, its guns and the
-- pirates back as they were saved, each pirate at work anew: nothing of what
-- it did in the game left behind goes on.
saves = { profile = "pilot", pirates = { "enemy", "tender" }, gauges = { "shield", "armor", "durability" },
          items = { "pship_gun", "pship_ion_gun", "pship_rockets", "repair_pack" }, pending = {} }

local function set(path, value) engine_SetVar(path, tostring(value)) end

local function hexOf(id) return engine_GetVar("obj." .. id .. ".hex") end

-- Whether the object flies: in the world with its render unit, not destroyed.
local function flying(id)
  if engine_IsVar("obj." .. id) ~= 1 then return false end
  local hex = hexOf(id)
  return hex ~= "" and hex ~= "0" and tonumber(engine_GetVar("obj." .. id .. ".isDestroyed")) ~= 1
end

-- A gauge's value read from a save: a number a float holds, else nil (the
-- gauge is left as it is).
local function gaugeValue(text)
  local v = tonumber(text)
  if v and v == v and v >= -3.4e38 and v <= 3.4e38 then return v end
end

local function gauge(path)
  return { cur = tonumber(engine_GetVar(path .. ".cur")), max = tonumber(engine_GetVar(path .. ".max")) }
end

local function setGauge(path, g)
  if g.max then set(path .. ".max", g.max) end
  if g.cur then set(path .. ".cur", g.cur) end
end

-- A value of the player's vars (made on first use); nil when there is none.
local function setVar(name, value)
  local path = "player.vars." .. name
  if engine_IsVar(path) ~= 1 then engine_AddVar("player.vars", name, "TGameObjectStringParam") end
  set(path, value)
end
local function getVar(name)
  local path = "player.vars." .. name
  if engine_IsVar(path) ~= 1 then return nil end
  return engine_GetVar(path)
end

-- Whether the pirate is after the player's ship.
local function attacksPlayer(id)
  local target = "obj." .. id .. ".ai.curAttackTarget"
  return player.ship ~= nil and engine_IsVar(target) == 1 and
      engine_GetVar(target) == tostring(engine_GetHex("obj." .. player.ship))
end

-- The game as it stands: the player's ship's gauges, place and motion and
-- its items' charges; each pirate's place, gauges and whether it attacks the
-- player's ship, false once gone; the selected object; whether the ship flies
-- home.
function saves.snapshot()
  local ship = player.ship
  local state = { ship = {}, pirates = {}, items = {}, homeward = fight.homeward,
                  selected = engine_GetVar("player.selected") }
  if ship and flying(ship) then
    for _, g in ipairs(saves.gauges) do state.ship[g] = gauge("obj." .. ship .. ".param." .. g) end
    state.place = engine_GetStringPhParams(hexOf(ship))
  end
  for _, name in ipairs(saves.items) do
    if engine_IsVar("items." .. name) == 1 then state.items[name] = tonumber(engine_GetVar("items." .. name .. ".charge.cur")) end
  end
  for _, id in ipairs(saves.pirates) do
    local pending = saves.pending[id]
    if flying(id) then
      local p = { place = engine_GetStringPhParams(hexOf(id)), gauges = {}, attacks = attacksPlayer(id) }
      for _, g in ipairs(saves.gauges) do p.gauges[g] = gauge("obj." .. id .. ".param." .. g) end
      state.pirates[id] = p
    elseif pending and pending.place then
      -- On its way back from a loaded game: as that game holds it.
      state.pirates[id] = { place = pending.place, gauges = pending.gauges, attacks = pending.attacks }
    else
      state.pirates[id] = false
    end
  end
  return state
end

-- The names of the vars a save carries.
function saves.varNames()
  local names = { "selected", "homeward", "objectives" }
  for _, id in ipairs(saves.pirates) do
    table.insert(names, id)
    table.insert(names, id .. "_attacks")
    for _, g in ipairs(saves.gauges) do table.insert(names, id .. "_" .. g) end
  end
  return names
end

-- Before a load: the vars are there, of their class, for the file's values
-- (a save without them leaves them "": see saves.loadedState).
function saves.declareVars()
  for _, name in ipairs(saves.varNames()) do
    if not getVar(name) then setVar(name, "") end
  end
end

-- What the save carries beside the engine's tree (see above).
function saves.record()
  -- A pirate destroyed in this very tick counts as the fight counts it.
  fight.noticeKill()
  local state = saves.snapshot()
  if state.place then set("obj." .. player.ship .. ".position", state.place) end
  for _, id in ipairs(saves.pirates) do
    local p = state.pirates[id]
    setVar(id, p and p.place or "")
    setVar(id .. "_attacks", p and p.attacks and "1" or "0")
    for _, g in ipairs(saves.gauges) do setVar(id .. "_" .. g, p and p.gauges[g] and p.gauges[g].cur or "") end
  end
  setVar("selected", state.selected)
  setVar("homeward", state.homeward and "1" or "0")
  setVar("objectives", table.concat(iHud.ObjectiveOrder(), " "))
end

-- The ids of the loaded game's objectives in the order they were given.
function saves.objectiveOrder()
  local ids = {}
  for id in string.gmatch(getVar("objectives") or "", "%S+") do ids[#ids + 1] = id end
  return ids
end

local newId = getUniqId
function getUniqId()
  saves.record()
  return newId()
end

-- The state a loaded game holds: the ship's file as loadPlayershipToLua read
-- it (its gauges, place, the guns selected in its slots, by the items' status
-- as loaded) and the vars. A save without the sample's vars leaves the
-- pirates as they are.
function saves.loadedState(saved)
  if type(saved) ~= "table" then saved = {} end
  local state = { ship = {}, pirates = {}, guns = {} }
  local params = type(saved.param) == "table" and saved.param or {}
  for _, g in ipairs(saves.gauges) do
    local p = params[g]
    if type(p) == "table" then state.ship[g] = { cur = gaugeValue(p.cur), max = gaugeValue(p.max) } end
  end
  if type(saved.position) == "string" and saved.position ~= "" then state.place = saved.position end
  -- The engine's speed setting, in per cent of its maximum: the autopilot
  -- flies the ship home at it.
  local engine = params.p_engine
  if type(engine) == "table" then
    local cur, max = gaugeValue(engine.cur), gaugeValue(engine.max)
    if cur and max and max > 0 then state.speed = math.max(0, math.min(100, math.floor(cur * 100 / max + 0.5))) end
  end
  for _, held in pairs(type(saved.slots) == "table" and saved.slots or {}) do
    local item = type(held) == "table" and held.item
    if plainName(item) and engine_IsVar("items." .. item) == 1 and engine_GetVar("items." .. item .. ".bulletType") == "2" and
        engine_GetVar("items." .. item .. ".status") == "1" then
      table.insert(state.guns, item)
    end
  end
  table.sort(state.guns)
  local recorded = (getVar("homeward") or "") ~= ""
  for _, id in ipairs(recorded and saves.pirates or {}) do
    local place = getVar(id)
    if place == "" then
      state.pirates[id] = false
    elseif place then
      local p = { place = place, gauges = {}, attacks = getVar(id .. "_attacks") == "1" }
      for _, g in ipairs(saves.gauges) do p.gauges[g] = { cur = gaugeValue(getVar(id .. "_" .. g)) } end
      state.pirates[id] = p
    end
  end
  state.selected = getVar("selected")
  state.homeward = getVar("homeward") == "1"
  return state
end

-- The player's ship, the pirates and the fight as the state says. A pirate
-- that is gone is made anew at once (so the player's links find it in the
-- next frame), or once its wreck has gone; it is placed, armed and set
-- looking around once it has its render unit. The guns are set up at the
-- next tick, when the ship's slots hold their items again; the weapon panel
-- waits for them (see iHud.ShowWeapons).
function saves.enter(state)
  local ship = player.ship
  if ship and engine_IsVar("obj." .. ship) == 1 then
    for g, v in pairs(state.ship) do setGauge("obj." .. ship .. ".param." .. g, v) end
    -- The setting as saved, whatever the game left behind set since (the
    -- stop at the station sets it to none).
    if state.speed then engine_Serv("SHIP", "SPEED", "SET", tostring(state.speed)) end
    if state.place and flying(ship) then engine_SetStringPhParams(hexOf(ship), state.place) end
    for name, charge in pairs(state.items or {}) do
      if engine_IsVar("items." .. name) == 1 then set("items." .. name .. ".charge.cur", charge) end
    end
  end
  for _, id in ipairs(saves.pirates) do
    local p = state.pirates[id]
    saves.pending[id] = p and { place = p.place, gauges = p.gauges, attacks = p.attacks } or nil
    -- Gone when saved: one flying now goes (a wreck goes by itself).
    if p == false and flying(id) then engine_DelVar("obj." .. id) end
  end
  saves.pending.select = state.selected
  saves.placePirates()
  -- A selection whose object is gone for good is dropped before the
  -- player's link looks for it.
  local selected = state.selected
  if selected and selected ~= "" and engine_IsVar("obj." .. selected) ~= 1 and not saves.pending[selected] then
    engine_SetVar("player.selected", "")
    saves.pending.select = nil
  end
  if state.pirates.enemy ~= nil then fight.enemyDown = state.pirates.enemy == false end
  fight.homeward = fight.enemyDown and state.homeward
  fight.docked, fight.over, fight.lostAt = false, false, nil
  -- A talk at the station belongs to the game left behind.
  if iDialog.open then
    iDialog.onClose = nil
    iDialog.Show("")
  end
  iHud.Lamp("itAutopilot", fight.homeward)
  if ship then
    engine_SetVar("player.selfShipControl", fight.homeward and "0" or "1")
    if fight.homeward then engine_PhCommand(ship, "goToPoint", "", fight.home[1], fight.home[2], fight.home[3]) end
  end
  saves.pending.guns = state.guns or {}
  saves.pending.gunsAt = ticks + 1
  iHud.ShowWeapons(false)
end

-- A pirate at work anew: the targets of the game left behind forgotten, after
-- the player's ship again when it was so in the game entered, and looking
-- around.
function saves.startPirate(id, attacks)
  local ai = "obj." .. id .. ".ai"
  -- Its point of manoeuvre goes with the rest (the model forgets it).
  local point = engine_IsVar(ai .. ".curManeurPoint") == 1 and engine_GetVar(ai .. ".curManeurPoint") or ""
  local path = point:find("^%d+$") and tonumber(point) ~= 0 and engine_GetPath(point) or ""
  if path ~= "" then engine_DelVar(path) end
  engine_Execute(ai .. ".onInit")
  if attacks and player.ship and engine_IsVar(ai .. ".curEnemy") == 1 then
    local ship = tostring(engine_GetHex("obj." .. player.ship))
    engine_SetVar(ai .. ".curAttackTarget", ship)
    engine_SetVar(ai .. ".curEnemy", ship)
  end
  followers.start[id]()
end

-- The pirates waiting to come back: made when their name is free, then
-- placed, given their gauges and set to work anew; the selection comes back
-- with its object.
function saves.placePirates()
  for _, id in ipairs(saves.pirates) do
    local p = saves.pending[id]
    if p and engine_IsVar("obj." .. id) ~= 1 then
      followers.add[id]()
      p.made = true
    end
    if p and flying(id) then
      saves.pending[id] = nil
      if p.place then engine_SetStringPhParams(hexOf(id), p.place) end
      for g, v in pairs(p.gauges) do setGauge("obj." .. id .. ".param." .. g, v) end
      saves.startPirate(id, p.attacks)
      if p.made then
        log("saves: " .. id .. " back")
        -- The guns aimed at its wreck, or at nothing once the wreck went.
        aimPlayerGuns()
      end
    end
  end
  local selected = saves.pending.select
  if selected and selected ~= "" and engine_IsVar("obj." .. selected) == 1 and not saves.pending[selected] then
    if engine_GetVar("player.selected") ~= selected then engine_UpdateSelectedShip(engine_GetHex("obj." .. selected)) end
    saves.pending.select = nil
  end
end

-- The guns as a new ship has them (see updatePlayerShip), then the saved
-- selection: each gun's row is found by selecting the rows in turn. The guns
-- aim (and a held fire starts) once the selection is made.
function saves.setGuns(guns)
  -- The panel, hidden since a load or New game, shows the guns as chosen
  -- here (the frame is drawn after this tick).
  iHud.ShowWeapons(true)
  engine_Serv("GUNENGINE", "RESET")
  if #guns == 0 then return aimPlayerGuns() end
  local rowOf, all = {}, {}
  for _, name in ipairs(saves.items) do
    if engine_IsVar("items." .. name) == 1 and engine_GetVar("items." .. name .. ".bulletType") == "2" then
      table.insert(all, name)
    end
  end
  for row = 0, 4 do
    engine_Serv("GUNS", "SELECT", tostring(row))
    for _, name in ipairs(all) do
      if not rowOf[name] and engine_GetVar("items." .. name .. ".status") == "1" then rowOf[name] = row end
    end
  end
  local first = true
  for _, name in ipairs(guns) do
    if rowOf[name] then
      engine_Serv("GUNS", first and "SELECT" or "SWITCH", tostring(rowOf[name]))
      first = false
    end
  end
  log("saves: guns " .. table.concat(guns, ","))
  aimPlayerGuns()
end

function saves.tick()
  saves.placePirates()
  if saves.pending.gunsAt and ticks >= saves.pending.gunsAt then
    local guns = saves.pending.guns
    saves.pending.guns, saves.pending.gunsAt = nil, nil
    saves.setGuns(guns)
  end
  if saves.continuing and fight.started and player.ship and not pilot.renewing then
    local id = saves.continuing
    saves.continuing = nil
    game.loadSave(id)
    -- The menu of a restart gives way once the game is there.
    if not iMenu.inGame then iMenu.Resume() end
  end
end

-- The engine's load: the handlers of main.lua and scene.lua mount the
-- ship's items, then the saved state is entered. The engine answers the
-- scripts nothing of a load (its "load" gives 0): it takes one when it read
-- every file and this step, its last, ran to its end, so the step's last act
-- marks the load taken. A ship the player's file names is linked at the next
-- tick; a name of no ship there is reported, and the player flies on in its
-- ship: the load is still taken.
local sceneLoaded = loadSavedScene
function loadSavedScene(subsystem, location)
  local state = pilot.shipFile and saves.loadedState(pilot.shipData)
  sceneLoaded(subsystem, location)
  if state then saves.enter(state) end
  saves.loaded = true
end

-- The start of the fight is where New game starts the mission again.
local fightStart = fight.start
function fight.start()
  fightStart()
  saves.start = saves.start or saves.snapshot()
end

local function useProfile()
  engine_Execute("playerSettings", "updateProfileNames")
  if engine_IsVar("playerSettings.profiles." .. saves.profile) == 1 then
    engine_Execute("player", "loadProfile", saves.profile)
  else
    engine_Execute("player", "newProfile", saves.profile, "Pilot")
  end
end

-- F6 keeps one quick save in the profile: the save made there last is
-- written again (beside it, then renamed into place); the first takes a new
-- id. The profile becomes the default one, so the next start offers the game.
function game.save()
  -- A lost ship is no game to go on with.
  if not player.ship or fight.over or fight.lostAt then return end
  -- A pirate destroyed in this very tick counts before the game is written:
  -- its objective done, the way home in the save.
  fight.noticeKill()
  useProfile()
  local id = engine_GetVar("playerSettings.curSave")
  if not plainName(id) or engine_IsVar("playerSettings.saves." .. id) ~= 1 then
    id = engine_Execute("player", "getNewSaveId")
  end
  local saved = engine_Execute("player", "save", id)
  game.fireOn()
  log("saved: " .. saved)
  if saved == "" then return iHud.Message("Save failed") end
  game.saveId = saved
  engine_SetVar("ini.defPlayerProfile", saves.profile)
  iMenu.OfferContinue()
  iHud.Message("Game saved")
end

-- F9, and the menu's Continue once the ship flies. The engine refuses a
-- damaged save; then nothing changes and the player is told. "Game loaded"
-- only for a load the engine took (see loadSavedScene): a refused save, or
-- a scene step that failed, is "Load failed".
function game.loadSave(id)
  useProfile()
  saves.declareVars()
  saves.loaded = false
  iHud.Reloading()
  game.loadedObjectives = 0
  engine_Execute("player", "load", id)
  local objectives = game.loadedObjectives
  game.loadedObjectives = nil
  local loaded = saves.loaded
  saves.loaded = nil
  iHud.Reloaded(loaded, loaded and saves.objectiveOrder())
  if loaded then log("objectives loaded: " .. objectives) end
  log((loaded and "loaded: " or "load failed: ") .. id)
  iHud.Message(loaded and "Game loaded" or "Load failed")
  return loaded
end

function game.load()
  if not player.ship or fight.over or fight.lostAt then return end
  if not game.saveId then return iHud.Message("No game saved yet") end
  game.loadSave(game.saveId)
end

-- The menu's Continue: the game named at start-up (or saved since) goes on,
-- straight in flight. After a restart the mission's opening (the fly-by, the
-- title, the wait for the pilot) is skipped: the timeline gives its orders at
-- the next tick and the pilot takes the ship at the one after, where the save
-- is loaded; the objectives the game starts with come in quietly.
function game.continue()
  if not game.saveId then return end
  iHud.ClearMessage()
  saves.continuing = game.saveId
  -- After a loss the game goes on in a ship made anew.
  if game.started then return pilot.renew() end
  intro.started, intro.done = true, true
  iHud.announced = true
  iHud.Reloading()
  ticks = math.max(ticks, timeline.pilotAt - 2)
  game.start()
end

-- New game after the mission's end, won or lost: the mission from the start
-- of the fight (after a loss in a ship made anew, once it is in the world).
function game.canAgain()
  return saves.start ~= nil
end

function game.again()
  if not saves.start then return end
  iHud.ClearMessage()
  if pilot.renew(game.again) then return end
  log("game: the mission again")
  engine_Execute("player.objectives", "clear")
  fight.started, fight.enemyDown, fight.strikes = false, false, {}
  saves.enter(saves.start)
  engine_Serv("SHIP", "SPEED", "SET", "100")
  engine_SetCameraAlign("", "", "", "")
end

-- At start-up the engine names the current save of the default profile.
local loadingOpen = iLoading.Open
function iLoading.Open(args)
  loadingOpen(args)
  if type(args) == "table" and type(args.id) == "string" and args.id ~= "" then
    game.saveId = args.id
    iMenu.OfferContinue()
  end
end

local savesTick = obj_Tick
function obj_Tick(ms)
  savesTick(ms)
  saves.tick()
end
