-- Sample game script: the tables and functions the engine calls.

gameTime = 0
ticks = 0
-- The game's state: started by New game (see game.start below).
game = { started = false }

iProfiles = { CurProfileId = "" }
function iProfiles.Save() end

iRootMenu = { BuildVersion = "" }

iLoading = {}
function iLoading.Open(args)
  iLoading.args = args
end

iDesktop = { DebugStart = 0 }

-- Settings the engine reads from the script table ini. Frame capture
-- (engine_CaptureStart, engine_CaptureStop): ten frames a second from one
-- writer into capture/<start stamp>/.
ini = ini or {}
ini.capture_fps = 10
ini.capture_num_devices = 1
ini.capture_path_0 = "capture/"
ini.capture_init = 1
iDebug = {}
function iDebug.SetVisible(v) iDebug.visible = v end

function log(...) print(...) end

-- The materials table, from the folder of this script.
local scriptFolder = string.gsub(debug.getinfo(1, "S").source, "^@(.-)[^/\\]*$", "%1")
dofile(scriptFolder .. "materials.lua")
-- The mesh types, read by the engine when it builds scene objects.
dofile(scriptFolder .. "mesh.lua")
-- The effect templates.
dofile(scriptFolder .. "fx.lua")
-- The AI models and their task sequences.
dofile(scriptFolder .. "ai.lua")

-- The keys of a global table as one "^"-terminated text, in sorted order.
function GetGameTable(name)
  local keys = {}
  for k in pairs(_G[name] or {}) do table.insert(keys, tostring(k)) end
  table.sort(keys)
  return table.concat(keys, "^") .. (#keys > 0 and "^" or "")
end
engine_ReloadFx()

-- Hooks the engine runs around an event's script text.
function setHook(chain, text) end
function emptyHook() end

-- Saving and loading the game-object files.
dofile(scriptFolder .. "files.lua")

-- Sound. Names are under the program folder. Music and ambience loop on
-- their stream channels; space sound stays off until a volume is given.
-- The channels' volumes are their levels (the options scale them).
sounds = { themesPlayed = 0, levels = { MUSIC = 70, AMBIENCE = 40, INTERFACE = 80, SPACE = 90 } }

function sounds.themeEnded()
  sounds.themesPlayed = sounds.themesPlayed + 1
end

function sounds.start()
  engine_Sound("VOLUME", "MUSIC", tostring(sounds.levels.MUSIC))
  engine_Sound("LOOP", "MUSIC", "1")
  engine_Sound("ADD", "MUSIC", "data/sounds/music/theme.ogg", "2000", "2000", "sounds.themeEnded()", "0")
  engine_Sound("START", "MUSIC")

  engine_Sound("VOLUME", "AMBIENCE", tostring(sounds.levels.AMBIENCE))
  engine_Sound("LOOP", "AMBIENCE", "1")
  engine_Sound("PLAY", "AMBIENCE", "data/sounds/ambience/space.ogg", "3000", "1000", "")

  engine_Sound("VOLUME", "INTERFACE", tostring(sounds.levels.INTERFACE))
  engine_Sound("ADD", "INTERFACE", "data/sounds/interface/beep.ogg", "0", "0", "", "0")

  engine_Sound("VOLUME", "SPACE", tostring(sounds.levels.SPACE))
  engine_Sound("ADD", "SPACE", "data/sounds/space/engine.ogg", "0", "0", "", "1")
  engine_Sound("ADD", "SPACE", "data/sounds/space/shot.ogg", "0", "0", "", "0")
end

-- Fractions: each fraction's attitude towards each other one (50 neutral,
-- below hostile, above friendly). New fractions start neutral to all.
fractionAttitudes = {
  player = { pirates = 10, traders = 70 },
  pirates = { player = 10, traders = 25 },
  traders = { player = 70, pirates = 30 },
}

function makeFractions()
  for _, name in ipairs({ "player", "pirates", "traders" }) do
    engine_AddVar("fractions", name, "TFraction")
  end
  for from, towards in pairs(fractionAttitudes) do
    for to, value in pairs(towards) do
      engine_SetVar("fractions." .. from .. ".attitudes." .. to, tostring(value))
    end
  end
end

