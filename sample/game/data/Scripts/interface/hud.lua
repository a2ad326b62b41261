-- The heads-up layer of the game mode. The desktop binds these controls by
-- name once the scripts ran; controls whose own classes are not in the
-- engine yet are plain buttons with the names the desktop looks for.
iHud = iHud or {}

local placeholders = { "CommandPanel", "spaceAH", "IndicatorArray", "FOVVariator",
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
  iHud.BuildWeaponPanel()
  iHud.BuildStatus()
  iHud.BuildHotKeys()
  iHud.BuildRadar()
  iHud.BuildLists()
  iHud.BuildCursor()
end

-- The cursor layer, drawn above the text: the arrow of the menus (index 0)
-- and the centre cross of the game (index 1; its picture is centred on the
-- point the cursor stands at). The sequencer's seven markers are shown and
-- hidden together by the scripts.
function iHud.BuildCursor()
  run("insert", "CursorLayer", "desktop", "", "TMegaButton")
  run("update", "CursorLayer", "WIDTH", "0", "HEIGHT", "0")
  run("insert", "arrow", "CursorLayer", "", "TImageNode")
  run("update", "arrow", "WIDTH", "32", "HEIGHT", "32", "IMAGE", "interface/cursor_arrow.tga",
      "IMAGEWIDTH", "32", "IMAGEHEIGHT", "32", "IMAGECOLOR", "FFFFFFFF")
  run("insert", "cross", "CursorLayer", "", "TImageNode")
  run("update", "cross", "WIDTH", "32", "HEIGHT", "32", "IMAGE", "interface/cursor_cross.tga",
      "IMAGELEFT", "-16", "IMAGETOP", "-16", "IMAGEWIDTH", "32", "IMAGEHEIGHT", "32", "IMAGECOLOR", "FFFFFFFF",
      "VISIBLE", "0")
  run("insert", "SequencerLayer", "desktop", "", "TMegaButton")
  run("update", "SequencerLayer", "WIDTH", "0", "HEIGHT", "0", "VISIBLE", "0", "TICKED", "0")
  for n = 1, 7 do
    run("insert", "Sequencer_" .. n, "SequencerLayer", "", "TMegaButton")
    run("update", "Sequencer_" .. n, "LEFT", tostring(416 + n * 24), "TOP", "420", "WIDTH", "12", "HEIGHT", "12",
        "COLOR", "C0FFC040")
  end
  engine_Serv("CURSOR", "INIT")
  engine_Serv("CURSOR", "SHOW")
end

-- The cursor tells every move; the scripts keep the point.
iCursor = iCursor or { x = 511, y = 383 }
function iCursor.SetPos(x, y)
  iCursor.x, iCursor.y = x, y
end

-- The status display: the speed scale on the left with the set-speed and
-- engine-limit markers and its numbers, the heat bar beside it, the
-- temperature bar at the bottom, the shield, armour and hull panel at the
-- top right and the target panel at the top left. The engine binds them
-- by name and fills them every frame of the game.
local function node(name, parent, class, ...)
  run("insert", name, parent, "", class)
  run("update", name, ...)
end
local function label(name, parent, left, top, width, colour, text)
  node(name, parent, "TLabelNode", "LEFT", tostring(left), "TOP", tostring(top), "WIDTH", tostring(width),
       "HEIGHT", "16", "TEXTLEFT", "0", "TEXTTOP", "0", "TEXTWIDTH", tostring(width), "TEXTHEIGHT", "16",
       "FONTSIZE", "12", "TEXTCOLOR", colour, "TEXT", text or "")
end
local function scale(name, class, left, top, width, height, colour)
  node(name, "Status", class, "LEFT", tostring(left), "TOP", tostring(top), "WIDTH", tostring(width),
       "HEIGHT", tostring(height), "IMAGE", "interface/hud_bar.tga", "IMAGEWIDTH", tostring(width),
       "IMAGEHEIGHT", tostring(height), "IMAGECOLOR", colour)
end

function iHud.BuildStatus()
  node("Status", "Hud", "TMegaButton", "LEFT", "0", "TOP", "0", "WIDTH", "1024", "HEIGHT", "768")
  -- The speed scale (its height and top place the labels of both scales).
  node("panel_Speed", "Status", "TMegaButton", "LEFT", "26", "TOP", "246", "WIDTH", "28", "HEIGHT", "208",
       "COLOR", "60203048", "FRAMECOLOR", "FF6080A0")
  scale("bar_Speed", "TImageNode", 30, 250, 20, 200, "FF40E060")
  scale("point_Speed", "TImageNode", 24, 250, 32, 200, "FFFFFFFF")
  scale("point_MaxSpeed", "TImageNode", 24, 250, 32, 200, "FFFF6040")
  label("MaxSpeed", "Status", 72, 250, 40, "FFC0FFC0")
  label("MinSpeed", "Status", 72, 450, 40, "FFC0FFC0")
  label("P_SpeedValue", "Status", 72, 450, 40, "FFFFFFFF")
  label("cur_MaxSpeed", "Status", 72, 250, 40, "FFFFA080")
  node("MachSpeedIcon", "Status", "TMegaButton", "LEFT", "20", "TOP", "460", "WIDTH", "60", "HEIGHT", "16",
       "TEXTLEFT", "0", "TEXTTOP", "0", "TEXTWIDTH", "60", "TEXTHEIGHT", "16", "FONTSIZE", "11",
       "TEXTCOLOR", "FF80FFFF", "TEXT", "MATCH", "VISIBLE", "0")
  node("ForsageTransporant", "Status", "TMegaButton", "LEFT", "0", "TOP", "0", "WIDTH", "1024", "HEIGHT", "768",
       "COLOR", "18FF8020", "VISIBLE", "0")
  -- The heat (energy) bar and its colours.
  node("panel_Energy", "Status", "TImageNode", "WIDTH", "0", "HEIGHT", "0", "IMAGECOLOR", "FF40A0FF",
       "VISIBLE", "0")
  scale("bar_Energy", "TMegaButton", 150, 250, 12, 200, "FF40A0FF")
  label("MaxEnergy", "Status", 95, 250, 40, "FF80C0FF")
  label("MinEnergy", "Status", 95, 450, 40, "FF80C0FF", "0")
  label("P_PowerValue", "Status", 95, 350, 40, "FFFFFFFF")
  node("Overheat", "Status", "TMegaButton", "LEFT", "120", "TOP", "460", "WIDTH", "80", "HEIGHT", "16",
       "TEXTLEFT", "0", "TEXTTOP", "0", "TEXTWIDTH", "80", "TEXTHEIGHT", "16", "FONTSIZE", "11",
       "TEXTCOLOR", "FFFF4020", "TOGGLEONTEXTCOLOR", "FFFF4020", "TEXT", "OVERHEAT", "VISIBLE", "0")
  -- The temperature bar: cold to the left, warm to the right of its middle.
  node("bar_Temperature", "Status", "TImageNode", "LEFT", "412", "TOP", "736", "WIDTH", "200", "HEIGHT", "12",
       "COLOR", "80303030", "FRAMECOLOR", "FFA0A0A0", "IMAGE", "interface/hud_bar.tga", "IMAGEWIDTH", "200",
       "IMAGEHEIGHT", "12", "IMAGECOLOR", "FF808080")
  -- Shield, armour and hull.
  node("ParametersPanel", "Status", "TMegaButton", "LEFT", "824", "TOP", "16", "WIDTH", "184", "HEIGHT", "96")
  node("p_back_icon", "ParametersPanel", "TMegaButton", "LEFT", "0", "TOP", "0", "WIDTH", "184", "HEIGHT", "96",
       "COLOR", "80203048", "FRAMECOLOR", "FF6080A0", "IMAGE", "interface/hud_bar.tga", "IMAGEWIDTH", "184",
       "IMAGEHEIGHT", "96", "IMAGECOLOR", "30406080")
  local rows = { { "sp", "FF40C0FF" }, { "ap", "FFFFD040" }, { "dp", "FFFF6040" } }
  for i, row in ipairs(rows) do
    local top = 8 + (i - 1) * 28
    node(row[1] .. "_icon", "ParametersPanel", "TMegaButton", "LEFT", "8", "TOP", tostring(top), "WIDTH", "20",
         "HEIGHT", "20", "IMAGE", "interface/hud_bar.tga", "IMAGEWIDTH", "20", "IMAGEHEIGHT", "20",
         "IMAGECOLOR", row[2])
    label(row[1] .. "_label", "ParametersPanel", 136, top + 2, 44, "FFFFFFFF")
    node(row[1] .. "_bar", "ParametersPanel", "TMegaButton", "LEFT", "34", "TOP", tostring(top + 6), "WIDTH", "96",
         "HEIGHT", "8", "COLOR", "60FFFFFF")
  end
  label("itCriticalDamageValue", "Status", 964, 114, 44, "FFFFFFFF")
  -- The selected ship.
  node("TargetPanel", "Status", "TMegaButton", "LEFT", "16", "TOP", "16", "WIDTH", "200", "HEIGHT", "150")
  node("TargetViewport", "TargetPanel", "TMegaButton", "LEFT", "0", "TOP", "0", "WIDTH", "200", "HEIGHT", "80",
       "VISIBLE", "0")
  node("EnemyShipInfo", "TargetPanel", "TMegaButton", "LEFT", "0", "TOP", "0", "WIDTH", "200", "HEIGHT", "150",
       "COLOR", "60402020", "FRAMECOLOR", "FFC06040", "VISIBLE", "0")
  node("TargetAnimationPanel", "TargetPanel", "TMegaButton", "LEFT", "0", "TOP", "0", "WIDTH", "200", "HEIGHT", "150",
       "COLOR", "40203048", "FRAMECOLOR", "FF405060", "TEXTLEFT", "0", "TEXTTOP", "0", "TEXTWIDTH", "200",
       "TEXTHEIGHT", "150", "FONTSIZE", "12", "TEXTCOLOR", "FF6080A0", "TEXTALIGN", "CENTER",
       "TEXTVERTALIGN", "CENTER", "TEXT", "NO TARGET")
  label("ShipName", "TargetPanel", 8, 84, 184, "FFFFFFFF")
  label("SpeedValue", "TargetPanel", 8, 102, 90, "FFC0C0C0")
  label("RangeValue", "TargetPanel", 100, 102, 92, "FFC0C0C0")
  node("KillMessage", "TargetPanel", "TMegaButton", "LEFT", "0", "TOP", "30", "WIDTH", "200", "HEIGHT", "20",
       "TEXTLEFT", "0", "TEXTTOP", "0", "TEXTWIDTH", "200", "TEXTHEIGHT", "20", "FONTSIZE", "14",
       "TEXTCOLOR", "FFFF4040", "TEXTALIGN", "CENTER", "TEXT", "DESTROYED", "VISIBLE", "0")
  for i, bar in ipairs({ "TargetDurabilityBar", "TargetArmorBar", "TargetShieldBar" }) do
    node(bar, "TargetPanel", "TMegaButton", "LEFT", "8", "TOP", tostring(120 + (i - 1) * 8), "WIDTH", "184",
         "HEIGHT", "4", "COLOR", "60FFFFFF")
  end
  -- The lead marker of the selected ship and the rocket lock pointer.
  node("Deflection", "Status", "TMegaButton", "WIDTH", "16", "HEIGHT", "16", "FRAMECOLOR", "FFFF8040",
       "VISIBLE", "0")
  node("RocketLockAnimPointer", "Status", "TMegaButton", "WIDTH", "0", "HEIGHT", "0")
end

-- Interface sounds the engine asks for by event name.
i_sound = i_sound or {
  event_weapon_select = "data/sounds/interface/click.ogg",
  event_missile_select = "data/sounds/interface/click.ogg",
  event_packet_use = "data/sounds/interface/beep.ogg",
  event_collision = "data/sounds/interface/beep.ogg",
  event_incoming_missile = "data/sounds/interface/beep.ogg",
  event_mine_field = "data/sounds/interface/beep.ogg",
  event_on_aim = "data/sounds/interface/click.ogg",
  event_critical_damage = "data/sounds/interface/beep.ogg",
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

-- The radar at the bottom middle, its markers made from the patterns
-- "RadarLabel_" + kind (in front: the full colour and size; behind: faint and
-- small; the selected object: a ring), and the tactical map at the top right
-- with its picture "TacticMap" and the marker pattern "MapLabel_object".
-- The patterns wait, hidden and still, under "HudPatterns"; a marker shows
-- once it has placed itself.
function iHud.BuildRadar()
  node("HudPatterns", "Hud", "TMegaButton", "WIDTH", "0", "HEIGHT", "0", "VISIBLE", "0", "TICKED", "0")
  node("Radar", "Hud", "TRadar", "LEFT", "452", "TOP", "606", "WIDTH", "120", "HEIGHT", "120",
       "IMAGE", "interface/radar.tga", "IMAGEWIDTH", "120", "IMAGEHEIGHT", "120", "IMAGECOLOR", "C040C0FF")
  local kinds = { enemy = { "FFFF4040", "90FF4040" }, friend = { "FF40FF60", "9040FF60" },
                  Waypoint = { "FFFFE040", "90FFE040" }, ShipWaypoint = { "FF40C0FF", "9040C0FF" } }
  for kind, colours in pairs(kinds) do
    node("RadarLabel_" .. kind, "HudPatterns", "TRadarNode", "WIDTH", "0", "HEIGHT", "0",
         "IMAGE", "interface/radar_marker.tga", "SELECTEDIMAGE", "interface/radar_selected.tga",
         "IMAGECOLOR", colours[1], "BACKCOLOR", colours[2], "IMAGESIZE", "11", "BACKIMAGESIZE", "7",
         "VISIBLE", "0")
  end
  node("Map", "Hud", "TMap", "LEFT", "824", "TOP", "136", "WIDTH", "184", "HEIGHT", "140",
       "COLOR", "40203048", "FRAMECOLOR", "FF6080A0")
  node("TacticMap", "Map", "TImageNode", "WIDTH", "184", "HEIGHT", "140", "IMAGEWIDTH", "184",
       "IMAGEHEIGHT", "140", "IMAGECOLOR", "80FFFFFF")
  node("MapLabel_object", "HudPatterns", "TMapNode", "WIDTH", "6", "HEIGHT", "6", "COLOR", "FFFFE040",
       "IMAGELEFT", "-2", "IMAGETOP", "-2", "IMAGEWIDTH", "10", "IMAGEHEIGHT", "10", "IMAGECOLOR", "FFFF6040")
end

-- The heads-up lists. Enemies stand on the foot mark above the gun rows and
-- friends on the enemies, both growing upward; targets run down the left
-- under the target panel and objectives across the top. Each row is made
-- from its pattern: a flash panel, the object's name and its bar.
local function listRow(pattern, kind, bar)
  node(pattern, "HudPatterns", "TMegaButton", "WIDTH", "184", "HEIGHT", "22", "IMAGEWIDTH", "184",
       "IMAGECOLOR", "A060A0C0")
  node(kind .. "FlashPanel", pattern, "TMegaButton", "LEFT", "2", "TOP", "2", "WIDTH", "6", "HEIGHT", "18",
       "COLOR", "FFFFFFFF", "FLASHVISIBLE", "1", "FLASHTIME", "3000", "FLASHFREQUENCY", "250")
  node(kind .. "TextPanel", pattern, "TLabelNode", "LEFT", "12", "TOP", "1", "WIDTH", "120", "HEIGHT", "16",
       "TEXTLEFT", "0", "TEXTTOP", "0", "TEXTWIDTH", "120", "TEXTHEIGHT", "16", "FONTSIZE", "12",
       "TEXTCOLOR", "FFFFFFFF")
  node(kind .. bar, pattern, "TMegaButton", "LEFT", "12", "TOP", "17", "WIDTH", "120", "HEIGHT", "3",
       "COLOR", "C0FFFFFF")
end
local function list(name, class, pattern, prefix, ...)
  node(name, "Hud", class, "WIDTH", "184", "HEIGHT", "0", "VISIBLE", "0", "CHILDPATTERN", pattern,
       "PREFIX", prefix, "BODYIMAGE", "interface/list_body.tga", "FOOTIMAGE", "interface/list_foot.tga",
       "FOOTIMAGEHEIGHT", "26", ...)
end

function iHud.BuildLists()
  listRow("EnemyRowPattern", "Enemy", "DurabilityBar")
  listRow("FriendRowPattern", "Friend", "ComplexBar")
  listRow("TargetRowPattern", "Target", "ComplexBar")
  node("TargetIcon", "TargetRowPattern", "TLabelNode", "LEFT", "136", "TOP", "1", "WIDTH", "46", "HEIGHT", "16",
       "TEXTLEFT", "0", "TEXTTOP", "0", "TEXTWIDTH", "46", "TEXTHEIGHT", "16", "FONTSIZE", "11")
  node("ListsFoot", "Hud", "TMegaButton", "LEFT", "824", "TOP", "540", "WIDTH", "184", "HEIGHT", "0")
  list("EnemyList", "TEnemyList", "EnemyRowPattern", "enemy_", "LEFT", "824", "FOOTCONTROL", "ListsFoot",
       "FOOTDISTANCE", "0", "HEADCONTROL", "FriendList")
  list("FriendList", "TFriendList", "FriendRowPattern", "friend_", "LEFT", "824", "FOOTCONTROL", "EnemyList",
       "FOOTDISTANCE", "4")
  list("TargetList", "TTargetList", "TargetRowPattern", "target_", "LEFT", "16", "TOP", "176",
       "ICONCOLOR", "FFFFD040")
  node("MissionRowPattern", "HudPatterns", "TLabelNode", "WIDTH", "400", "HEIGHT", "16", "TEXTLEFT", "8",
       "TEXTTOP", "0", "TEXTWIDTH", "392", "TEXTHEIGHT", "16", "FONTSIZE", "14", "TEXTCOLOR", "FFFFE080",
       "IMAGEWIDTH", "400", "IMAGECOLOR", "80A08040", "FLASHFREQUENCY", "250")
  node("MissionList", "Hud", "TMissionList", "LEFT", "312", "TOP", "16", "WIDTH", "400", "HEIGHT", "0",
       "VISIBLE", "0", "CHILDCLASS", "TLabelNode", "CHILDPATTERN", "MissionRowPattern", "PREFIX", "mission_",
       "BODYIMAGE", "interface/list_body.tga", "FOOTIMAGE", "interface/list_foot.tga", "FOOTIMAGEHEIGHT", "16",
       "ADDTIME", "3000", "COMPLETETIME", "3000", "ADD_MSGID", "itMessage", "COMPLETE_MSGID", "itMissionComplete",
       "FAILED_MSGID", "itMissionFailed")
end

-- The objectives of the game show in the mission list: a new one flashes
-- with its text, a done or failed one flashes and goes.
function iHud.ObjectiveAdded(id, text)
  run("update", "MissionList", "MISSIONTEXT", text, "ADD", id)
end
function iHud.ObjectiveDone(id) run("update", "MissionList", "MISSIONCOMPLETE", id) end
function iHud.ObjectiveFailed(id) run("update", "MissionList", "MISSIONFAILED", id) end
function iHud.ObjectivesCleared() run("MissionList::CLEAR") end
