-- The opening of the sample mission: once the world is made (and the
-- location loading with the scene has started), the camera
-- flies the intro track around the station (data/tracks/intro.lua, written
-- by the camera player's "save") and ends in free look; then one cut-scene
-- shot swings from the station over to ship A, and its end calls
-- camera.callback(). The mission's own ticks wait until both are over.
camera = camera or {}
intro = { started = false, done = false, track = "data/tracks/intro.lua" }

local function set(path, value) engine_SetVar(path, tostring(value)) end

-- A key of the shot under cameraPlayer.doTask.
local function shotKey(name, class, value)
  if engine_IsVar("cameraPlayer.doTask." .. name) ~= 1 then
    engine_AddVar("cameraPlayer.doTask", name, class)
  end
  if type(value) == "table" then
    set("cameraPlayer.doTask." .. name .. ".x", value[1])
    set("cameraPlayer.doTask." .. name .. ".y", value[2])
    set("cameraPlayer.doTask." .. name .. ".z", value[3])
  elseif value ~= nil then
    set("cameraPlayer.doTask." .. name, value)
  end
end

-- The menu steps aside while the camera flies and comes back after the shot.
function intro.play()
  intro.started = true
  iMenu.Show(false)
  iHud.Show(false)
  engine_Execute("cameraPlayer", "load", intro.track)
  -- The end of the flight: the player stops (free look), then this runs.
  engine_SetVar("cameraPlayer.callback", "intro.flown()")
  log("intro fly-by starts")
  engine_Execute("cameraPlayer", "play")
end

function intro.flown()
  log("intro fly-by ended in free look")
  intro.shot()
end

-- Three seconds from beside the station over to its far side, looking at
-- ship A (offsets in the station's radii, the look path in ship A's).
function intro.shot()
  shotKey("cinematic_type", "TGameObjectStringParam", "far_near_lock")
  shotKey("near_basis", "TGameObjectStringParam", "auto")
  shotKey("far_basis", "TGameObjectStringParam", "auto")
  shotKey("near_from", "TGameObjectVectorParam", { -1, 1, 0.5 })
  shotKey("near_to", "TGameObjectVectorParam", { -1, -1, 0.5 })
  shotKey("near_from_dist", "TGameObjectStringParam", 3)
  shotKey("near_to_dist", "TGameObjectStringParam", 3)
  shotKey("far_angle", "TGameObjectStringParam", 0)
  shotKey("far_from", "TGameObjectStringParam", 0)
  shotKey("far_to", "TGameObjectStringParam", 0)
  shotKey("velocity", "TGameObjectStringParam", 0)
  shotKey("far_obj", "TGameObjectStringParam", "ship_a")
  shotKey("animation_time", "TGameObjectStringParam", 3)
  shotKey("near_objs", "TBaseGameObjectList")
  if engine_IsVar("cameraPlayer.doTask.near_objs.1") ~= 1 then
    engine_AddVar("cameraPlayer.doTask.near_objs", "1", "TGameObjectStringParam")
  end
  set("cameraPlayer.doTask.near_objs.1", "station")
  engine_CameraResetFreeLookMode()
  log("cut scene starts")
  engine_Execute("cameraPlayer.startTask")
end

-- The shot's end ("cameraPlayer.newCallback"): the camera leaves the shot
-- and the mission begins.
function camera.callback()
  log("camera.callback()")
  engine_Execute("cameraPlayer.endTasks")
  if not iMenu.inGame then iMenu.Show(true) end
  iHud.Show(iMenu.inGame)
  intro.done = true
end

local missionTick = obj_Tick
function obj_Tick(ms)
  -- A location loading with the scene starts first: the fly-by follows it.
  if not intro.started and not (home and home.pending) then intro.play() end
  if intro.started and not intro.done then return end
  if iMenu.inGame and not iHud.announced then iHud.Show(true) end
  missionTick(ms)
end