-- The sample world: the planet system with its two planets, three ships, a
-- station, a container, an asteroid, a screen playing the sample clip and a
-- radar post with its turning dish, each placed at a named point of the
-- system when the engine creates it.
world = { ordered = false }

local function newObject(id, model, place, soClass)
  engine_AddVar("obj", id, "TGameObject")
  engine_SetVar("obj." .. id .. ".spacemodel", model)
  engine_SetVar("obj." .. id .. ".max_name", place)
  engine_SetVar("obj." .. id .. ".SOClass", tostring(soClass))
end

function world.create()
  makeAiSequences()
  -- The planet system comes with the home scene, which loads its outpost.
  home.load()
  engine_AddVar("bal", "collisionQuakeAmplitude", "TGameObjectSubParam")
  engine_SetVar("bal.collisionQuakeAmplitude", "2")
  newObject("sample_planet_red", "planet_red", "planet_red", 10)
  newObject("sample_planet_blue", "planet_blue", "planet_blue", 10)
  newObject("ship_a", "ship", "start_a", 2)
  newObject("ship_b", "ship", "start_b", 2)
  newObject("ship_c", "ship", "start_c", 2)
  newObject("station", "station", "station_place", 0)
  newObject("container", "container", "container_place", 0)
  newObject("pship", "player_ship", "pship_place", 2)
  newObject("asteroid", "asteroid", "asteroid_place", 0)
  newObject("screen", "screen", "screen_place", 0)
  newObject("radar", "radar_post", "radar_place", 0)
  -- The point the ships near the start guard (an anchor, class 13).
  newObject("anchor_start", "anchor", "anchor_place", 13)
end

-- Once the objects are in the world: ship A flies to the station, B and C
-- follow it in formation (the container drifts by itself).
-- The render unit handle of an object in the script's obj table.
function world.bind(id)
  obj = obj or {}
  obj[id] = obj[id] or {}
  obj[id].hex = engine_GetVar("obj." .. id .. ".hex")
end

function world.order()
  world.bind("ship_a")
  world.bind("station")
  engine_CameraOnObj("ship_a")
  -- The chase view: behind and above ship A, swinging with its turns.
  engine_SetCameraAlign("", "", "", "")
  engine_PhCommand("ship_a", "goToPoint", "", 1200, 150, 100)
  engine_PhCommand("ship_b", "followToObj", "", "ship_a", "100", "", "1")
  engine_PhCommand("ship_c", "followToObj", "", "ship_a", "100", "", "1")
  world.balance()
  world.ordered = true
end

-- The interface's 3D viewports, made ahead of use and hidden until a
-- viewport node shows them: the pilot's talking head and the cargo pod.
previews = {}
function previews.register()
  engine_RegistryModel("pilot", "self", "head")
  engine_RegistryModel("cargo_pod", "self", "item")
end

-- Weapons and detection: the sample gun (an item with a gun effect) waits in
-- "items" for the slot on ship A's back; ship B is a detector of the player's
-- side. The player's ship carries a laser, an ion gun and a rocket launcher.
weapons = {}

local function set(path, value) engine_SetVar(path, tostring(value)) end

local function gauge(path, max, cur)
  set(path .. ".max", max)
  set(path .. ".cur", cur or max)
end

-- A weapon item of the gun model: its mass, its charge (one a use) and its
-- half-second reload.
local function makeItem(id, model, mass, charge)
  local g = "items." .. id
  engine_AddVar("items", id, "TGameItem")
  set(g .. ".mesh", model)
  set(g .. ".class", 1)
  set(g .. ".mass", mass)
  gauge(g .. ".charge", charge)
  set(g .. ".charge.speed", -1)
  gauge(g .. ".reloading", 0.5)
  return g
end

