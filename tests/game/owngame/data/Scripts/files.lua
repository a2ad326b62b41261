-- The files of a small game of its own: its profile, its saved games and its
-- camera tracks, in one of three formats (fileFormat):
--   "flat"      one line per node of the mirror: T[path] = its class,
--               V[path] = its value, by the path below the saved node;
--   "returned"  the mirror as a table the file returns;
--   "exec"      the mirror as a table the file assigns to exec_table.
-- A file is read into a table of its own, then applied to the tree; values
-- the file leaves out keep the tree's own. Beside each file the game keeps
-- its own copies: "<file>.previous", what the file held before it was
-- written last, and "<file>.bak", a second copy of what it holds.
-- A kind of file whose name holds savedElsewhere is not written here: the
-- game keeps it somewhere else. One whose name holds emptyOn is written
-- empty. With markLike, the game keeps a third copy, "<file>.writing-0".
-- An empty flat list is an empty file, and an empty file reads as nothing.
fileFormat = fileFormat or "flat"
fileCalls = {}
proxyOf = nil
savedElsewhere, emptyOn, markLike = nil, nil, nil

camera = { callback = function() end }
-- The game's own hooks: what the player picks, the end of a camera track,
-- what the player hears (a word or a number).
picks, tracksEnded, heard = 0, 0, {}
function targetPicked() picks = picks + 1 end
function trackEnded() tracksEnded = tracksEnded + 1 end
function onHeard(what) table.insert(heard, tostring(what)) end
-- The fade to black around a cut scene's load, which runs the code it is
-- handed once the screen is dark (this game has no screen to darken).
function toBlack(code)
  local run = loadstring(code)
  if run then run() end
end

local function quote(value) return string.format("%q", tostring(value)) end

local function sortedKeys(t)
  local keys = {}
  for k in pairs(t) do
    if type(k) == "string" and k ~= "engineType" then table.insert(keys, k) end
  end
  table.sort(keys)
  return keys
end

local function writeFlat(lines, prefix, t)
  for _, k in ipairs(sortedKeys(t)) do
    local path, v = prefix == "" and k or prefix .. "." .. k, t[k]
    if type(v) == "table" then
      table.insert(lines, "T[" .. quote(path) .. "]=" .. quote(v.engineType or "TBaseGameObjectList"))
      writeFlat(lines, path, v)
    else
      table.insert(lines, "V[" .. quote(path) .. "]=" .. quote(v))
    end
  end
end

local function serialize(t)
  local parts = {}
  for _, k in ipairs(sortedKeys(t)) do
    local v = t[k]
    table.insert(parts, "[" .. quote(k) .. "]=" .. (type(v) == "table" and serialize(v) or quote(v)))
  end
  if t.engineType then table.insert(parts, "engineType=" .. quote(t.engineType)) end
  return "{" .. table.concat(parts, ",") .. "}"
end

local function readAll(file)
  local f = io.open(file, "r")
  if not f then return nil end
  local text = f:read("*a")
  f:close()
  return text
end

local function writeAll(file, text)
  local f = assert(io.open(file, "w"))
  assert(f:write(text))
  assert(f:close())
end

function saveData(path, file)
  table.insert(fileCalls, "saveData(" .. path .. "," .. file .. ")")
  if savedElsewhere and string.find(file, savedElsewhere, 1, true) then return end
  local text
  if fileFormat == "flat" then
    local lines = {}
    writeFlat(lines, "", exec_table or {})
    text = #lines > 0 and table.concat(lines, "\n") .. "\n" or ""
  elseif fileFormat == "returned" then
    text = "return " .. serialize(exec_table or {}) .. "\n"
  else
    text = "exec_table = " .. serialize(exec_table or {}) .. "\n"
  end
  if emptyOn and string.find(file, emptyOn, 1, true) then text = "" end
  local before = readAll(file)
  if before and before ~= "" then writeAll(file .. ".previous", before) end
  writeAll(file, text)
  writeAll(file .. ".bak", text)
  if markLike then writeAll(file .. ".writing-0", text) end
end

local function split(path)
  return path:match("^(.*)%.([^.]+)$")
end

local function depth(path)
  return select(2, path:gsub("%.", ""))
end

-- The nodes a table names that the tree lacks, made of their class (a value
-- of the list's own kind when it names none).
local function makeNodes(path, t)
  for _, k in ipairs(sortedKeys(t)) do
    local v, child = t[k], path .. "." .. k
    if engine_IsVar(child) ~= 1 then
      if type(v) == "table" then engine_AddVar(path, k, v.engineType or "TBaseGameObjectList")
      else engine_AddVar(path, k) end
    end
    if type(v) == "table" and engine_IsVar(child) == 1 then makeNodes(child, v) end
  end
end

local function merge(into, t)
  for k, v in pairs(t) do
    if type(v) == "table" and type(into[k]) == "table" then merge(into[k], v)
    elseif type(v) ~= "table" then into[k] = v end
  end
end

-- The file's own chunk, run with only the tables it fills.
local function run(file, env)
  local f = assert(io.open(file, "r"))
  local text = f:read("*a")
  f:close()
  local chunk = assert(loadstring(text, "@" .. file))
  setfenv(chunk, env)
  return chunk()
end

function loadData(path, file)
  table.insert(fileCalls, "loadData(" .. path .. "," .. file .. ")")
  -- An empty file holds nothing, nor does one the game chose not to write:
  -- the tree keeps its own values.
  local text = readAll(file)
  if text == nil or text == "" then return end
  if fileFormat == "flat" then
    local env = { T = {}, V = {} }
    run(file, env)
    local made = {}
    for p in pairs(env.T) do table.insert(made, p) end
    table.sort(made, function(a, b)
      if depth(a) ~= depth(b) then return depth(a) < depth(b) end
      return a < b
    end)
    for _, p in ipairs(made) do
      local parent, name = split(path .. "." .. p)
      if engine_IsVar(path .. "." .. p) ~= 1 then engine_AddVar(parent, name, env.T[p]) end
    end
    for p, v in pairs(env.V) do
      local full = path .. "." .. p
      if engine_IsVar(full) ~= 1 then
        local parent, name = split(full)
        engine_AddVar(parent, name)
      end
      engine_SetVar(full, v)
    end
    return
  end
  local env = {}
  local t = run(file, env)
  if fileFormat == "exec" then t = env.exec_table end
  assert(type(t) == "table", file .. ": holds no table")
  makeNodes(path, t)
  mirror = nil
  engine_UpdateToScript(path, "mirror")
  merge(mirror, t)
  -- The game may hand the engine its table through a view of its own
  -- making (proxyOf: a table that reads the file's through its metatable).
  if proxyOf then mirror = proxyOf(mirror) end
  engine_UpdateToEngine(path, "mirror")
  mirror = nil
end

local readFile = loadData
function loadData(path, file)
  readFile(path, file)
  -- The player read back, the game's hook on what the player picks is armed again.
  if path == "player" then engine_SetVar("player.events.onChangeSelect", "targetPicked()") end
end

-- The player's steps around a load and a save. The game keeps its ship in
-- the engine's tree and its scene as it is: it has no step of its own
-- between a load's files (no loadPlayershipToLua, no loadSavedScene).
function getUniqId() return 1 end
function saveGameAdv() end
function updatePlayerShip() end
function updateSelectedShip() end
-- Around each event text the engine runs.
function setHook() end
function emptyHook() end
function AddObjectiveReal() end
function ClearObjectivesReal() end
