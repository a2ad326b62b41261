-- The hostile-script run's sequence, run by the sample's main script as
-- data/Scripts/autorun.lua in a copy of the game (tests/fuzz/run-fuzz.sh
-- writes that file: a first line that sets the table hostile, then this
-- file). Once the interface is built the menu's New game is clicked (the
-- opening fly-by left out); a few ticks after the pilot has taken the
-- player's ship, the calls begin, a few to a tick:
--   hostile.seed    the seed of a sequence made here, a call at a time;
--   hostile.calls   how many calls the sequence makes, then GAME QUIT;
--   hostile.replay  instead, a file of statements to run (a regression input:
--                   one statement a line, "-- tick" between two ticks);
--   hostile.avoid   a file of what the sequence mostly leaves out, a line
--                   each: "part <name>", a name the engine may give a part
--                   of a node (which a delete may not take), "noset <name>",
--                   a node's name whose set ended the game, "class <name>", a
--                   class whose new node ended it, "call <statement>",
--                   another statement that ended the game;
--   hostile.record  the file each statement is written to before it runs, as
--                   such a file: what the run did, whatever ended it.
-- The calls are those a game's scripts have: engine_DelVar of any node,
-- engine_AddVar and engine_AddCashedVar of every class, engine_SetVar with
-- texts of every kind, items mounted in the ships' slots and used,
-- engine_Execute of events and actions, engine_Serv commands, the
-- interface's insert, update and delete, handles. Nodes are taken from the
-- tree as New game left it and from what the sequence made; each sequence
-- draws its own weights for the families of calls, and has an item of its
-- own that it mounts, changes and uses again. A call may end the game with a
-- report ("mhl"): the run takes that as the sequence's end.
local sampleTick = obj_Tick
local ticks, startedAt, done, quitAt = 0, nil, 0, nil
local record = hostile.record and io.open(hostile.record, "w")
hostile.parts, hostile.fixed, hostile.classes, hostile.endings = {}, {}, {}, {}
if hostile.avoid then
  local f = io.open(hostile.avoid)
  if f then
    for line in f:lines() do
      local kind, rest = string.match(line, "^(%a+) (.*)$")
      if kind == "part" then hostile.parts[rest] = true
      elseif kind == "noset" then hostile.fixed[rest] = true
      elseif kind == "class" then hostile.classes[rest] = true
      elseif kind == "call" then hostile.endings[rest] = true end
    end
    f:close()
  end
end

-- The sequence's own generator (a multiplicative congruential one), so that
-- nothing else in the game draws from it.
local state = (hostile.seed or 1) % 2147483646 + 1
local function rand(n)
  state = state * 48271 % 2147483647
  return state % n + 1