-- A gun item (of the turret model unless named): its charge, reload, energy
-- and mass, and its gun effect with one shot template (when the tracer template exists) carrying one damage
-- effect of the given class.
local function makeGun(id, damageClass, tracer, damage, model)
  damage = damage or { damage = 30, shieldDamage = 40, armorDamage = 20 }
  local g = makeItem(id, model or "turret", 40, 200)
  set(g .. ".energyTake", 150)
  engine_AddVar(g .. ".effects", "gun", "TGameObjectGunEffect")
  if not (fx and fx.gun_tracer and fx.gun_tracer.hex) then return end
  -- The hit burst at the muzzle and at the end, while there are bursts.
  local burst = (fx.gun_hit and fx.gun_hit.hex) and "gun_hit" or "spark"
  local shot = g .. ".effects.gun.shots.main"
  engine_AddVar(g .. ".effects.gun.shots", "main", "TGameObjectShotEffect")
  set(shot .. ".mainFx", tracer or "gun_tracer")
  set(shot .. ".startFx", burst)
  set(shot .. ".endFx", burst)
  -- A scorch on the hull once the shield is down, else the shield's flash.
  set(shot .. ".defectFx", "gun_scorch")
  set(shot .. ".shieldFx", "sample_shield_flash")
  set(shot .. ".helperId", "weapon")
  set(shot .. ".bulletType", "TGameObjectBullet")
  set(shot .. ".lifetime", 1.2)
  engine_AddVar(shot .. ".effects", "hit", damageClass)
  for key, value in pairs(damage) do set(shot .. ".effects.hit." .. key, value) end
end

-- A forward gun item (gun model "gun").
local function makeForwardGun(id, charge) return makeItem(id, "gun", 60, charge) end

-- The rocket gun: one homing rocket ("general_missile") a shot, at the
-- ship's rocket target; its warhead hits everything within 400 units.
local function makeRocketGun(id, rockets, warhead)
  local g = makeForwardGun(id, rockets or 1)
  engine_AddVar(g .. ".effects", "gun", "TGameObjectGunEffect")
  local shot = g .. ".effects.gun.shots.rocket"
  engine_AddVar(g .. ".effects.gun.shots", "rocket", "TGameObjectShotEffect")
  for key, value in pairs({ mainFx = "gun_hit", startFx = "gun_hit", endFx = "gun_hit", helperId = "weapon",
                            bulletType = "TGameObjectRocket", spacemodel = "general_missile", lifetime = 8 }) do
    set(shot .. "." .. key, value)
  end
  engine_AddVar(shot .. ".effects", "warhead", "TDamageEffect")
  for key, value in pairs(warhead or { damage = 3000, shieldDamage = 3000, armorDamage = 3000, splash = 400 }) do
    set(shot .. ".effects.warhead." .. key, value)
  end
end

-- The launcher: one use puts out a rocket flying straight ahead for two
-- seconds, a mine that arms after a second and chases enemies within 150
-- units, and a container that stops where it is put out.
local function makeLauncher(id)
  local g = makeForwardGun(id, 3)
  engine_AddVar(g .. ".effects", "launcher", "TGameObjectLauncherEffect")
  local shots = g .. ".effects.launcher.shots"
  local function launch(name, class, model, lifetime)
    engine_AddVar(shots, name, "TGameObjectLaunchEffect")
    local t = shots .. "." .. name
    engine_AddVar(t, "bulletType", "TGameObjectStringParam")
    for key, value in pairs({ startFx = "gun_hit", endFx = "gun_hit", helperId = "weapon", bulletType = class,
                              spacemodel = model, lifetime = lifetime }) do
      set(t .. "." .. key, value)
    end
    return t
  end
  launch("rocket", "TGameObjectRocket", "general_missile", 2)
  local mine = launch("mine", "TGameObjectMine", "general_missile", 60)
  engine_AddVar(mine, "activateTime", "TGameObjectSubParam")
  engine_AddVar(mine, "activateRadius", "TGameObjectSubParam")
  set(mine .. ".activateTime", 1)
  set(mine .. ".activateRadius", 150)
  launch("container", "TGameObjectContainer", "container_shot", 30)
end

-- The interface shows each mine it is told of.
iActiveHelpers = iActiveHelpers or {}
function iActiveHelpers.i_AddMineAHHers(mine)
  log("mine " .. mine)
end

-- A slot of a ship on a helper of its model.
local function slot(ship, name, helper, class, itemType)
  engine_AddVar("obj." .. ship .. ".slots", name, "TGameSlot")
  set("obj." .. ship .. ".slots." .. name .. ".helper", helper)
  set("obj." .. ship .. ".slots." .. name .. ".class", class)
  set("obj." .. ship .. ".slots." .. name .. ".itemType", itemType or 1)
end

