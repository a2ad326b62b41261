-- Sample game script: the tables and functions the engine calls.

gameTime = 0
ticks = 0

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

-- Game-object files: the engine mirrors a node into exec_table and asks the
-- script to store it; loading reads the table back into the node.
local function serialize(value, indent)
  if type(value) ~= "table" then return string.format("%q", tostring(value)) end
  local parts = {}
  for k, v in pairs(value) do
    local key = type(k) == "number" and ("[" .. k .. "]") or ("[" .. string.format("%q", k) .. "]")
    table.insert(parts, indent .. "  " .. key .. " = " .. serialize(v, indent .. "  "))
  end
  return "{\n" .. table.concat(parts, ",\n") .. "\n" .. indent .. "}"
end

function saveData(path, file)
  local f = io.open(file, "w")
  if not f then error("cannot write " .. file) end
  f:write("return ", serialize(exec_table or {}, ""), "\n")
  f:close()
end

function loadData(path, file)
  local f = io.open(file, "r")
  if not f then return end
  local text = f:read("*a")
  f:close()
  local chunk = loadstring(text)
  if not chunk then return end
  loaded_table = chunk()
  engine_UpdateToEngine(path, "loaded_table")
end

-- Sound. Names are under the program folder. Music and ambience loop on
-- their stream channels; space sound stays off until a volume is given.
sounds = { themesPlayed = 0 }

function sounds.themeEnded()
  sounds.themesPlayed = sounds.themesPlayed + 1
end

function sounds.start()
  engine_Sound("VOLUME", "MUSIC", "70")
  engine_Sound("LOOP", "MUSIC", "1")
  engine_Sound("ADD", "MUSIC", "data/sounds/music/theme.ogg", "2000", "2000", "sounds.themeEnded()", "0")
  engine_Sound("START", "MUSIC")

  engine_Sound("VOLUME", "AMBIENCE", "40")
  engine_Sound("LOOP", "AMBIENCE", "1")
  engine_Sound("PLAY", "AMBIENCE", "data/sounds/ambience/space.ogg", "3000", "1000", "")

  engine_Sound("VOLUME", "INTERFACE", "80")
  engine_Sound("ADD", "INTERFACE", "data/sounds/interface/beep.ogg", "0", "0", "", "0")

  engine_Sound("VOLUME", "SPACE", "90")
  engine_Sound("ADD", "SPACE", "data/sounds/space/engine.ogg", "0", "0", "", "1")
  engine_Sound("ADD", "SPACE", "data/sounds/space/shot.ogg", "0", "0", "", "0")
end

function beh_Init()
  gameTime = 0
  sounds.start()
end

-- Called by the engine with the milliseconds gathered since the last call.
function obj_Tick(ms)
  ticks = ticks + 1
  gameTime = gameTime + ms
  if ticks == 1 then engine_PlaySound("data/sounds/interface/click.ogg", "interface") end
end
