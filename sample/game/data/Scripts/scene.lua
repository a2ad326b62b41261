-- The home scene: the planet subsystem "home" (the sample planet system)
-- with its minimap and its location "outpost" (data/models/space/
-- home_outpost.cm on the system's "location:outpost"). Loading the
-- subsystem builds the system and loads the outpost: a guard post with a
-- turret at its "gen" helper, the gate trigger, two patrol anchors; when
-- the outpost starts, a pirate raider holds off the gate, where the gate's
-- watch reports it and the guard post's turret fires at it. The player's
-- ship carries a repair pack, used with the H key.
home = { pending = false, started = false, watching = false, raiderAtGate = false }
-- The items the scene's objects carry in their slots: the slot's link and
-- the item's id.
home.items = {}
repair = { armed = false }
loc = loc or {}

local function set(path, value) engine_SetVar(path, tostring(value)) end

local function gauge(path, max, cur)
  set(path .. ".max", max)
  set(path .. ".cur", cur or max)
end

local function addList(parent, name, class)
  engine_AddVar(parent, name, class or "TBaseGameObjectList")
  return parent .. "." .. name
end

-- The scene tree: subsystem, minimap, location and its helper tables.
function home.define()
  local sys = addList("scene", "home", "TGameSubsystem")
  set(sys .. ".mesh", "data/models/space/sample_system.cm")
  set(sys .. ".minimap.image", "data/Textures/map/home.tga")
  set(sys .. ".minimap.dx", 512)
  set(sys .. ".minimap.dy", 384)
  set(sys .. ".minimap.scale", 2000)
  local outpost = addList(sys .. ".locations", "outpost", "TGameLocation")
  set(outpost .. ".name", "Outpost")
  set(outpost .. ".mesh", "data/models/space/home_outpost.cm")
  local helpers = outpost .. ".helpers"
  addList(addList(helpers .. ".gen", "guardpost"), "1")
  addList(helpers .. ".trigger", "gate")
  addList(helpers .. ".anchor", "patrol1")
  addList(helpers .. ".anchor", "patrol2")
  -- Loaded with the subsystem.
  set(outpost .. ".loaded", 1)
  home.pending = true
end

function home.load()
  home.define()
  engine_Execute("scene.home.load")
end

-- The path of a location of the player's subsystem.
local function locationPath(location)
  return "scene." .. (player.subsystem or "home") .. ".locations." .. location
end

-- The handle of a helper of a location, as text; outside a location (the
-- scene trigger at the player's model) there is no helper: "0".
function getHelperHex(helper, location)
  if location == nil or location == "" then return "0" end
  local hex = engine_GetVar(locationPath(location) .. ".hex")
  return tostring(engine_GetUniversalHelperHex(helper, hex))
end

function loadLocationFiles(location) log("location files: " .. location) end
function updateLocalHelpers(subsystem, location, hex) log("location helpers: " .. subsystem .. " " .. location) end
function updateLocSpheres(subsystem) log("location spheres: " .. subsystem) end
function updateGlobalHelpers(subsystem) log("global helpers: " .. subsystem) end
-- The player takes the ship at the pilot's first tick.
function addPlayerShip() log("player ship joins later: " .. tostring(player.ship)) end
function realLoadLocation(location) engine_Execute(locationPath(location) .. ".load") end

-- The guard post: a ship's hull of the traders holding its place, with the
-- turret in its gun slot. The turret's shots are the sample gun's tracers.
local function makeTurret(id)
  local t = "items." .. id
  engine_AddVar("items", id, "TGameItem")
  set(t .. ".mesh", "turret")
  set(t .. ".class", 1)
  -- Its tracers fly some 200 units: it fires at ships within that.
  set(t .. ".range", 200)
  gauge(t .. ".charge", 6)
  set(t .. ".charge.speed", -1)
  gauge(t .. ".reloading", 0.5)
  engine_AddVar(t .. ".effects", "gun", "TGameObjectTurretEffect")
  if not (fx and fx.gun_tracer and fx.gun_tracer.hex) then return end
  local burst = (fx.gun_hit and fx.gun_hit.hex) and "gun_hit" or "spark"
  local shot = t .. ".effects.gun.shots.main"
  engine_AddVar(t .. ".effects.gun.shots", "main", "TGameObjectShotEffect")
  for key, value in pairs({ mainFx = "gun_tracer", startFx = burst, endFx = burst, helperId = "weapon",
                            bulletType = "TGameObjectBullet", lifetime = 1.2 }) do
    set(shot .. "." .. key, value)
  end
  engine_AddVar(shot .. ".effects", "hit", "TDamageEffect")
  set(shot .. ".effects.hit.damage", 20)
  set(shot .. ".effects.hit.shieldDamage", 30)
  set(shot .. ".effects.hit.armorDamage", 10)
end

local locationKinds = {}
function locationKinds.guardpost(id)
  local o = "obj." .. id
  set(o .. ".spacemodel", "ship")
  set(o .. ".SOClass", 0)
  set(o .. ".fraction", "traders")
  gauge(o .. ".param.power", 1000)
  gauge(o .. ".param.damagefactor", 100)
  engine_AddVar(o .. ".slots", "turret", "TGameSlot")
  set(o .. ".slots.turret.helper", "gun_slot")
  set(o .. ".slots.turret.class", "turret")
  set(o .. ".slots.turret.itemType", 1)
  makeTurret(id .. "_turret")
  table.insert(home.items, { link = o .. ".slots.turret.item", item = id .. "_turret" })
end
function locationKinds.scenic(id, t)
  set("obj." .. id .. ".spacemodel", t.spacemodel)
  set("obj." .. id .. ".SOClass", 0)
end

-- An object of a location at its helper.
local function placeAt(id, location, helper)
  set("obj." .. id .. ".max_name", helper)
  set("obj." .. id .. ".location", location)
  set("obj." .. id .. ".location_hex", engine_GetVar(locationPath(location) .. ".hex"))
end

function CreateObj(t)
  local make = locationKinds[t.class]
  if not make then
    log("CreateObj: no kind " .. tostring(t.class) .. " for " .. tostring(t.id))
    return
  end
  engine_AddVar("obj", t.id, "TGameObject")
  make(t.id, t)
  placeAt(t.id, t.location, t.max_name)
end

function createGlobalObj(t)
  engine_AddVar("obj", t.id, "TGameObject")
  set("obj." .. t.id .. ".spacemodel", t.spacemodel)
  set("obj." .. t.id .. ".max_name", t.max_name)
  set("obj." .. t.id .. ".SOClass", 10)
end

-- Triggers and anchors stand at their location's helpers.
function addTrigger(t)
  engine_AddVar("obj", t.id, "TGameTrigger")
  set("obj." .. t.id .. ".max_name", t.max_name)
  if t.location then set("obj." .. t.id .. ".location", t.location) end
  if t.SOClass then set("obj." .. t.id .. ".SOClass", t.SOClass) end
end

-- The outpost's scripts: its raider, then its start.

function loc.outpost_npc()
  engine_AddVar("obj", "outpost_raider", "TGameObject")
  local o = "obj.outpost_raider"
  set(o .. ".spacemodel", "ship")
  set(o .. ".SOClass", 2)
  set(o .. ".fraction", "pirates")
  gauge(o .. ".param.shield", 150)
  gauge(o .. ".param.armor", 100)
  gauge(o .. ".param.durability", 2000)
  gauge(o .. ".param.defencefactor", 100)
  -- It holds in the open system, off the outpost's gate.
  set(o .. ".max_name", "outpost_approach")
  log("outpost: raider off the gate")
end

function loc.outpost_startscript()
  home.pending = false
  home.started = true
  log("outpost: started")
end

-- Whether the object is in the world with its render unit.
local function present(id)
  if engine_IsVar("obj." .. id) ~= 1 then return false end
  local hex = engine_GetVar("obj." .. id .. ".hex")
  return hex ~= "" and hex ~= "0"
end

-- The gate's watch: one report once the raider is within its reach.
function home.watch()
  local w = "obj.gate.effects.watch"
  engine_AddVar("obj.gate.effects", "watch", "TGameUniversalRangeEffect")
  engine_AddVar(w .. ".objs1", "gate", "TGameObjectRangedLink")
  set(w .. ".objs1.gate.obj", engine_GetHex("obj.gate"))
  set(w .. ".objs1.gate.radius", 100)
  engine_AddVar(w .. ".objs2", "raider", "TGameObjectRangedLink")
  set(w .. ".objs2.raider.obj", engine_GetHex("obj.outpost_raider"))
  set(w .. ".events.onAllInRange", "home.onRaiderAtGate()")
  engine_Execute(w .. ".events.onEnable")
  home.watching = true
  log("outpost: the gate watches")
end

function home.onRaiderAtGate()
  home.raiderAtGate = true
  log("outpost: raider at the gate")
end

-- The repair pack: a pod in the left wing slot of the player's ship that
-- restores its hull and shield while it is used, spending its charge.
function repair.create()
  local p = "items.repair_pack"
  if engine_IsVar(p) == 1 then engine_DelVar(p) end
  engine_AddVar("items", "repair_pack", "TGameItem")
  set(p .. ".mesh", "wingpod")
  set(p .. ".class", 2)
  set(p .. ".functionalType", 1)
  gauge(p .. ".charge", 100)
  set(p .. ".charge.speed", -10)
  engine_AddVar(p .. ".effects", "regen", "TRegeneratorEffect")
  set(p .. ".effects.regen.DPRegen", 300)
  set(p .. ".effects.regen.SPRegen", 100)
  engine_AddVar("obj.pship.slots", "pack", "TGameSlot")
  set("obj.pship.slots.pack.helper", "slot_wing_l")
  set("obj.pship.slots.pack.class", "wing")
  set("obj.pship.slots.pack.itemType", 2)
end

function repair.use()
  -- A loaded game may come without the pack.
  if engine_IsVar("items.repair_pack") ~= 1 then
    log("no repair pack")
    return
  end
  engine_Execute("items.repair_pack.events.onStartUse")
  log("repair pack used " .. engine_GetVar("items.repair_pack.used") ..
      ", charge " .. engine_GetVar("items.repair_pack.charge"))
end

-- Turrets fire in this sample.
if engine_IsVar and engine_IsVar("ini.turretsEnabled") == 1 then engine_SetVar("ini.turretsEnabled", "1") end

-- The H key uses the repair pack.
local sceneHotKeys = iHud and iHud.BuildHotKeys
if sceneHotKeys then
  function iHud.BuildHotKeys()
    sceneHotKeys()
    iHud.ShipKey("KeyRepair", "H", "repair.use()")
  end
end

local sceneInit = beh_Init
function beh_Init()
  sceneInit()
  repair.create()
end

-- The player's ship takes its pack with its weapons; a ship made anew after
-- a loss gets a full one.
local makeShip = pilot.makeShip
function pilot.makeShip()
  makeShip()
  repair.create()
end
local armPlayerShip = weapons.armPlayerShip
function weapons.armPlayerShip()
  armPlayerShip()
  set("obj.pship.slots.pack.item", "repair_pack")
end

-- A loaded game brings back the player's items and the items of no ship
-- only: the save holds no more. The scene stays, and so do the items its
-- ships carry (the guard post's turret, the pirate's gun, ship A's guns):
-- while the engine empties "items" and reads the saved ones, they wait in a
-- list of their own, then come back, still in their ships' slots. A saved
-- item of the same name stays out: the one in the ship's slot is the scene's.
-- The list itself is what is held (no table of the scripts keeps it), so a
-- refused load, which puts the tree back, leaves nothing behind.

-- The names in an engine_GetTable text that read back through a path.
local function tableNames(text)
  local names = {}
  for name in string.gmatch(text, "%[%[(.-)%]%]") do
    if plainName(name) then table.insert(names, name) end
  end
  return names
end

local function holdShipsItems()
  local own = player.ship and engine_IsVar("obj." .. player.ship) == 1 and engine_GetHex("obj." .. player.ship) or ""
  if engine_IsVar("heldItems") ~= 1 then engine_AddVar("", "heldItems", "TBaseGameObjectList") end
  for _, id in ipairs(tableNames(engine_GetTable("items"))) do
    local ship = engine_GetVar("items." .. id .. ".parentShip")
    if ship ~= "" and ship ~= "0" and ship ~= own then engine_SetParent("items." .. id, "heldItems") end
  end
end

local function returnShipsItems()
  if engine_IsVar("heldItems") ~= 1 then return end
  for _, id in ipairs(tableNames(engine_GetTable("heldItems"))) do
    if engine_IsVar("items." .. id) == 1 then engine_DelVar("items." .. id) end
    engine_SetParent("heldItems." .. id, "items")
    log("kept " .. id)
  end
end

local sceneLoadShip = loadPlayershipToLua
function loadPlayershipToLua(file)
  sceneLoadShip(file)
  holdShipsItems()
end

local sceneLoadSaved = loadSavedScene
function loadSavedScene(subsystem, location)
  returnShipsItems()
  sceneLoadSaved(subsystem, location)
end

local sceneTick = obj_Tick
function obj_Tick(ms)
  sceneTick(ms)
  -- The guard post's turret is mounted with the sample's weapons.
  if world.ordered and not repair.armed then
    for _, held in ipairs(home.items) do set(held.link, held.item) end
    repair.armed = true
  end
  if home.started and not home.watching and present("gate") and present("outpost_raider") then home.watch() end
end