-- The player's ship: its gauges, and its weapons (the gun rows 1 and 2, the
-- rocket row R) in the nose and beside the hull. A ship made anew after a
-- loss gets the same, its weapons made anew too.
weapons.player = { "pship_gun", "pship_ion_gun", "pship_rockets" }
function weapons.createPlayerShip()
  for _, id in ipairs(weapons.player) do
    if engine_IsVar("items." .. id) == 1 then engine_DelVar("items." .. id) end
  end
  makeGun("pship_gun", "TDamageEffect")
  set("items.pship_gun.bulletType", 2)
  set("items.pship_gun.shortName", "Laser")
  makeGun("pship_ion_gun", "TDamageEnergy", nil, { damage = 20, shieldDamage = 70, armorDamage = 10 }, "gun")
  set("items.pship_ion_gun.bulletType", 2)
  set("items.pship_ion_gun.shortName", "Ion gun")
  makeRocketGun("pship_rockets", 8, { damage = 60, shieldDamage = 60, armorDamage = 60, splash = 60 })
  set("items.pship_rockets.bulletType", 1)
  set("items.pship_rockets.shortName", "Rockets")
  gauge("obj.pship.param.power", 1000)
  gauge("obj.pship.param.damagefactor", 100)
  -- The engine idles until the pilot takes the ship and sets its speed; its
  -- versatility is full.
  gauge("obj.pship.param.p_engine", 100, 0)
  -- The layers the status display shows.
  gauge("obj.pship.param.shield", 200)
  gauge("obj.pship.param.armor", 100)
  gauge("obj.pship.param.durability", 200)
  gauge("obj.pship.param.versatility", 100)
  slot("pship", "nose", "gun_slot", "turret")
  slot("pship", "left", "slot_gun_l", "gun")
  slot("pship", "right", "slot_gun_r", "gun")
  set("obj.pship.fraction", "player")
end

-- The pirate's gun (data/Scripts/followers.lua mounts it).
function weapons.makeEnemyGun()
  makeGun("enemy_gun", "TDamageEffect", "long_tracer", { damage = 60, shieldDamage = 100, armorDamage = 50 })
end

function weapons.create()
  makeGun("sample_gun", "TDamageEffect")
  makeGun("sample_energy_gun", "TDamageEnergy")
  weapons.createPlayerShip()
  weapons.makeEnemyGun()
  makeRocketGun("sample_rocket_gun")
  makeLauncher("sample_launcher")
  -- Their rows on the weapon panel, should the player's ship take them: the
  -- guns fire primary shots, the rocket gun and the launcher secondary ones.
  for id, row in pairs({ sample_gun = { 2, "Gun" }, sample_energy_gun = { 2, "Energy gun" },
                         sample_rocket_gun = { 1, "Rocket gun" }, sample_launcher = { 1, "Launcher" } }) do
    set("items." .. id .. ".bulletType", row[1])
    set("items." .. id .. ".shortName", row[2])
  end
  -- Ship A: its energy, and the slot on the model's "gun_slot".
  gauge("obj.ship_a.param.power", 1000)
  gauge("obj.ship_a.param.damagefactor", 100)
  slot("ship_a", "back", "gun_slot", "turret")
  -- The forward guns beside the hull: the rocket gun to port, the launcher
  -- to starboard.
  slot("ship_a", "left", "slot_gun_l", "gun")
  slot("ship_a", "right", "slot_gun_r", "gun")
  -- Ship C: a wing pod under each wing (items of class 2 in wing slots on
  -- the model's "slot_wing_l" and "slot_wing_r").
  for side, helper in pairs({ wing_l = "slot_wing_l", wing_r = "slot_wing_r" }) do
    local pod = "items.sample_pod_" .. side
    engine_AddVar("items", "sample_pod_" .. side, "TGameItem")
    set(pod .. ".mesh", "wingpod")
    set(pod .. ".class", 2)
    gauge(pod .. ".charge", 1)
    slot("ship_c", side, helper, "wing", 2)
  end
  -- The sides: A and B fly for the player; B detects within 400.
  set("obj.ship_a.fraction", "player")
  set("obj.ship_b.fraction", "player")
  set("obj.ship_b.detectRange", 400)
  set("obj.ship_b.isDetector", 1)
  -- The names the heads-up lists show.
  for id, name in pairs({ ship_a = "Trader Alma", ship_b = "Trader Brisk", ship_c = "Hauler Cato",
                          station = "Station Veloran" }) do
    set("obj." .. id .. ".name", name)
  end
end

-- The cockpit view: a cockpit item waits in "items" for the cockpit slot of
-- the player's ship (its model's "slot_cockpit"); class 99 is a cockpit.
cockpit = {}
function cockpit.create()
  if engine_IsVar("items.sample_cockpit") == 1 then engine_DelVar("items.sample_cockpit") end
  engine_AddVar("items", "sample_cockpit", "TGameItemCockpit")
  set("items.sample_cockpit.mesh", "cockpit")
  set("items.sample_cockpit.class", 99)
  gauge("items.sample_cockpit.charge", 1)
  engine_AddVar("obj.pship.slots", "cockpit", "TGameSlot")
  set("obj.pship.slots.cockpit.helper", "slot_cockpit")
  set("obj.pship.slots.cockpit.class", "gun")
  set("obj.pship.slots.cockpit.itemType", 99)
