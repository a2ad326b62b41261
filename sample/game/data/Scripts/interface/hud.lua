-- The heads-up layer of the game mode. The desktop binds these controls by
-- name once the scripts ran; controls whose own classes are not in the
-- engine yet are plain buttons with the names the desktop looks for.
iHud = iHud or {}

local placeholders = { "CommandPanel", "spaceAH", "Map", "IndicatorArray", "FOVVariator", "Radar",
                       "CountdownTimer", "GameTimer" }

function iHud.Build()
  run("insert", "Hud", "desktop", "", "TMegaButton")
  run("update", "Hud", "LEFT", "0", "TOP", "0", "WIDTH", "1024", "HEIGHT", "768")
  for _, name in ipairs(placeholders) do
    run("insert", name, "Hud", "", "TMegaButton")
    run("update", name, "WIDTH", "0", "HEIGHT", "0")
  end
  -- Esc in the game goes back to the menu.
  run("insert", "MenuKey", "Hud", "", "TMegaButton")
  run("update", "MenuKey", "WIDTH", "0", "HEIGHT", "0", "HOTKEY", "ESC", "ONKEYDOWN", "iMenu.Back()")
  -- The cursor layer is drawn above the text.
  run("insert", "CursorLayer", "desktop", "", "TMegaButton")
  run("update", "CursorLayer", "WIDTH", "0", "HEIGHT", "0")
  iHud.BuildWeaponPanel()
  iHud.BuildHotKeys()
end

-- Interface sounds the engine asks for by event name.
i_sound = i_sound or {
  event_weapon_select = "data/sounds/interface/click.ogg",
  event_missile_select = "data/sounds/interface/click.ogg",
  event_packet_use = "data/sounds/interface/beep.ogg",
}
function play_ex(name)
  if name then engine_PlaySound(name, "interface") end
end

-- The weapon panel: five gun rows on the right, five rocket rows on the
-- left, the usable items above them, and the two colour templates of a
-- ready weapon and of a weapon that is off. The engine shows the rows the
-- player's ship fills, bottom-aligned.
local function weaponRow(name, bar, left, top)
  run("insert", name, "WeaponPanel", "", "TMegaButton")
  run("update", name, "LEFT", tostring(left), "TOP", tostring(top), "WIDTH", "200", "HEIGHT", "30",
      "TEXTLEFT", "8", "TEXTTOP", "0", "TEXTWIDTH", "190", "TEXTHEIGHT", "30", "FONTSIZE", "14",
      "TEXTVERTALIGN", "CENTER", "VISIBLE", "0")
  run("insert", bar, name, "", "TMegaButton")
  run("update", bar, "LEFT", "0", "TOP", "27", "WIDTH", "0", "HEIGHT", "3", "COLOR", "FFFFC040",
      "IMAGELEFT", "200")
end

function iHud.BuildWeaponPanel()
  run("insert", "WeaponPanel", "Hud", "", "TMegaButton")
  run("update", "WeaponPanel", "LEFT", "0", "TOP", "0", "WIDTH", "1024", "HEIGHT", "768")
  for n = 0, 4 do
    weaponRow("Gun_" .. n, "Gun_Bar_" .. n, 810, 560 + n * 34)
    weaponRow("Rocket_" .. n, "Rocket_Bar_" .. n, 14, 560 + n * 34)
  end
  run("insert", "dataWeaponOn", "WeaponPanel", "", "TMegaButton")
  run("update", "dataWeaponOn", "WIDTH", "0", "HEIGHT", "0", "VISIBLE", "0",
      "COLOR", "C0285028", "FRAMECOLOR", "FF80FF80", "TEXTCOLOR", "FFFFFFFF")
  run("insert", "dataWeaponOff", "WeaponPanel", "", "TMegaButton")
  run("update", "dataWeaponOff", "WIDTH", "0", "HEIGHT", "0", "VISIBLE", "0",
      "COLOR", "80282828", "FRAMECOLOR", "FF606060", "TEXTCOLOR", "FF909090")
  run("insert", "Items_Panel_Left", "WeaponPanel", "", "TMegaButton")
  run("update", "Items_Panel_Left", "LEFT", "14", "TOP", "480", "WIDTH", "200", "HEIGHT", "70")
  for i = 1, 4 do
    local name = "LItems_" .. i
    run("insert", name, "Items_Panel_Left", "", "TMegaButton")
    run("update", name, "LEFT", "0", "TOP", "0", "WIDTH", "200", "HEIGHT", "30", "VISIBLE", "0",
        "COLOR", "A0203048", "FRAMECOLOR", "FF80A0C0")
    run("insert", name .. "_count", name, "", "TLabelNode")
    run("update", name .. "_count", "LEFT", "150", "TOP", "0", "WIDTH", "50", "HEIGHT", "30",
        "TEXTWIDTH", "50", "TEXTHEIGHT", "30", "TEXTCOLOR", "FFFFFFFF", "FONTSIZE", "14")
  end
end

-- Hot keys of the game: SPACE fires while held, 1-5 select a gun row, R
-- launches the selected rocket, W and S step the speed up and down. The
-- weapon services do nothing outside the game mode.
local function hotKey(name, key, down, up)
  run("insert", name, "Hud", "", "TMegaButton")
  run("update", name, "WIDTH", "0", "HEIGHT", "0", "HOTKEY", key, "ONKEYDOWN", down, "ONKEYUP", up or "")
end

function iHud.BuildHotKeys()
  hotKey("KeyFire", "SPACE", 'engine_Serv("GUNS", "SHOOTON")', 'engine_Serv("GUNS", "SHOOTOFF")')
  for n = 1, 5 do
    hotKey("KeyGun" .. n, tostring(n), 'engine_Serv("GUNS", "SELECT", "' .. (n - 1) .. '")')
  end
  hotKey("KeyRocket", "R", 'engine_Serv("ROCKETS", "LAUNCH")')
  hotKey("KeySpeedUp", "W", 'engine_Serv("SHIP", "SPEED", "UP")')
  hotKey("KeySpeedDown", "S", 'engine_Serv("SHIP", "SPEED", "DOWN")')
end
