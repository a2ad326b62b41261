-- Game-object files: the engine mirrors a node into exec_table and asks the
-- script to store it; loading reads the table back into the node.

-- The functions an event text read from a file may call, for each kind of
-- file, with the kinds of their arguments ("object": the event's tmp[1] or
-- tmp[2]): a file that names any other, or gives other arguments, is refused
-- before it is read.
fileEventHandlers = {
  tracks = { ["camera.callback"] = {} },          -- the end of a cut-scene shot
  saves = { ["fight.struck"] = { "object" } },    -- the player ship was hit, by this damage
}

local format, concat = string.format, table.concat

-- The most keys and values a function of a written file holds: Lua takes at
-- most 262143 constants into one function, so a larger table is written as
-- a function that fills it in runs, each run a function of its own.
local functionConstants = 100000

-- The keys and values a table holds: all of them, its tables' counted in,
-- and its own (the keys and the values that are no table), kept for each
-- table.
local function weigh(value, all, own)
  local whole, mine = 0, 0
  for _, v in pairs(value) do
    if type(v) == "table" then
      whole, mine = whole + 1 + weigh(v, all, own), mine + 1
    else
      whole, mine = whole + 2, mine + 2
    end
  end
  all[value], own[value] = whole, mine
  return whole
end

-- A key as "[key] = " after the indent, in pieces: the pieces are never
-- joined into a text of their own (Lua tells long texts apart by a sample
-- of their characters: lines alike but for a few would all be looked up as
-- one).
local function putKey(put, indent, k)
  put(indent)
  put("[")
  put(type(k) == "number" and tostring(k) or format("%q", k))
  put("] = ")
end

-- Writes a value as Lua text through put, a piece at a time (a table's text
-- is never built whole and copied into its parent's: a save of a million
-- entries costs each entry once). room: the constants the function being
-- written still takes; what it takes after the value is returned. A table
-- stands in the function whole when it fits, with only its own entries when
-- those fit (a table in it too large is made by a function of its own),
-- and otherwise is made by a function of its own that fills it in runs of
-- entries, each run a function.
local function emit(put, value, indent, all, own, room)
  if type(value) ~= "table" then
    put(format("%q", tostring(value)))
    return room - 1
  end
  local inner = indent .. "  "
  local whole = all[value] <= room
  if whole or own[value] <= room then
    if not whole then room = room - own[value] end
    put("{\n")
    local first = true
    for k, v in pairs(value) do
      if not first then put(",\n") end
      first = false
      putKey(put, inner, k)
      if whole then
        room = emit(put, v, inner, all, own, room - 1)
      elseif type(v) == "table" then
        room = emit(put, v, inner, all, own, room)
      else
        put(format("%q", tostring(v)))
      end
    end
    put("\n")
    put(indent)
    put("}")
    return room
  end
  put("(function() local t = {};\n")
  local left, open = 0, false
  for k, v in pairs(value) do
    local need = 2
    if type(v) == "table" then need = 1 + (all[v] < functionConstants and all[v] or 0) end
    if not open or need > left then
      if open then put(" end)();\n") end
      put("(function()\n")
      open, left = true, functionConstants
    end
    put(inner)
    put("t")
    putKey(put, "", k)
    left = emit(put, v, inner, all, own, left - 1)
    put(";\n")
  end
  if open then put(" end)();\n") end
  put(indent)
  put("return t end)()")
  return room
end

-- Every step of the write is checked (a full disk often shows only at the
-- flush or the close): a failed write raises an error naming the file, and
-- the engine keeps the previous file. The text goes out in runs of pieces.
function saveData(path, file)
  local f, err = io.open(file, "w")
  if not f then error("cannot write " .. file .. ": " .. tostring(err), 0) end
  local pieces, n, ok, werr = {}, 0, true, nil
  local function flush()
    if ok and n > 0 then ok, werr = f:write(concat(pieces, "", 1, n)) end
    n = 0
  end
  local function put(text)
    n = n + 1
    pieces[n] = text
    if n == 4096 then flush() end
  end
  local root, all, own = exec_table or {}, {}, {}
  weigh(root, all, own)
  put("return ")
  emit(put, root, "", all, own, functionConstants)
  put("\n")
  flush()
  if ok then ok, werr = f:flush() end
  local closed, cerr = f:close()
  if not ok then error("cannot write " .. file .. ": " .. tostring(werr), 0) end
  if not closed then error("cannot write " .. file .. ": " .. tostring(cerr), 0) end
end

-- A file read back may come from another player (a save): it is data, so it
-- runs with no library and no globals (not even the string methods), and a
-- run of more than a hundred million instructions (the engine's own bound for
-- loaders) is stopped. The engine watches what a load does to its tree (the
-- classes made, the values and event texts set) and undoes a refused one.
local dataInstructions = 100000000