end

-- Using the item shows the view from the cockpit (the ship hidden); ending
-- the use shows the ship again, and the chase view follows it.
function cockpit.on()
  engine_Execute("items.sample_cockpit.events.onStartUse")
  log("view: cockpit, used " .. engine_GetVar("items.sample_cockpit.used"))
end

function cockpit.off()
  engine_Execute("items.sample_cockpit.events.onEndUse")
  engine_SetCameraAlign("", "", "", "")
  log("view: chase, used " .. engine_GetVar("items.sample_cockpit.used"))
end

-- Ship A takes the gun and the rocket gun into their slots, ship C its wing
-- pods, the player's ship its gun and its cockpit (all mounted on the next
-- tick).
function weapons.armPlayerShip()
  set("obj.pship.slots.cockpit.item", "sample_cockpit")
  set("obj.pship.slots.nose.item", "pship_gun")
  set("obj.pship.slots.left.item", "pship_ion_gun")
  set("obj.pship.slots.right.item", "pship_rockets")
end

function weapons.arm()
  weapons.armPlayerShip()
  set("obj.ship_a.slots.back.item", "sample_gun")
  set("obj.ship_a.slots.left.item", "sample_rocket_gun")
  set("obj.ship_c.slots.wing_l.item", "sample_pod_wing_l")
  set("obj.ship_c.slots.wing_r.item", "sample_pod_wing_r")
  log("ship_a power: " .. engine_GetVar("obj.ship_a.param.power"))
end

function beh_Init()
  gameTime = 0
  makeFractions()
  sounds.start()
  world.create()
  previews.register()
  weapons.create()
  cockpit.create()
end

-- The sample's timeline, called by the engine (through the wrappers of the
-- other scripts) with the milliseconds gathered since the last call: the
-- ships get their orders and weapons (at the tick orderAt), and a moment
-- later the player takes the ship (at pilotAt).
timeline = { orderAt = 3, pilotAt = 45 }
function obj_Tick(ms)
  ticks = ticks + 1
  gameTime = gameTime + ms
  if ticks == 1 then engine_PlaySound("data/sounds/interface/click.ogg", "interface") end
  if not world.ordered and ticks >= timeline.orderAt then
    world.order()
    weapons.arm()
  end
  if ticks >= timeline.pilotAt then pilot.tick(ms) end
end

-- The afterburner and the ship regimes' constants.
local balValues = {
  forsageMaxSpeedCoefficient = 1.5, forsageAccselerationTime = 2, forsageDecelerationTime = 3,
  forsageQuakeTime = 1, forsageQuakeAmplitude = 1, forsageQuakeFrequency = 6,
  defenceRegimeOverheatCoeff = 50, defenceRegimeDamageCoeff = 60, defenceRegimeWeaponOverheatCoeff = 120,
  defenceRegimeRegenKoeff = 150, defenceRegimeStartOverheat = 10,
}
function world.balance()
  for name, value in pairs(balValues) do engine_SetVar("bal." .. name, tostring(value)) end
end

-- The settings this sample runs with: the player's ship collides with meshes.
ini.useCollision = 1
if engine_IsVar and engine_IsVar("ini.useCollision") == 1 then
  engine_SetVar("ini.useCollision", ini.useCollision)
end