end
local function pick(t) return t[rand(#t)] end
local function q(s) return string.format("%q", s) end

-- The classes scripts may make (every class the engine registers).
local classes = {
  "TAbandonedDestroyFx", "TBaseGameObject", "TBaseGameObjectList", "TBaseGameSceneObject", "TCameraPlayer",
  "TCameraTaskPoint", "TCameraTrack", "TCommandAttackMyTarget", "TCommandEscape", "TCommandGuardMe",
  "TCommandRocketShot", "TCommandaTtackMyAttacker", "TCurEnemyLink", "TDamageDark", "TDamageEMP", "TDamageEffect",
  "TDamageEnergy", "TDamageGravity", "TDamageKinetic", "TDamageNano", "TDamageRocket", "TDestroyFxAbandonedLink",
  "TDestroyFxLink", "TFollowerCommand", "TFollowerCommandList", "TFollowerImplement", "TFollowerList", "TFraction",
  "TFractionLink", "TGameAiAnchor", "TGameAiAnchorList", "TGameAiEnemies", "TGameAiEvent", "TGameAiPatrols",
  "TGameCockpitComponent", "TGameDetectorLink", "TGameDinamicTrigger", "TGameEvent", "TGameEventList",
  "TGameEventManager", "TGameHelperList", "TGameItem", "TGameItemCockpit", "TGameItemLink", "TGameLocation",
  "TGameMesh", "TGameMeshCilinder", "TGameMeshFlare", "TGameMeshLink", "TGameMeshNozzle", "TGameMinMaxParam",
  "TGameMinimap", "TGameObjTask", "TGameObjTaskManager", "TGameObject", "TGameObjectAdvancedAiModel",
  "TGameObjectAiModelLink", "TGameObjectBaseAIModel", "TGameObjectBullet", "TGameObjectCargo",
  "TGameObjectContainer", "TGameObjectCoreAIModel", "TGameObjectCurSubParam", "TGameObjectDamageFxLink",
  "TGameObjectDestroyFx", "TGameObjectEffect", "TGameObjectEffectList", "TGameObjectEmptyShipAIModel",
  "TGameObjectFollowerAIModel", "TGameObjectFx", "TGameObjectFxLink", "TGameObjectFxLinkList",
  "TGameObjectGunEffect", "TGameObjectIntParam", "TGameObjectInvisibilityParam", "TGameObjectLaunchEffect",
  "TGameObjectLauncherEffect", "TGameObjectMemory", "TGameObjectMemoryNode", "TGameObjectMine", "TGameObjectParam",
  "TGameObjectRangedLink", "TGameObjectRegenAIModel", "TGameObjectRocket", "TGameObjectShipAIModel",
  "TGameObjectShotEffect", "TGameObjectStringParam", "TGameObjectSubParam", "TGameObjectTurretAIModel",
  "TGameObjectTurretEffect", "TGameObjectVectorParam", "TGameObjective", "TGameObjectives", "TGameObjsLinksList",
  "TGamePart", "TGamePartsList", "TGamePhysicParams", "TGameRangeEffect", "TGameScene", "TGameSlot",
  "TGameSpaceObjectPattern", "TGameStastisticEnemyCounter", "TGameStatistics", "TGameSubsystem",
  "TGameTargetedObjectLink", "TGameTimeEffect", "TGameTrigger", "TGameUniversalRangeEffect", "THeavyShipAiModel",
  "TMagnitEffect", "TModificatorEffect", "TPlayerSelfShipControl", "TPlayerSettings", "TPlayerShipAttackRegime",
  "TPlayerShipBaseRegime", "TPlayerShipBerserkRegime", "TPlayerShipDefenceRegime", "TPlayerShipForsageRegime",
  "TPlayerShipFreezeRegime", "TPlayerShipHeatRegime", "TPlayerShipLSFreezeRegime", "TPlayerShipStabilizationRegime",
  "TPlayerShipStealthRegime", "TRegeneratorEffect", "TSavedGame", "TSlots", "TSmartLink", "TSmartList",
  "TTaskSetNPCPhType", "TTaskSetPShipPhType", "TTaskSetSpeed", "TTaskaiEvent", "TTaskendShooting",
  "TTaskoneShotToDefAiObj", "TTaskoneStepAttackToDefAiObj", "TTaskoneStepFollowToDefAiObj", "TTaskoneStepToDefAiObj",
  "TTaskrelinkDefaultAiObject", "TTasksendMessage", "TTasksetAiParam", "TTaskstartShooting",
  "TTaskstartShotToDefAiObj", "TTaskstepToGameObj", "TTaskstepToPoint", "TTaskstop", "TTaskteleportToHelper",
  "TTaskuseSequence", "TTaskwait", "TTimingDamage", "TTimingGravDamage",
}

-- The engine_Serv commands, each with the parameters it may take.
local serv = {
  {"SHIP", "SPEED", {"UP", "DOWN", "MIN", "MAX", "NORM", "SET"}, {"", "50", "-5", "1e9"}},
  {"SHIP", "FORCING", {"ON", "OFF"}},
  {"SHIP", "MODE", {"TURN", "ATTACK", "DEFEND", "NORMAL", "HEAT", "FREEZE", "NOHEATNOFREEZE"}},
  {"PHYSICS", "SHIP", {"ROTATELEFT", "ROTATERIGHT", "TURNLEFT", "TURNRIGHT", "STOPROTATE", "STRAFELEFT",
                       "STRAFERIGHT", "STRAFESTOP"}, {"", "1", "-3"}},
  {"PHYSICS", "COCKPITCAMERA", {"ROTATELEFT", "ROTATERIGHT", "ROTATEUP", "ROTATEDOWN", "ROTATERESET"}},
  {"GUNS", "SELECT", {"0", "1", "2", "4", "9"}}, {"GUNS", "SWITCH", {"0", "1", "3"}},
  {"GUNS", "SHOOTON"}, {"GUNS", "SHOOTOFF"}, {"GUNS", "REVOLVE"}, {"GUNS", "PRESET", {"0", "1", "7"}},
  {"ROCKETS", "SELECT", {"0", "1", "5"}}, {"ROCKETS", "SWITCH", {"0", "2"}}, {"ROCKETS", "REVOLVE"},
  {"ROCKETS", "LAUNCH"}, {"USESLOT", "USE"}, {"GUNENGINE", "UPDATE"}, {"GUNENGINE", "RESET"},
  {"TARGET", "NEXTENEMY"}, {"TARGET", "NEXTFRIEND"}, {"TARGET", "NEARENEMY"}, {"TARGET", "ATTACKINGENEMY"},
  {"TARGET", "NEARESTENEMY"}, {"TARGET", "CENTRALENEMY"}, {"TARGET", "CENTRALOBJECT"}, {"TARGET", "OMEGA"},
  {"TARGET", "SETID", {"@id"}}, {"TARGET", "GETID"}, {"TARGET", "MATCHSPEED"}, {"TARGET", "MATCHTIME", {"100"}},
  {"HELPER", "ADD", {"ENEMY", "ENEMYROCKET", "FRIEND", "NEUTRAL", "WAYPOINT", "WAYPOINTONSHIP", "FRIENDMINE"},
   {"@handle"}},
  {"TIMER", "SET", {"5", "0", "-1"}}, {"TIMER", "STOP"}, {"TIMER", "GET"}, {"MISSIONTIMER", "SET", {"3"}},
  {"MISSIONTIMER", "GET"}, {"CURSOR", "SHOW"}, {"CURSOR", "HIDE"}, {"SEQUENCER", "SHOW"}, {"SEQUENCER", "HIDE"},
  {"MOUSE", "SETSENSPARAM", {"1", "0", "-2"}}, {"MOUSE", "SETTIMEPARAM", {"10"}},
  {"DESKTOP", "MODE", {"IMGAME", "IMSHELL", "IMSHELLOVERCINEMA", "IMBLACK", "IMLOADING", "IMCINEMA", "IMCUTSCENE",
                       "IMSPACE", "IMHIDEINTERFACE"}},
  {"DESKTOP", "SETCOLOR", {"0", "3", "99"}, {"FF00FF00", "x"}},
  {"CAMERA", "ROTATE", {"ON", "OFF"}}, {"CAMERA", "MODDINGROTATE", {"ON", "OFF"}},
  {"GAME", "SPEEDUP"}, {"GAME", "SPEEDDOWN"}, {"GAME", "TIMEWARPON"}, {"GAME", "TIMEWARPOFF"},
  {"DEBUG", "DECARMOR"}, {"DEBUG", "DECSHIELD"}, {"DEBUG", "DECDURABILITY"}, {"DIRECTIVE", "ISEXIST"},
  {"INTERFACE", "RESETINDICATORS"},
}

-- Actions of the nodes that have them, with the texts they take ("@id": a
-- name, "@text": any text); and the interface's property keys with values
-- they take, and its node classes.
local actions = {
  {"player", "getNewSaveId"}, {"player", "newProfile", "hostile", "@text"}, {"player", "save", "@save"},
  {"player", "load", "@save"}, {"player", "fastSave"}, {"player", "cockpitOn"}, {"player", "cockpitOff"},
  {"player.objectives", "add", "@id", "@text"}, {"player.objectives", "done", "@id"},
  {"player.objectives", "failed", "@id"}, {"player.objectives", "clear"}, {"player.followers", "addFollower", "@id"},
  {"playerSettings", "updateProfileNames"}, {"playerSettings", "updateSaveNames"}, {"parts", "getCurPartId"},
  {"parts", "getNextPartId"}, {"cameraPlayer", "play"}, {"cameraPlayer", "endTasks"},
  {"gameSystem", "setDustMode", "@text"}, {"gameSystem", "errLogAdd", "@text"},
}
local keys = {
  LEFT = {"0", "14", "-40", "900"}, TOP = {"0", "30", "700"}, WIDTH = {"0", "1", "200", "4000"},
  HEIGHT = {"0", "30", "768"}, VISIBLE = {"0", "1"}, COLOR = {"FFFF0000", "00000000", "80282828"},
  TEXTCOLOR = {"FFFFFFFF"}, FRAMECOLOR = {"FF80FF80"}, TEXT = {"", "hello", "жук"}, FONTSIZE = {"8", "14", "40"},
  TEXTWIDTH = {"0", "50"}, TEXTHEIGHT = {"0", "30"}, TEXTLEFT = {"0", "5"}, TEXTTOP = {"0", "5"},
}
local keyNames = {}
for k in pairs(keys) do keyNames[#keyNames + 1] = k end
table.sort(keyNames)
local uiClasses = {"TMegaButton", "TLabelNode", "TImageNode", "TTitleNode", "TMovingNode", "TGameTimer", "TRadar",
                   "TIndicator", "TMapNode", "TVarLeft", "TVarOpacity", "TEditNode", "TViewportNode"}

-- The tree as New game left it, and what the sequence made: every path, the
-- paths of nodes with children, the events (a name that starts with "on"),
-- the items, the ships' slots, the interface's nodes.
local nodes, parents, events, items, slots, ui = {}, {}, {}, {}, {}, {}
-- The nodes that are no part of their parent, by their names: no name the
-- engine gives a part, no event of an object.
local loose = {}
-- The nodes without children (values, mostly).
local leaves = {}
-- The interface's nodes by their depth below the desktop (from 1).
local uiByDepth = {}
-- Each item's lists that hold nodes of their own (no parts), by the item's
-- id; the items the sequence mounted.
local itemLists, mounted = {}, {}
-- The item the sequence mounts, changes and uses again and again; the use
-- due at the next tick.
local tried, reported, useNext
local made = 0

local function name(path) return string.match(path, "([^.]+)$") end
local function live(path) return path ~= "" and engine_IsVar(path) == 1 end

local function children(path)
  if not live(path) then return {} end
  local f = loadstring("return " .. engine_GetTable(path))
  local ok, t = pcall(f or function() return {} end)
  return ok and type(t) == "table" and t or {}
end

local function snapshot()
  local queue, first = {}, 1
  -- The nodes under "_G": the engine's, and those the sample's scripts add.
  for _, top in ipairs({"ini", "gameSystem", "bal", "parts", "obj", "fractions", "items", "deleted", "created",
                        "created2", "packed", "linked", "scene", "sequences", "mesh", "spaceobj", "cameraPlayer",
                        "ticked", "targetedObjects", "gameDetectors", "playerSettings", "player", "heldItems",
                        "wrecks"}) do
    if live(top) then queue[#queue + 1] = top end
  end
  while first <= #queue and #nodes < 30000 do
    local path = queue[first]
    first = first + 1
    nodes[#nodes + 1] = path
    if string.match(path, "%.on[A-Z][^.]*$") then events[#events + 1] = path
    elseif not hostile.parts[name(path)] then loose[#loose + 1] = path end
    local kids = children(path)
    if #kids > 0 then parents[#parents + 1] = path else leaves[#leaves + 1] = path end
    for _, c in ipairs(kids) do
      if type(c) == "string" and c ~= "" and not string.find(c, ".", 1, true) then
        queue[#queue + 1] = path .. "." .. c
      end
    end
  end
  for _, id in ipairs(children("items")) do
    items[#items + 1] = id
    itemLists[id] = {}
  end
  -- The lists within each item that hold several nodes of their own (no
  -- parts): a walk over one meets the entry a delete leaves.
  for _, p in ipairs(parents) do
    local id = string.match(p, "^items%.([^.]+)%.")
    if id and itemLists[id] then
      local own = 0
      for _, c in ipairs(children(p)) do
        if not hostile.parts[c] then own = own + 1 end
      end
      if own > 1 then table.insert(itemLists[id], p) end
    end
  end
  for _, ship in ipairs(children("obj")) do
    for _, s in ipairs(children("obj." .. ship .. ".slots")) do
      local slot = "obj." .. ship .. ".slots." .. s
      if live(slot .. ".item") and live(slot .. ".itemType") then slots[#slots + 1] = slot end
    end
  end
  -- The interface's nodes, from the tree the desktop writes out (named after the second it is written in).
  local before = engine_Execute("gameSystem", "getCurDateTime")
  engine_Serv("DESKTOP", "PRINTTREE", "ALL")
  for _, at in ipairs({engine_Execute("gameSystem", "getCurDateTime"), before}) do
    local h, m, sec = string.match(at, "(%d+):(%d+):(%d+)")
    local f = h and io.open("DesktopTree_ALL_" .. h .. m .. sec .. ".txt")
    if f then
      for tabs, name in string.gmatch(f:read("*a"), '\n(\t*)addControl%("[^"]*%->([^"(]+)') do
        ui[#ui + 1] = name
        uiByDepth[#tabs + 1] = uiByDepth[#tabs + 1] or {}
        table.insert(uiByDepth[#tabs + 1], name)
      end
      f:close()
      break
    end
  end
  if #ui == 0 then ui = {"Hud", "WeaponPanel"} end
  io.stderr:write("hostile: ", #nodes, " nodes, ", #parents, " with children, ", #events, " events, ", #items,
                  " items, ", #loose, " loose, ", #slots, " slots, ", #ui, " interface nodes\n")
end

-- A live node: any node, or an entry of a node with children. (A path that
-- names nothing ends the game on any call: none is made.)
local function node()
  for _ = 1, 8 do
    local path
    if rand(2) == 1 then
      path = pick(nodes)
    else
      local p = pick(parents)
      local kids = children(p)
      path = #kids > 0 and p .. "." .. tostring(pick(kids)) or p
    end
    if live(path) then return path end
  end
  return "obj"
end

local function handle()
  return engine_GetHex(node())
end

-- Texts of every kind: numbers in and out of range, words, paths, ids,
-- handles, vectors, code, long ones.
local function text()
  local r = rand(14)
  if r == 1 then return pick({"0", "1", "-1", "2", "3.5", "100", "1000"}) end
  if r == 2 then return pick({"1e40", "-1e40", "nan", "inf", "-inf", "2147483648", "-2147483649", "1e-50"}) end
  if r == 3 then return "" end
  if r == 4 then return pick({"abc", "yes", "true", "nil", "x y", "\t", "жук"}) end
  if r == 5 then return pick(nodes) end
  if r == 6 then return name(pick(nodes)) end
  if r == 7 then return handle() end
  if r == 8 then return "$" .. string.format("%08X", rand(2147483646)) end
  if r == 9 then return pick({"1 2 3", "0 0 0", "1,2,3", "1e40 0 0", "nan nan nan", "1 2"}) end
  if r == 10 then return pick({"engine_DelVar('obj')", "error('x')", "))", "return 1"}) end
  if r == 11 then return string.rep(pick({"x", "9", "."}), pick({100, 5000})) end
  if r == 12 then return pick(items) or "" end
  if r == 13 then return pick({"gun_hit", "container", "sample_launcher", "player", "pirate", "ship_a"}) end
  return tostring(rand(2000) - 1000)
end

local function serve()
  local c = pick(serv)
  local args = {q(c[1]), q(c[2])}
  for i = 3, #c do
    local v = pick(c[i])
    if v == "@id" then v = name(node())
    elseif v == "@handle" then v = handle() end
    args[#args + 1] = q(v)
  end
  return "engine_Serv(" .. table.concat(args, ", ") .. ")"
end

local function act()
  local a = pick(actions)
  if not live(a[1]) then return "" end
  local args = {q(a[1]), q(a[2])}
  for i = 3, #a do
    local v = a[i]
    if v == "@id" then v = name(node())
    elseif v == "@save" then v = pick({"save_0", "save_1", "save_2"})
    elseif v == "@text" then v = text() end
    args[#args + 1] = q(v)
  end
  return "engine_Execute(" .. table.concat(args, ", ") .. ")"
end

-- The value of the node, "" when it is not there.
local function value(path) return live(path) and engine_GetVar(path) or "" end

-- Whether the slot takes the item: of its class and weapon type, a gun
-- model of the slot's kind (as the engine checks a mount).
local function takes(slot, item)
  if value(slot .. ".itemType") ~= value(item .. ".class") then return false end
  if value(slot .. ".weaponType") ~= value(item .. ".weaponType") then return false end
  local mesh = value(slot .. ".mesh")
  if mesh == "" then mesh = value(item .. ".mesh") end
  local model = type(gunmodel) == "table" and gunmodel[mesh]
  local kind = value(slot .. ".class")
  if kind ~= "doubleGun" and kind ~= (type(model) == "table" and model.type or "") then return false end
  -- The weapon panel shows the player's guns and rockets (bullet types 2 and 1) only.
  local ship = value("player.ship")
  local bullet = value(item .. ".bulletType")
  return ship == "" or string.sub(slot, 1, #ship + 5) ~= "obj." .. ship .. "." or bullet == "1" or bullet == "2"
end

-- An item mounted in a slot that takes it (unless sure, now and then the
-- slot emptied instead), and used.
local function mount(id, use, sure)
  if not id or not live("items." .. id .. ".class") then return "" end
  local fits = {}
  for _, slot in ipairs(slots) do
    if takes(slot, "items." .. id) then fits[#fits + 1] = slot end
  end
  local slot = pick(fits)
  if not slot or not live(slot .. ".item") then return "" end
  if not sure and rand(8) == 1 then return "engine_SetVar(" .. q(slot .. ".item") .. ", '')" end
  local s = "engine_SetVar(" .. q(slot .. ".item") .. ", " .. q(id) .. ")"
  mounted[id] = true
  local event = "items." .. id .. ".events." .. pick({"onStartUse", "onStartUse", "onEndUse"})
  if use and live(event) then s = s .. " engine_Execute(" .. q(event) .. ")" end
  return s
end

-- The sequence's item (one with a list of several entries) mounted and used;
-- once it is, an entry of such a list deleted, and the item used again at
-- the next tick, once the delete is done.
local function change()
  if not tried then
    local listed = {}
    for _, i in ipairs(items) do
      if #(itemLists[i] or {}) > 0 then listed[#listed + 1] = i end
    end
    tried = pick(listed) or pick(items)
  end
  local id = tried
  if not reported then
    reported = true
    io.stderr:write("hostile: the sequence's item ", tostring(id), ", its lists ",
                    table.concat(itemLists[id] or {}, " "), "\n")
  end
  local list = pick(itemLists[id] or {})
  if not mounted[id] or not list or not live(list) then return mount(id, true, true) end
  local entry = pick(children(list))
  if type(entry) ~= "string" then return mount(id, true, true) end
  local event = "items." .. id .. ".events.onStartUse"
  if live(event) then useNext = "engine_Execute(" .. q(event) .. ")" end
  return "engine_DelVar(" .. q(list .. "." .. entry) .. ")"
end

-- The families of calls. Each sequence draws its own weights for them (and
-- leaves some out), so that one sequence is mostly deletes, another mostly
-- the interface, another mostly items used after a change.
local families = {
  -- A node deleted; a part of its parent is kept (its delete ends the game):
  -- now and then asked all the same.
  function()
    local path = rand(50) == 1 and node() or pick(loose)
    return "engine_DelVar(" .. q(live(path) and path or node()) .. ")"
  end,
  -- A node made, of any class, now and then from a template.
  function()
    made = made + 1
    local new = rand(3) == 1 and name(pick(nodes)) or ("h" .. made)
    local fn = rand(3) == 1 and "engine_AddCashedVar" or "engine_AddVar"
    local parent = rand(10) == 1 and node() or pick(parents)
    local class = pick(classes)
    for _ = 1, 8 do
      if not hostile.classes[class] or rand(10) == 1 then break end
      class = pick(classes)
    end
    local s = fn .. "(" .. q(parent) .. ", " .. q(new) .. ", " .. q(class)
    if rand(4) == 1 then s = s .. ", " .. q(node()) end
    nodes[#nodes + 1] = parent .. "." .. new
    loose[#loose + 1] = parent .. "." .. new
    parents[#parents + 1] = parent .. "." .. new
    return s .. ")"
  end,
  -- A node set from a text of any kind: mostly a value (a node without children).
  function()
    local path = node()
    for _ = 1, 8 do
      if rand(10) > 1 then path = pick(leaves) or path end
      if live(path) and not hostile.fixed[name(path)] or rand(10) == 1 then break end
      path = node()
    end
    return "engine_SetVar(" .. q(path) .. ", " .. q(text()) .. ")"
  end,
  -- An item mounted, and now and then used.
  function() return mount(pick(items), rand(2) == 1) end,
  change,
  -- An event fired, or an action of a node that has it.
  function()
    local event = pick(events)
    if rand(3) == 1 or not live(event) then return act() end
    return "engine_Execute(" .. q(event) .. ")"
  end,
  serve,
  -- A node of the interface deleted: its depth taken first, so that a node
  -- high in the tree is deleted as often as one deep down.
  function()
    local depth = #uiByDepth > 0 and uiByDepth[rand(#uiByDepth)]
    return "run('delete', " .. q(depth and pick(depth) or pick(ui)) .. ")"
  end,
  -- A node of the interface made, or one's property set.
  function()
    if rand(2) == 1 then
      local key = pick(keyNames)
      return "run('update', " .. q(pick(ui)) .. ", " .. q(key) .. ", " .. q(pick(keys[key])) .. ")"
    end
    made = made + 1
    local parent, pattern = pick(ui), rand(3) == 1 and pick(ui) or ""
    ui[#ui + 1] = "h" .. made
    return "run('insert', " .. q("h" .. made) .. ", " .. q(parent) .. ", " .. q(pattern) .. ", " ..
           q(pick(uiClasses)) .. ")"
  end,
  -- Values, children and handles read.
  function()
    if rand(2) == 1 then
      local value = pick(leaves)
      return "hostile.got = engine_GetVar(" .. q(live(value) and value or node()) .. ") .. engine_GetTable(" ..
             q(node()) .. ")"
    end
    return "hostile.got = engine_GetPath(" .. q(handle()) .. ") .. engine_GetId(" .. q(handle()) .. ")"
  end,
}
local weights, total = {}, 0

-- One call of the sequence, as a Lua statement.
local function call()
  if total == 0 then
    for i = 1, #families do
      weights[i] = rand(3) == 1 and 0 or rand(10) * rand(10)
      -- The sequence's item is changed and used in every sequence.
      if families[i] == change then weights[i] = weights[i] + 20 end
      total = total + weights[i]
    end
    if total == 0 then weights[1], total = 1, 1 end
  end
  local r = rand(total)
  for i, w in ipairs(weights) do
    if r <= w then return families[i]() end
    r = r - w
  end
  return ""
end

local function perform(statement)
  if record then
    record:write(statement, "\n")
    record:flush()
  end
  local f, err = loadstring(statement)
  if not f then error(err) end
  local ok, e = pcall(f)
  if not ok then io.stderr:write("hostile: ", tostring(e), "\n") end
end

-- The replayed statements, a tick's at a time.
local replay
if hostile.replay then
  replay = {{}}
  for line in io.lines(hostile.replay) do
    if line == "-- tick" then replay[#replay + 1] = {}
    elseif line ~= "" and string.sub(line, 1, 2) ~= "--" then table.insert(replay[#replay], line) end
  end
end

-- The opening fly-by is left out: the menu's New game starts the game at once.
function intro.play() intro.started, intro.done = true, true end

-- The sequence's end: the game asked to quit (the record says so).
local function quit()
  quitAt = ticks
  if record then
    record:write("-- quit\n")
    record:flush()
  end
  engine_Serv("GAME", "QUIT")
end

local function tick()
  ticks = ticks + 1
  if ticks == 3 then pcall(run, "NewGameButton::ONMOUSECLICK") end
  if quitAt then
    -- The game ends at the next pass of its loop; asked again now and then.
    if (ticks - quitAt) % 50 == 0 then engine_Serv("GAME", "QUIT") end
    return
  end
  if not startedAt then
    -- The sequence starts once the pilot has taken the player's ship (or after 600 ticks without).
    if ticks > 3 and game.started and intro.done and (player.ship or ticks > 600) then startedAt = ticks end
    return
  end
  if ticks < startedAt + 5 then return end
  if ticks == startedAt + 5 then
    snapshot()
    if record then record:write("-- the sequence of seed ", tostring(hostile.seed), "\n") end
  end
  if replay then
    local batch = table.remove(replay, 1)
    if not batch then return quit() end
    for _, s in ipairs(batch) do perform(s) end
  else
    if done >= hostile.calls then return quit() end
    if useNext then
      perform(useNext)
      useNext = nil
    end
    for _ = 1, rand(4) - 1 do
      done = done + 1
      local s = call()
      -- A call known to end the game is made again only now and then.
      for _ = 1, 4 do
        if not hostile.endings[s] or rand(10) == 1 then break end
        s = call()
      end
      if s ~= "" then perform(s) end
    end
  end
  if record then
    record:write("-- tick\n")
    record:flush()
  end
end

function obj_Tick(ms)
  local ok, e = pcall(sampleTick, ms)
  if not ok then io.stderr:write("hostile: the sample's tick: ", tostring(e), "\n") end
  tick()
end