-- What a data file holds, read as above, and whether there was a file.
function readData(file)
  local f = io.open(file, "r")
  if not f then return nil, false end
  local text = f:read("*a")
  f:close()
  local chunk, err = loadstring(text, "@" .. file)
  if not chunk then error(err, 0) end
  setfenv(chunk, {})
  local strings = getmetatable("")
  local methods = strings.__index
  strings.__index = nil
  -- Inside the engine's load its own bound counts the run (its hook stays).
  local hook, mask, count = debug.gethook()
  local own = hook ~= "external hook"
  if own then debug.sethook(function() error(file .. ": runs too long", 0) end, "", dataInstructions) end
  local ok, result = pcall(chunk)
  if own then debug.sethook(hook, mask, count) end
  strings.__index = methods
  if not ok then error(tostring(result), 0) end
  return result, true
end

-- A name that reads back through a dotted path.
function plainName(name)
  return type(name) == "string" and name:find("^[%a_][%w_]*$") ~= nil
end

-- A node with no children (the engine lists a node's children's names).
local function childless(path)
  return engine_GetTable(path) == "{}"
end

-- The nodes a table names, made where the tree has none yet, and the same
-- inside them: a table with its class, a plain value as a child of the
-- list's own kind (an objective, a loaded location; a text in a plain list). Under a node known to
-- have no children (bare) nothing is looked up before it is made.
local function addNodes(path, t, bare)
  for name, value in pairs(t) do
    if plainName(name) and name ~= "engineType" then
      if type(value) == "table" and type(value.engineType) == "string" then
        local child = path .. "." .. name
        local made = false
        if bare or engine_IsVar(child) ~= 1 then
          engine_AddVar(path, name, value.engineType)
          made = true
        end
        -- A class the game does not have makes no node (and the file is refused).
        if engine_IsVar(child) == 1 then addNodes(child, value, made and childless(child)) end
      elseif (type(value) == "string" or type(value) == "number") and (bare or engine_IsVar(path .. "." .. name) ~= 1) then
        -- A plain list makes plain nodes, which hold no value: a value the
        -- scripts kept in one (a var) comes back as a text.
        if t.engineType == "TBaseGameObjectList" then
          engine_AddVar(path, name, "TGameObjectStringParam")
        else
          engine_AddVar(path, name)
        end
      end
    end
  end
end

-- Every list of the tree that is still empty takes the nodes the file holds
-- for it (the items of a loaded game, the player's objectives and loaded
-- locations, which the load empties first); a node that has its children
-- only takes values.
local function fillEmptyLists(path, t)
  if childless(path) then return addNodes(path, t, true) end
  for name, value in pairs(t) do
    if plainName(name) and type(value) == "table" and engine_IsVar(path .. "." .. name) == 1 then
      fillEmptyLists(path .. "." .. name, value)
    end
  end
end

-- The entries of a plain list that a file does not hold, dropped before it
-- is read: they appeared after the file was written (a kill's statistics
-- entry, a var the scripts added, a follower taken on) and would read back
-- empty.
local function dropUnheld(path, mirror, t)
  for name, value in pairs(mirror) do
    if plainName(name) and name ~= "engineType" then
      local held = t[name]
      if held == nil and mirror.engineType == "TBaseGameObjectList" then
        engine_DelVar(path .. "." .. name)
      elseif type(value) == "table" and type(held) == "table" then
        dropUnheld(path .. "." .. name, value, held)
      end
    end
  end
end

function loadData(path, file)
  local result, found = readData(file)
  -- This game writes every file of a save: a save without one is no save of
  -- its own. A file of another kind may be absent (no settings saved yet).
  if not found and string.find(file, "/save/", 1, true) then error(file .. ": is missing from the save", 0) end
  if not found then return end
  if type(result) ~= "table" then error(file .. ": holds no table", 0) end
  loading_mirror = nil
  engine_UpdateToScript(path, "loading_mirror")
  local mirror = loading_mirror
  loading_mirror = nil
  if type(mirror) == "table" then
    -- The profiles the settings list are those on disk, listed just before
    -- the load: the file's list is not read.
    if path == "playerSettings" then result.profiles = mirror.profiles end
    -- The settings the setup program chose (its settings record: the sphere
    -- display and the engines' jets) are the record's, as the game set them
    -- before this load: the file's, from an earlier run, are not read.
    if path == "ini" then
      result.showBSpheres = mirror.showBSpheres
      result.nozzlesEnable = mirror.nozzlesEnable
      -- A setting the file does not hold (the file was written before the
      -- game kept it, as the volumes) keeps the value the game has.
      for name, value in pairs(mirror) do
        if result[name] == nil then result[name] = value end
      end
    end
    dropUnheld(path, mirror, result)
  end
  fillEmptyLists(path, result)
  loaded_table = result
  engine_UpdateToEngine(path, "loaded_table")
end