-- Keys: the desktop hands every key press to the cheat parser by name and
-- keeps the modifier held in KeyButton ("space" when none). Keys without a
-- name (the F-keys, the modifiers) are told by what they do.
KeyButton = "space"
iGame = iGame or {}
function iGame.ParseCheatCode(name)
  if name == "" then return end
  log("key " .. name .. " with " .. tostring(KeyButton))
end

-- The status display's calls: the radial blur by speed, the distance of
-- the nearest rocket after the player, and the automatic regimes. The
-- power asked for is kept here; the picture blurs only while the
-- afterburner burns, ordinary flight stays sharp. The post-process runs
-- only while the blur shows: without blur it would copy the picture as it
-- is, at the cost of three passes over the whole screen a frame.
postEffects = postEffects or {}
function SetPPParam(effect, name, value)
  postEffects[effect] = postEffects[effect] or {}
  postEffects[effect][name] = value
  local shown = (name ~= "radian_blur_power" or pilot.burning) and value or 0
  engine_UpdatePostProcess("", "post_process", "", "true", name, tostring(shown))
  if name == "radian_blur_power" then engine_EnableRenderPostProcess((tonumber(shown) or 0) ~= 0 and 1 or 0) end
end
engine_EnableRenderPostProcess(0)
function showDistanceToRocket(km) iGame.rocketDistance = km end
function iGame.StealthModeOn() iGame.stealth = true end
function iGame.StealthModeOff() iGame.stealth = false end
function iGame.CorterModeOn() iGame.berserk = true end
function iGame.CorterModeOff() iGame.berserk = false end

-- The interface: the main menu, the heads-up layer and the console panel,
-- built on the desktop with the interface command language once the engine
-- calls beh_Init (the desktop binds its controls right after). The game
-- starts in the shell with the menu over the scene.
dofile(scriptFolder .. "interface/menu.lua")
dofile(scriptFolder .. "interface/hud.lua")
dofile(scriptFolder .. "interface/console.lua")
dofile(scriptFolder .. "interface/dialog.lua")
dofile(scriptFolder .. "interface/cinema.lua")
iInterface = {}
function iInterface.Build()
  iHud.Build()
  iMenu.Build()
  iConsole.Build()
  iDialog.Build()
  iCinema.Build()
  engine_Serv("DESKTOP", "MODE", "IMSHELL")
end

-- A check dropped in as autorun.lua drives the game once the interface is
-- built.
function iInterface.Autorun()
  local autorun = scriptFolder .. "autorun.lua"
  local f = io.open(autorun, "r")
  if f then
    f:close()
    dofile(autorun)
  end
end

local sampleInit = beh_Init
function beh_Init()
  sampleInit()
  iInterface.Build()
  iInterface.Autorun()
end

-- The player: "pship" becomes the player's ship and flies under the player's
-- flight model at the speed set on its engine; two campaign parts and an
-- objective; the profile "pilot" is made (or loaded) and a game is saved and
-- loaded there.
pilot = { step = 0, time = 0, burning = false, view = "chase" }
player = player or {}
service = service or {}
uniqId = 0

function getUniqId() uniqId = uniqId + 1 return uniqId end
-- The new player ship's weapon panel selects its first gun; the sample has
-- no picking of the object under the mouse, so the guns aim for the player.
function updatePlayerShip()
  log("player ship: " .. tostring(player.ship))
  if not player.ship then return end
  engine_Serv("GUNENGINE", "RESET")
  aimPlayerGuns()
end
-- The player's guns aim at the pirate while it is there, then at its tender;
-- a fire held on goes on at the new aim (see game.fire).
function aimPlayerGuns()
  for _, id in ipairs({ "enemy", "tender" }) do
    if engine_IsVar("obj." .. id) == 1 then
      engine_SetCursorObj(engine_GetHex("obj." .. id))
      break
    end
  end
  game.fireOn()
end
-- SPACE: the guns fire while it is held. The guns take their aim as the fire
-- starts, and a save or a load ends the use of the ship's items (a load
-- brings other items); so while SPACE is held the fire starts again wherever
-- the aim or the guns change: after a save, once a load has set up the guns,
-- when a pirate comes back.
function game.fire(held)
  game.fireHeld = held
  engine_Serv("GUNS", held and "SHOOTON" or "SHOOTOFF")
