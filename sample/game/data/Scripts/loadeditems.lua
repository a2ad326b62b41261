-- The items of a loaded game: the player ship's file read as a step of the
-- load, the loaded items checked against the ship's slots before the engine
-- takes the save, and mounted in them once the scene is back. Loaded by
-- main.lua after files.lua (whose loadData it extends).

-- A loaded game reads the player ship's file before its items, which come
-- back unmounted: once they are all there, each slot of the ship takes the
-- item it held when the game was saved, when the slot takes items of its
-- class and weapon type. The file is read here, as a step of the load: a
-- file that is no data raises its error now and the engine refuses the whole
-- save, before anything of it is used.
function loadPlayershipToLua(file)
  log("player ship file: " .. file)
  pilot.shipFile = file
  pilot.shipData = readData(file)
end
function loadSavedScene(subsystem)
  log("saved scene: " .. subsystem)
  local saved = pilot.shipData
  pilot.shipFile, pilot.shipData = nil, nil
  if saved and player.ship then mountSavedItems("obj." .. player.ship, saved) end
end
-- The gun model's type of a mesh ("" when it has none).
local function gunModelType(mesh)
  local model = type(gunmodel) == "table" and gunmodel[mesh]
  return type(model) == "table" and model.type ~= nil and tostring(model.type) or ""
end
-- The types of gun model the engine builds a mounted item of.
local mountedModels = { gun = true, ray = true, doubleGun = true, turret = true, wing = true }
-- Whether the slot takes the item (both node paths) as the engine mounts it:
-- an item with a mesh of a gun model it builds, of the slot's class and
-- weapon type, whose gun model (by the slot's mesh, else its own) is of the
-- slot's kind. The engine ends the game on an item mounted where it does
-- not fit.
function itemFitsSlot(slot, item)
  local function value(path) return engine_IsVar(path) == 1 and engine_GetVar(path) or nil end
  local mesh = value(item .. ".mesh")
  if not mesh or mesh == "" or not mountedModels[gunModelType(mesh)] then return false end
  if value(slot .. ".itemType") ~= value(item .. ".class") or value(slot .. ".weaponType") ~= value(item .. ".weaponType") then
    return false
  end
  local kind, slotMesh = value(slot .. ".class"), value(slot .. ".mesh")
  if slotMesh and slotMesh ~= "" then mesh = slotMesh end
  return kind == "doubleGun" or kind == gunModelType(mesh)
end
function mountSavedItems(ship, saved)
  if type(saved) ~= "table" or type(saved.slots) ~= "table" or engine_IsVar(ship) ~= 1 then return end
  for slot, held in pairs(saved.slots) do
    local at = ship .. ".slots." .. tostring(slot)
    local link = at .. ".item"
    local item = type(held) == "table" and plainName(held.item) and "items." .. held.item
    if plainName(slot) and item and engine_IsVar(link) == 1 and engine_IsVar(item) == 1 and engine_GetVar(link) == "" and
        itemFitsSlot(at, item) then
      engine_SetVar(link, held.item)
      log("mounted " .. held.item .. " in " .. slot)
    end
  end
end
-- The items of a loaded game, read into the engine's list "tmpItems", are
-- checked before the engine takes the save: the sample reads every entry of
-- "items" as an item, so each must be a whole item under a plain name (an
-- item of the game's classes, its values values and its charge a gauge, as
-- the loaded tree holds them),
-- and each the saved ship's slots name must be one its slot takes. A file
-- that holds another fails its load, and the save is refused.
local itemParts = { mesh = "value", class = "value", weaponType = "value", bulletType = "value", status = "value",
                    charge = "gauge" }
local itemClasses = { TGameItem = true, TGameItemCockpit = true }
local function holds(kind, part)
  if kind == "gauge" then return type(part) == "table" end
  return type(part) == "string" or type(part) == "number"
end
function checkLoadedItems(path, file)
  loaded_items = nil
  engine_UpdateToScript(path, "loaded_items")
  local entries = loaded_items or {}
  loaded_items = nil
  for name, entry in pairs(entries) do
    if name ~= "engineType" then
      local whole = plainName(name) and type(entry) == "table" and itemClasses[entry.engineType] == true
      for part, kind in pairs(itemParts) do whole = whole and holds(kind, entry[part]) end
      if not whole then error(file .. ": holds " .. tostring(name) .. ", which is no whole item", 0) end
    end
  end
  local saved = pilot.shipData
  local ship = player.ship and "obj." .. player.ship
  if type(saved) ~= "table" or type(saved.slots) ~= "table" or not ship or engine_IsVar(ship) ~= 1 then return end
  for slot, held in pairs(saved.slots) do
    local at = ship .. ".slots." .. tostring(slot)
    local item = type(held) == "table" and plainName(held.item) and held.item
    if plainName(slot) and item and entries[item] and engine_IsVar(at .. ".item") == 1 and
        not itemFitsSlot(at, path .. "." .. item) then
      error(file .. ": holds " .. item .. ", which the slot " .. slot .. " of the player's ship does not take", 0)
    end
  end
end
local readItems = loadData
function loadData(path, file)
  readItems(path, file)
  if path == "tmpItems" then checkLoadedItems(path, file) end
end