end
function game.fireOn()
  if not game.fireHeld then return end
  engine_Serv("GUNS", "SHOOTOFF")
  engine_Serv("GUNS", "SHOOTON")
end
function updateSelectedShip() end
function saveGameAdv(kind) log("profile made: " .. kind) end
function loadScene(sceneId) log("scene: " .. sceneId) end
-- The items of a loaded game: read, checked and mounted.
dofile(scriptFolder .. "loadeditems.lua")
-- An objective given in play is logged with its text; those a load brings
-- back are only counted (see game.loadSave): a handed save may hold half a
-- million of them, or a text of megabytes.
function AddObjectiveReal(id, text)
  if game.loadedObjectives then
    game.loadedObjectives = game.loadedObjectives + 1
  else
    log("objective " .. id .. ": " .. text)
  end
  iHud.ObjectiveAdded(id, text)
end
function DoneObjectiveReal(id) log("objective done: " .. id) iHud.ObjectiveDone(id) end
function FailedObjectiveReal(id) log("objective failed: " .. id) iHud.ObjectiveFailed(id) end
function ClearObjectivesReal() log("objectives cleared") iHud.ObjectivesCleared() end

-- The pilot takes the ship "pship": it becomes the player's ship, flown in
-- the chase view under the player's control at full speed.
function pilot.takeShip()
  player.ship = "pship"
  engine_UpdatePlayerShip()
  engine_SetCameraAlign("", "", "", "")
  engine_SetVar("player.selfShipControl", "1")
  -- The afterburner heats the ship by 8 a second: its four seconds below
  -- stay short of the heat at which the ship's automatic regime starts
  -- spending the shield.
  engine_SetVar("player.playerShipForsageOverheat", "8")
  -- Full speed, as the speed keys set it: the engine's top speed.
  engine_Serv("SHIP", "SPEED", "SET", "100")
end

-- Whether the player's ship is lost: destroyed (its wreck may still be there).
function pilot.shipLost()
  return pilot.step >= 1 and (engine_IsVar("obj.pship") ~= 1 or tonumber(engine_GetVar("obj.pship.isDestroyed")) == 1)
end

-- After a loss the ship is made anew as the game made the first one: a ship
-- of the same name comes at the player's place with its gauges, slots and
-- weapons (all full again), and once it is in the world the weapons are
-- mounted, the pilot takes it, the wreck goes and then the function given
-- runs (the last one given, when several ask before). Until then the wreck,
-- moved aside, stays the player's ship: the display always has one. True
-- while a ship is on its way, false when the ship flies.
function pilot.renew(after)
  if not pilot.renewing then
    if not pilot.shipLost() then return false end
    log("pilot: a new ship")
    if pilot.view == "cockpit" then game.toggleCockpit() end
    if engine_IsVar("wrecks") ~= 1 then engine_AddVar("", "wrecks", "TBaseGameObjectList") end
    if engine_IsVar("obj.pship") == 1 then engine_SetParent("obj.pship", "wrecks") end
    pilot.makeShip()
  end
  pilot.renewing = after or function() end
  return true
end

-- The new ship's object, its gauges, slots and weapons.
function pilot.makeShip()
  newObject("pship", "player_ship", "pship_place", 2)
  weapons.createPlayerShip()
  cockpit.create()
end

-- The ships that were after the wreck go after the new ship: the game goes
-- on as it was, the player's ship under the same fire (a ship made anew is
-- otherwise found only at the attacker's next look around its post).
function pilot.handOnAttackers(wreck, ship)
  for _, id in ipairs({ "enemy", "tender", "raider", "wingman" }) do
    for _, link in ipairs({ "curAttackTarget", "curEnemy" }) do
      local var = "obj." .. id .. ".ai." .. link
      if engine_IsVar(var) == 1 and engine_GetVar(var) == wreck then engine_SetVar(var, ship) end
    end
  end
end

-- The new ship's first tick in the world.
function pilot.shipReady()
  local after = pilot.renewing
  pilot.renewing = nil
  world.bind("pship")
  weapons.armPlayerShip()
  pilot.takeShip()
  if engine_IsVar("wrecks.pship") == 1 then
    pilot.handOnAttackers(tostring(engine_GetHex("wrecks.pship")), tostring(engine_GetHex("obj.pship")))
    engine_DelVar("wrecks.pship")
  end
  fight.fitShip()
  followers.guard()
  after()
end

function pilot.tick(ms)
  pilot.step = pilot.step + 1
  if pilot.step > 1 then pilot.time = pilot.time + ms end
  if pilot.renewing then
    local hex = engine_GetVar("obj.pship.hex")
    if hex ~= "" and hex ~= "0" then pilot.shipReady() end
  end
  if pilot.step == 1 then
    pilot.takeShip()
    engine_AddVar("parts", "part_1", "TGamePart")
    engine_SetVar("parts.part_1.sceneId", "sample_system")
    engine_SetVar("parts.part_1.partNumber", "1")
    engine_AddVar("parts", "part_2", "TGamePart")
    engine_SetVar("parts.part_2.sceneId", "sample_station")
    engine_SetVar("parts.part_2.partNumber", "2")
    engine_Execute("parts", "loadPart", engine_Execute("parts", "getNextPartId"))
    log("next part: " .. engine_Execute("parts", "getNextPartId"))
  end
end

-- Whether the player flies the ship: the player's ship in the fight or on
-- the way home (the console may stand over it). Not before the pilot takes
-- the ship (the menus, the intro clip, the opening fly-by), while Continue
-- loads a game, behind the pause menu, in the keeper's talk, once the ship
-- is lost or the mission is over. The keys that act on the ship (its speed,
-- the repair pack, the view, the wingman's orders) act only then: elsewhere
-- they have nothing to act on.
function game.flying()
  return player.ship ~= nil and not iMenu.paused and not iDialog.open and not fight.lostAt and not fight.over and
         not saves.continuing
end

-- C: the view from the cockpit and back to the chase view.
function game.toggleCockpit()
  if not player.ship then return end
  if pilot.view == "cockpit" then
    cockpit.off()
    pilot.view = "chase"
  else
    cockpit.on()
    pilot.view = "cockpit"
  end
end

-- Dialogs (data/Dialogs): the speakers' faces and the values their lines
-- name in brackets.
dialogState = { visits = 0, docked = false, notes = "" }
local faces = {
  ["station.keeper"] = { "Ilse Varga", "keeper", "Dock keeper" },
  ["pilot.self"] = { "You", "pilot", "Pilot" },
}
-- Name, head and duty of a speaker as a "^" list.
function getPersFace(first, second)
  local face = faces[first .. "." .. second] or { first, "", second }
  return face[1] .. "^" .. face[2] .. "^" .. face[3] .. "^"
end
local dialogVars = {
  player = function() return "pilot" end,
  fuelPrice = function() return tostring(12 + dialogState.visits) end,
}
function DialogVar(name)
  local f = dialogVars[name]
  return f and f() or ""
end

-- The home scene: its subsystem, the outpost location and the repair pack.
dofile(scriptFolder .. "scene.lua")

-- The sample mission: an outpost and a raider in the planet system.
dofile(scriptFolder .. "mission.lua")

-- The opening fly-by and cut scene of the mission.
dofile(scriptFolder .. "camera.lua")

-- The player's wingman and its commands, and an enemy guarding its post.
dofile(scriptFolder .. "followers.lua")

-- The player's saved games: F6, F9, the menu's Continue, and New game after
-- a mission's end.
dofile(scriptFolder .. "saves.lua")

-- The game's start. Until New game only the calm scene runs: the world is
-- made, the camera looks at the station and the ships keep their places.
-- game.start() begins the sample's timeline (the orders, the weapons, the
-- pilot, the mission and its fly-by), and ticks counts from there.
calm = { viewed = false }

function game.start()
  if game.started then return end
  game.started = true
end

-- The calm scene's camera: the chase view of the station once it is in the
-- world.
function calm.tick()
  if calm.viewed or engine_IsVar("obj.station") ~= 1 then return end
  local hex = engine_GetVar("obj.station.hex")
  if hex == "" or hex == "0" then return end
  world.bind("station")
  engine_CameraOnObj("station")
  calm.viewed = true
end

local timelineTick = obj_Tick
function obj_Tick(ms)
  if game.started then
    timelineTick(ms)
  else
    calm.tick()
  end
  iHud.FollowShip()
  iHud.ObjectivesTick(ms)
end
