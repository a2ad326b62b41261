-- The heads-up layer of the game mode. The desktop binds these controls by
-- name once the scripts ran; controls whose own classes are not in the
-- engine yet are plain buttons with the names the desktop looks for.
iHud = iHud or {}

local placeholders = {}

function iHud.Build()
  -- Shown only while the player is in the game (iHud.Show).
  run("insert", "Hud", "desktop", "", "TMegaButton")
  run("update", "Hud", "LEFT", "0", "TOP", "0", "WIDTH", "1024", "HEIGHT", "768", "VISIBLE", "0")
  for _, name in ipairs(placeholders) do
    run("insert", name, "Hud", "", "TMegaButton")
    run("update", name, "WIDTH", "0", "HEIGHT", "0")
  end
  -- The game camera's field of view, for the scripts' zooms (cam.fov).
  run("insert", "FOVVariator", "Hud", "", "TVarFOV")
  run("update", "FOVVariator", "BEGINVALUE", "60", "ENDVALUE", "60", "TIME", "500")
  iHud.BuildMissionTitle()
  -- Esc in the game goes back to the menu (and from the menu to the game).
  run("insert", "MenuKey", "desktop", "", "TMegaButton")
  run("update", "MenuKey", "WIDTH", "0", "HEIGHT", "0", "HOTKEY", "ESC", "ONKEYDOWN", "iMenu.Back()")
  -- The target helpers' frames go under the panels.
  iHud.BuildTargetHelpers()
  iHud.BuildWeaponPanel()
  iHud.BuildStatus()
  iHud.BuildLampsAndTimers()
  iHud.BuildCommandPanel()
  iHud.BuildHotKeys()
  iHud.BuildRadar()
  iHud.BuildLists()
  iHud.BuildCursor()
end

-- The heads-up display in the game, none over the menu, the clips and the
-- dialogs.
function iHud.Show(on)
  iHud.shown = on
  -- The console, while open, stands alone over the game: the display's
  -- texts would cross its lines.
  set("Hud::VISIBLE", (on and not (iConsole and iConsole.open)) and "1" or "0")
  iHud.FollowShip()
  -- The mission's title once the game shows, after the opening fly-by.
  if on and intro.done and not iHud.announced then
    iHud.announced = true
    run("MissionTitle::SHOW")
  end
end

-- The status display stands for the player's ship: hidden while the player
-- flies none (the mission's title after the opening fly-by, before the pilot
-- takes the ship), so that no gauge shows a value no ship has; shown from
-- the frame the player has a ship (called from the show and every tick).
function iHud.FollowShip()
  if iHud.statusShown == nil then return end
  local flies = engine_GetVar("player.ship") ~= ""
  if flies == iHud.statusShown then return end
  iHud.statusShown = flies
  set("Status::VISIBLE", flies and "1" or "0")
end

-- The mission's name and how its fight goes (the guns aim themselves),
-- announced when a game starts: the second line
-- fades in a little after the name, and both fade out together.
function iHud.BuildMissionTitle()
  local function title(name, parent, top, height, size, text, colour)
    run("insert", name, parent, "", "TTitleNode")
    run("update", name, "LEFT", "0", "TOP", tostring(top), "WIDTH", "500", "HEIGHT", tostring(height),
        "TEXTLEFT", "0", "TEXTTOP", "0", "TEXTWIDTH", "500", "TEXTHEIGHT", tostring(height),
        "TEXTCOLOR", colour, "FONTSIZE", tostring(size), "TEXTALIGN", "CENTER", "TEXTVERTALIGN", "CENTER",
        "TEXT", text, "VISIBLE", "0", "FADEINTIME", "400", "SHOWTIME", "2500", "FADEOUTTIME", "600")
  end
  title("MissionTitle", "Hud", 156, 36, 24, "The pirate at the outpost", "FFFFD040")
  run("update", "MissionTitle", "LEFT", "262", "ONFADEOUTCOMPLETE", "log('hud: mission title shown')")
  title("MissionTask", "MissionTitle", 36, 26, 16, "Your guns aim at the pirate: hold SPACE near it", "FFC0D0E0")
  run("update", "MissionTask", "ACTIVATIONTIME", "300", "SHOWTIME", "2200")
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
  -- Hidden until the player has a ship (iHud.FollowShip).
  node("Status", "Hud", "TMegaButton", "LEFT", "0", "TOP", "0", "WIDTH", "1024", "HEIGHT", "768", "VISIBLE", "0")
  iHud.statusShown = false
  -- The speed scale between the target list and the mission clock (its
  -- height and top place the labels of both scales); of its numbers only
  -- the speed shows, beside the bar's level. The heat bar stands beside it.
  node("panel_Speed", "Status", "TMegaButton", "LEFT", "22", "TOP", "232", "WIDTH", "36", "HEIGHT", "148",
       "COLOR", "60203048", "FRAMECOLOR", "FF6080A0")
  scale("bar_Speed", "TImageNode", 30, 236, 20, 140, "FF40E060")
  scale("point_Speed", "TImageNode", 24, 236, 32, 140, "FFFFFFFF")
  scale("point_MaxSpeed", "TImageNode", 24, 236, 32, 140, "FFFF6040")
  label("MaxSpeed", "Status", 60, 236, 36, "FFC0FFC0")
  label("MinSpeed", "Status", 60, 360, 36, "FFC0FFC0")
  label("P_SpeedValue", "Status", 60, 360, 36, "FFFFFFFF")
  label("cur_MaxSpeed", "Status", 60, 236, 36, "FFFFA080")
  node("MachSpeedIcon", "Status", "TMegaButton", "LEFT", "20", "TOP", "440", "WIDTH", "60", "HEIGHT", "16",
       "TEXTLEFT", "0", "TEXTTOP", "0", "TEXTWIDTH", "60", "TEXTHEIGHT", "16", "FONTSIZE", "11",
       "TEXTCOLOR", "FF80FFFF", "TEXT", "MATCH", "VISIBLE", "0")
  node("ForsageTransporant", "Status", "TMegaButton", "LEFT", "0", "TOP", "0", "WIDTH", "1024", "HEIGHT", "768",
       "COLOR", "18FF8020", "VISIBLE", "0")
  -- The heat (energy) bar and its colours.
  node("panel_Energy", "Status", "TImageNode", "WIDTH", "0", "HEIGHT", "0", "IMAGECOLOR", "FF40A0FF",
       "VISIBLE", "0")
  scale("bar_Energy", "TMegaButton", 112, 236, 10, 140, "FF40A0FF")
  label("MaxEnergy", "Status", 82, 236, 36, "FF80C0FF")
  label("MinEnergy", "Status", 82, 360, 36, "FF80C0FF", "0")
  label("P_PowerValue", "Status", 82, 300, 36, "FFFFFFFF")
  for _, name in ipairs({ "MaxSpeed", "MinSpeed", "cur_MaxSpeed", "MaxEnergy", "MinEnergy", "P_PowerValue" }) do
    set(name .. "::VISIBLE", "0")
  end
  node("Overheat", "Status", "TMegaButton", "LEFT", "90", "TOP", "440", "WIDTH", "80", "HEIGHT", "16",
       "TEXTLEFT", "0", "TEXTTOP", "0", "TEXTWIDTH", "80", "TEXTHEIGHT", "16", "FONTSIZE", "11",
       "TEXTCOLOR", "FFFF4020", "TOGGLEONTEXTCOLOR", "FFFF4020", "TEXT", "OVERHEAT", "VISIBLE", "0")
  -- The temperature bar under the clock: cold to the left, warm to the
  -- right of its middle.
  node("bar_Temperature", "Status", "TImageNode", "LEFT", "16", "TOP", "464", "WIDTH", "200", "HEIGHT", "10",
       "COLOR", "80303030", "FRAMECOLOR", "FFA0A0A0", "IMAGE", "interface/hud_bar.tga", "IMAGEWIDTH", "200",
       "IMAGEHEIGHT", "10", "IMAGECOLOR", "FF808080")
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
    iHud.ValueBar(row[1] .. "_bar", "ParametersPanel", "TActiveHelperBar", 34, top + 6, 96, 8, row[2])
  end
  -- Under the panel: the enemies destroyed and the defence left (shield,
  -- armour and hull together, in per cent), each with its word.
  label("KillsWord", "Status", 824, 114, 34, "FF8090A0", "Kills")
  label("DefenceWord", "Status", 910, 114, 54, "FF8090A0", "Defence")
  label("itCriticalDamageValue", "Status", 964, 114, 44, "FFFFFFFF")
  -- The selected ship.
  node("TargetPanel", "Status", "TMegaButton", "LEFT", "16", "TOP", "16", "WIDTH", "200", "HEIGHT", "150")
  node("EnemyShipInfo", "TargetPanel", "TMegaButton", "LEFT", "0", "TOP", "0", "WIDTH", "200", "HEIGHT", "150",
       "COLOR", "60402020", "FRAMECOLOR", "FFC06040", "VISIBLE", "0")
  -- The selected ship's model turning in a viewport of its own on a dark ground.
  node("TargetViewport", "TargetPanel", "TViewportNode", "LEFT", "0", "TOP", "0", "WIDTH", "200", "HEIGHT", "80",
       "COLOR", "FF183050", "VISIBLE", "0")
  node("TargetAnimationPanel", "TargetPanel", "TMegaButton", "LEFT", "0", "TOP", "0", "WIDTH", "200", "HEIGHT", "150",
       "COLOR", "40203048", "FRAMECOLOR", "FF405060", "TEXTLEFT", "0", "TEXTTOP", "0", "TEXTWIDTH", "200",
       "TEXTHEIGHT", "150", "FONTSIZE", "12", "TEXTCOLOR", "FF6080A0", "TEXTALIGN", "CENTER",
       "TEXTVERTALIGN", "CENTER", "TEXT", "NO TARGET")
  -- The target's name, speed and range, each number a space and more after
  -- its word (each word is 40 pixels wide at this size, a little more on a
  -- larger screen), and its bars show and go with the target's panel; once
  -- the target is destroyed the panel says so, and nothing else, until
  -- another target is chosen.
  label("ShipName", "EnemyShipInfo", 8, 84, 184, "FFFFFFFF")
  label("TargetSpeedWord", "EnemyShipInfo", 8, 102, 44, "FF8090A0", "Speed")
  label("SpeedValue", "EnemyShipInfo", 56, 102, 40, "FFC0C0C0")
  label("TargetRangeWord", "EnemyShipInfo", 100, 102, 44, "FF8090A0", "Range")
  label("RangeValue", "EnemyShipInfo", 152, 102, 40, "FFC0C0C0")
  node("KillMessage", "TargetPanel", "TMegaButton", "LEFT", "0", "TOP", "0", "WIDTH", "200", "HEIGHT", "150",
       "COLOR", "60402020", "FRAMECOLOR", "FFC06040", "TEXTLEFT", "0", "TEXTTOP", "0", "TEXTWIDTH", "200",
       "TEXTHEIGHT", "150", "FONTSIZE", "14", "TEXTCOLOR", "FFFF4040", "TEXTALIGN", "CENTER",
       "TEXTVERTALIGN", "CENTER", "TEXT", "TARGET DESTROYED", "VISIBLE", "0")
  local targetBars = { { "TargetDurabilityBar", "FFFF6040" }, { "TargetArmorBar", "FFFFD040" },
                       { "TargetShieldBar", "FF40C0FF" } }
  for i, bar in ipairs(targetBars) do
    iHud.ValueBar(bar[1], "EnemyShipInfo", "TAHObjParamBar", 8, 120 + (i - 1) * 8, 184, 4, bar[2])
  end
  -- The lead marker of the selected ship and the rocket lock pointer.
  node("Deflection", "Status", "TMegaButton", "WIDTH", "16", "HEIGHT", "16", "FRAMECOLOR", "FFFF8040",
       "VISIBLE", "0")
  node("RocketLockAnimPointer", "Status", "TMovingNode", "WIDTH", "0", "HEIGHT", "0", "VISIBLE", "0",
       "IMAGE", "interface/helper_frame.tga", "IMAGELEFT", "-20", "IMAGETOP", "-20", "IMAGEWIDTH", "40",
       "IMAGEHEIGHT", "40", "IMAGECOLOR", "FFFF3030", "ALPHATIME", "200", "SPEED", "600", "MINDIST", "4",
       "APPROACHDIST", "300")
end

-- A value bar: the filled part "Bar_1" in the row's colour while above a
-- half, amber down to a quarter and red below; the empty part "Bar_2" dim.
function iHud.ValueBar(name, parent, class, left, top, width, height, colour)
  node(name, parent, class, "LEFT", tostring(left), "TOP", tostring(top), "WIDTH", tostring(width),
       "HEIGHT", tostring(height), "BARTYPE", "LEFTRIGHT", "BARVALUE", "1",
       "DCOLOR1_100", colour, "DCOLOR1_50", "FFFFB020", "DCOLOR1_25", "FFFF3020",
       "DCOLOR2_100", "50FFFFFF", "DCOLOR2_50", "50FFFFFF", "DCOLOR2_25", "60FF8080")
  node(name .. "_Bar_1", name, "TImageNode", "NAME", "Bar_1", "WIDTH", tostring(width), "HEIGHT", tostring(height))
  node(name .. "_Bar_2", name, "TImageNode", "NAME", "Bar_2", "WIDTH", "0", "HEIGHT", tostring(height))
end

-- The warning lamps in two columns left of the radar, each hidden until its
-- indicator is on; the lamps of single events go out after three seconds.
-- Then the mission clock ("GameTimer", counting up) and the countdown
-- ("CountdownTimer"), both at (15, 400) and hidden until a script sets them,
-- and the kill counter under the shield panel.
local lampNames = {
  "itApproach", "itShieldOff", "itShieldOffPermanent", "itShieldDismount", "itArmorOff", "itArmorOffPermanent",
  "itArmorDismount", "itFire", "itCriticalDamageValue", "itAutopilot", "itMessage", "itDefendMode",
  "itAttackMode", "itHeatMode", "itFreezeMode", "itNormalizeMode", "itStealthMode", "itBerserkMode",
  "itIsDetected", "itImpact", "itMissileApproach", "itMissileDestroy", "itMineField", "itCriticalDamage",
  "itRepair", "itFreez", "itSafety", "itOnAim", "itOnGunning", "itNewMission", "itMissionComplete",
  "itMissionFailed", "itProtectWarning", "itFormation", "itCheckFormation" }
-- Each lamp is named by what lights it: the shield falling under a tenth
-- (for three seconds) and staying there, the armour gone (the same), the
-- outer layer (the shield) under half, the ship's damage starting to burn, a
-- collision, a rocket homing on the ship, the ship's stealth seen through,
-- an enemy holding the ship as its target, the autopilot flying, and the
-- objectives the mission list adds, completes and fails.
local lamps = {
  { "itShieldOff", "Shield down" }, { "itShieldOffPermanent", "Shield empty" }, { "itArmorOff", "Armour down" },
  { "itArmorOffPermanent", "Armour empty" }, { "itCriticalDamage", "Shield < 50%" },
  { "itFire", "Ship burning" }, { "itImpact", "Collision" }, { "itMissileApproach", "Rocket homing" },
  { "itIsDetected", "Stealth seen" }, { "itOnAim", "Enemy lock-on" }, { "itAutopilot", "Autopilot" },
  { "itNewMission", "New objective" }, { "itMissionComplete", "Objective done" },
  { "itMissionFailed", "Objective failed" } }
local passingLamps = { "itShieldOff", "itArmorOff", "itFire", "itImpact", "itOnGunning", "itNewMission",
                       "itMissionComplete", "itMissionFailed" }

function iHud.BuildLampsAndTimers()
  node("IndicatorArray", "Hud", "TIndicator", "LEFT", "226", "TOP", "636", "WIDTH", "218", "HEIGHT", "126")
  local shown = {}
  for i, lamp in ipairs(lamps) do
    local column, row = (i - 1) % 2, math.floor((i - 1) / 2)
    shown[lamp[1]] = true
    node(lamp[1], "IndicatorArray", "TMegaButton", "LEFT", tostring(column * 112), "TOP", tostring(row * 18),
         "WIDTH", "106", "HEIGHT", "16", "COLOR", "A0402010", "FRAMECOLOR", "FFFFA040", "TEXTLEFT", "4",
         "TEXTTOP", "0", "TEXTWIDTH", "100", "TEXTHEIGHT", "16", "FONTSIZE", "10", "TEXTCOLOR", "FFFFE0A0",
         "TEXTVERTALIGN", "CENTER", "TEXT", lamp[2], "VISIBLE", "0")
  end
  -- The indicators of the ship's regimes and the like have lamps of no size:
  -- they light, but show nothing.
  for _, name in ipairs(lampNames) do
    if not shown[name] then node(name, "IndicatorArray", "TMegaButton", "WIDTH", "0", "HEIGHT", "0", "VISIBLE", "0") end
  end
  run("IndicatorArray::INIT")
  for _, name in ipairs(passingLamps) do
    run("update", "IndicatorArray", "ACTIVEINDICATOR", name, "AUTOOFFTIME", "3000")
  end
  for _, name in ipairs({ "GameTimer", "CountdownTimer" }) do
    node(name, "Hud", "TGameTimer", "LEFT", "15", "TOP", "400", "WIDTH", "90", "HEIGHT", "20", "TEXTLEFT", "0",
         "TEXTTOP", "0", "TEXTWIDTH", "90", "TEXTHEIGHT", "20", "FONTSIZE", "16", "TEXTCOLOR", "FFFFFFFF",
         "COUNTDOWN", name == "CountdownTimer" and "1" or "0", "VISIBLE", "0")
  end
  node("FragCounter", "Status", "TFragCounterNode", "LEFT", "860", "TOP", "114", "WIDTH", "40", "HEIGHT", "16",
       "TEXTLEFT", "0", "TEXTTOP", "0", "TEXTWIDTH", "40", "TEXTHEIGHT", "16", "FONTSIZE", "12",
       "TEXTCOLOR", "FFFF8080")
end

-- A button that lights while the pointer stands on it: its ground and frame
-- brighter, back to its own colours when the pointer leaves (or when the
-- pointer comes anew, iHud.Unlight: a button hidden under it is never left).
iHud.pointables = {}
function iHud.Pointable(name, colour, frame)
  local function paint(c, f) return "run('update', '" .. name .. "', 'COLOR', '" .. c .. "', 'FRAMECOLOR', '" .. f .. "')" end
  iHud.pointables[name] = { colour, frame }
  run("update", name, "ONMOUSEOVER", paint("F0406890", "FFFFE080"), "ONMOUSEOUT", paint(colour, frame))
end
function iHud.Unlight()
  for name, own in pairs(iHud.pointables) do run("update", name, "COLOR", own[1], "FRAMECOLOR", own[2]) end
end
-- A button pressed by the left mouse button alone. The desktop clicks a
-- node on the release of any button pressed on it: a press of the right or
-- the middle button names the node, and its click (which runs before the
-- release's own texts) does nothing; the release forgets it.
function iHud.Clickable(name, click)
  local other = "iHud.otherPress = slf"
  run("update", name, "ONLMOUSEDOWN", "iHud.otherPress = nil", "ONRMOUSEDOWN", other, "ONMMOUSEDOWN", other,
      "ONMOUSEUP", "iHud.otherPress = nil", "ONMOUSECLICK", "if iHud.otherPress ~= slf then " .. click .. " end")
end

-- A lamp the scripts light and put out themselves (the autopilot's).
function iHud.Lamp(name, on)
  run("update", "IndicatorArray", "ACTIVEINDICATOR", name)
  run(on and "IndicatorArray::TURNON" or "IndicatorArray::TURNOFF")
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

-- The weapon panel shown or hidden. A loaded game's items, and those of a
-- ship made anew for New game, come into the ship's slots a frame later,
-- each one switched on by its slot; the choice of guns is made at the next
-- tick: till then the panel would show every gun lit.
function iHud.ShowWeapons(on)
  run("update", "WeaponPanel", "VISIBLE", on and "1" or "0")
end

-- Hot keys of the game: SPACE fires while held, 1-5 select a gun row, R
-- launches the selected rocket, W and S step the speed up and down, C
-- switches the view, F6 and F9 save and load. The
-- weapon services do nothing outside the game mode. The keys stay with the
-- display while it is hidden (a hidden node takes keys): those that act on
-- the ship act only while the player flies it (game.flying).
local function hotKey(name, key, down, up)
  run("insert", name, "Hud", "", "TMegaButton")
  run("update", name, "WIDTH", "0", "HEIGHT", "0", "HOTKEY", key, "ONKEYDOWN", down, "ONKEYUP", up or "")
end
function iHud.ShipKey(name, key, down)
  hotKey(name, key, "if game.flying() then " .. down .. " end")
end

function iHud.BuildHotKeys()
  hotKey("KeyFire", "SPACE", "game.fire(true)", "game.fire(false)")
  for n = 1, 5 do
    hotKey("KeyGun" .. n, tostring(n), 'engine_Serv("GUNS", "SELECT", "' .. (n - 1) .. '")')
  end
  hotKey("KeyRocket", "R", 'engine_Serv("ROCKETS", "LAUNCH")')
  iHud.ShipKey("KeySpeedUp", "W", 'engine_Serv("SHIP", "SPEED", "UP")')
  iHud.ShipKey("KeySpeedDown", "S", 'engine_Serv("SHIP", "SPEED", "DOWN")')
  -- C: the cockpit view and back; F6 saves the game, F9 loads it.
  iHud.ShipKey("KeyCockpit", "C", "game.toggleCockpit()")
  hotKey("KeySave", "F6", "game.save()")
  hotKey("KeyLoad", "F9", "game.load()")
  -- F1-F5 give the followers the commands of the command panel's rows.
  for i, command in ipairs(iHud.commands) do
    iHud.ShipKey("KeyCommand" .. i, "F" .. i, 'engine_Execute("player.followers", "sendCommand", "' .. command[1] .. '")')
  end
end

-- The command panel at the top of the screen: a row for each of the
-- followers' five commands, its key and name in white while the command is
-- ready and in grey while it cools down, and beside it a bar that grows
-- over the cool-down and is gone once the command is ready again.
iHud.commands = {
  { "attackMyTarget", "Attack my target" },
  { "attackMyAttacker", "Attack my attacker" },
  { "rocketShot", "Rocket shot" },
  { "guardMe", "Guard me" },
  { "escape", "Escape" },
}

function iHud.BuildCommandPanel()
  node("CommandPanel", "Hud", "TCommandPanel", "LEFT", "392", "TOP", "20", "WIDTH", "270", "HEIGHT", "124",
       "BARMAXWIDTH", "92", "BARCOLOR", "FF40C0FF", "TEXTENABLECOLOR", "FFFFFFFF", "TEXTDISABLECOLOR", "FF707070")
  for i, command in ipairs(iHud.commands) do
    local name, top = "Command_" .. command[1], (i - 1) * 25
    node(name, "CommandPanel", "TMegaButton", "LEFT", "0", "TOP", tostring(top), "WIDTH", "170", "HEIGHT", "20",
         "COLOR", "60203048", "FRAMECOLOR", "FF405060", "TEXTLEFT", "6", "TEXTTOP", "0", "TEXTWIDTH", "164",
         "TEXTHEIGHT", "20", "FONTSIZE", "12", "TEXTVERTALIGN", "CENTER", "TEXTCOLOR", "FFFFFFFF",
         "TEXT", "F" .. i .. " " .. command[2])
    node(name .. "_bar", "CommandPanel", "TMegaButton", "LEFT", "176", "TOP", tostring(top + 6), "WIDTH", "0",
         "HEIGHT", "8", "COLOR", "FF40C0FF")
  end
end

-- Target helpers: "spaceAH" holds the layers of waypoints, friends (with
-- neutrals and friendly mines) and enemies (with enemy rockets); the engine
-- makes one helper per object the scripts name, copied from the patterns
-- below. A helper frames its object on screen and points to it from an
-- ellipse round the centre while it is off screen; the selected object's
-- frame grows in with its name and bars. T selects the next enemy by
-- distance, Y the nearest enemy and U the enemy nearest to the centre.
i_sound.event_target_lock = i_sound.event_target_lock or "data/sounds/interface/click.ogg"

-- A middle click on a helper's frame selects its object.
function setVar(path, value)
  if path == "player.selected" then engine_Serv("TARGET", "SETID", value) end
end

-- The patterns' parts have the same names in every pattern; each is built
-- under a name of its own (pattern.part) and takes its short name at the end.
local shortNames = {}
local function part(pattern, name, parent, class, ...)
  local full = pattern .. "." .. name
  node(full, parent == pattern and pattern or pattern .. "." .. parent, class, ...)
  shortNames[#shortNames + 1] = { full, name }
end

local function helperPattern(name, class, colour, extra)
  local function image(child, left, top, size, img, ...)
    part(name, child, name, "TMegaButton", "LEFT", tostring(left), "TOP", tostring(top), "WIDTH", tostring(size),
         "HEIGHT", tostring(size), "IMAGE", img, "IMAGEWIDTH", tostring(size), "IMAGEHEIGHT", tostring(size),
         "IMAGECOLOR", colour, ...)
  end
  node(name, "AHPatterns", class, "WIDTH", "0", "HEIGHT", "0", "IMAGELEFT", "80", "IMAGETOP", "80", unpack(extra))
  image("HelperFrame", -20, -20, 40, "interface/helper_frame.tga", "VISIBLE", "0")
  image("ActiveFrame", -40, -40, 80, "interface/helper_frame.tga", "VISIBLE", "0", "ALPHATIME", "300",
        "TEXTLEFT", "0", "TEXTWIDTH", "160", "TEXTHEIGHT", "14", "FONTSIZE", "12", "TEXTCOLOR", colour)
  image("HelperPointer", -12, -12, 24, "interface/helper_pointer.tga", "VISIBLE", "0")
  image("ActivePointer", -14, -14, 28, "interface/helper_pointer.tga", "VISIBLE", "0")
end
-- The small parts of a helper: value bars, number labels and marks, hidden
-- until the helper shows them.
local function mark(pattern, name, parent, left, top, width, height, colour)
  part(pattern, name, parent, "TMegaButton", "LEFT", tostring(left), "TOP", tostring(top), "WIDTH", tostring(width),
       "HEIGHT", tostring(height), "COLOR", colour, "VISIBLE", "0", "FONTSIZE", "11", "TEXTWIDTH", "60",
       "TEXTHEIGHT", "12", "TEXTCOLOR", "FFFFFFFF")
end
local function shipParts(pattern, bars, labels)
  for i, bar in ipairs(bars) do mark(pattern, bar, "ActiveFrame", 0, 82 + i * 4, 80, 3, "C0FFFFFF") end
  for i, l in ipairs(labels) do mark(pattern, l, "ActiveFrame", 84, (i - 1) * 14, 60, 12, "00000000") end
end

function iHud.BuildTargetHelpers()
  node("spaceAH", "Hud", "TAHLayer", "WIDTH", "0", "HEIGHT", "0")
  for _, layer in ipairs({ "WaypointAHLayer", "FriendAHLayer", "EnemyAHLayer" }) do
    node(layer, "spaceAH", "TMegaButton", "WIDTH", "0", "HEIGHT", "0")
  end
  node("AHPatterns", "Hud", "TMegaButton", "WIDTH", "0", "HEIGHT", "0", "VISIBLE", "0", "TICKED", "0")
  local function shipLook(maxDist)
    return { "MAXDIST", maxDist, "MINRADIUS", "40", "MAXRADIUS", "60", "OUTRADIUS", "60", "ANITIMER", "300" }
  end
  -- An enemy ship's helper stands at any distance: the enemy list names
  -- each enemy wherever it is, and T reaches each of them, however far the
  -- fight has taken the player from the others.
  local ship, enemyShip = shipLook("3000"), shipLook("2147483647")
  local small = { "MAXDIST", "3000", "MINRADIUS", "20", "MAXRADIUS", "30", "OUTRADIUS", "30", "ANITIMER", "300" }
  helperPattern("TWPHelper", "TAHWaypoint", "FF40E0FF", { "MINDIST", "100", "FADEDIST", "1100" })
  mark("TWPHelper", "W_Distance", "ActiveFrame", 84, 0, 60, 12, "00000000")
  helperPattern("TNSHelper", "TShipHelper", "FFFFE040", ship)
  shipParts("TNSHelper", { "Durability", "Armor" }, { "F_Distance", "F_Speed" })
  helperPattern("TFSHelper", "TShipHelper", "FF40FF60", ship)
  shipParts("TFSHelper", { "Durability", "Armor", "Shield" }, { "F_Distance", "F_Speed" })
  mark("TFSHelper", "APF_Distance", "ActivePointer", 0, 28, 60, 12, "00000000")
  mark("TFSHelper", "TargetedCounter", "HelperFrame", 0, 42, 30, 12, "00000000")
  helperPattern("TESHelper", "TEnemyShipHelper", "FFFF4040", enemyShip)
  shipParts("TESHelper", { "Durability", "Armor", "Shield" }, { "e_Distance", "e_Speed" })
  mark("TESHelper", "APE_Distance", "ActivePointer", 0, 28, 60, 12, "00000000")
  mark("TESHelper", "_RocketLock", "ActiveFrame", 36, 36, 8, 8, "FFFF3030")
  for i = 1, 10 do mark("TESHelper", "_tg_" .. i, "ActiveFrame", (i - 1) * 8, -6, 6, 4, "FFFF8040") end
  mark("TESHelper", "AttackPlayerShip", "HelperFrame", 0, -8, 6, 6, "FFFF3030")
  mark("TESHelper", "AttackFriendShip", "HelperFrame", 8, -8, 6, 6, "FFFFC040")
  helperPattern("TMineHelper", "TMineHelper", "FFC0C0C0", small)
  helperPattern("TEnemyRocketHelper", "TRocketHelper", "FFFF8040", small)
  for _, n in ipairs(shortNames) do run("update", n[1], "NAME", n[2]) end
  hotKey("KeyNextEnemy", "T", 'engine_Serv("TARGET", "NEXTENEMY")')
  hotKey("KeyNearestEnemy", "Y", 'engine_Serv("TARGET", "NEARESTENEMY")')
  hotKey("KeyCentralEnemy", "U", 'engine_Serv("TARGET", "CENTRALENEMY")')
end

-- The radar at the bottom middle, below the player's ship, its markers made from the patterns
-- "RadarLabel_" + kind (in front: the full colour and size; behind: faint and
-- small; the selected object: a ring), and the tactical map at the top right
-- with its picture "TacticMap" and the marker pattern "MapLabel_object".
-- The patterns wait, hidden and still, under "HudPatterns"; a marker shows
-- once it has placed itself.
function iHud.BuildRadar()
  node("HudPatterns", "Hud", "TMegaButton", "WIDTH", "0", "HEIGHT", "0", "VISIBLE", "0", "TICKED", "0")
  node("Radar", "Hud", "TRadar", "LEFT", "452", "TOP", "640", "WIDTH", "120", "HEIGHT", "120",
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
-- under the target panel. The objectives run down the foot of the screen
-- right of the radar, across from the lamps: below the ring round the
-- centre where the target helpers' pointers and their distances stand (down
-- to 560) and below the player's ship, clear of the gun rows. Each row is made
-- from its pattern: the object's name, its bar and a flash panel. A new row
-- flashes: its backdrop between a light and its own shade, its white marker
-- between white and dim, both there from its first frame. An enemy's bar is
-- its hull, the bar the target panel shows under the same word; a target's
-- bar its shield, armour and hull together (a loss flashes the row's marker,
-- the row's third part). A friend's row has a plain line: the sample's
-- friends have no shield, armour or hull to show.
iHud.rowAddTime = 3000
local function listRow(pattern, kind, bar, class, ...)
  node(pattern, "HudPatterns", "TMegaButton", "WIDTH", "184", "HEIGHT", "22", "IMAGEWIDTH", "184",
       "IMAGECOLOR", "A060A0C0", "TOGGLEONIMAGECOLOR", "C090C0E0", "TOGGLEOFFIMAGECOLOR", "A060A0C0",
       "FLASHFREQUENCY", "250")
  node(kind .. "TextPanel", pattern, "TLabelNode", "LEFT", "12", "TOP", "1", "WIDTH", "120", "HEIGHT", "16",
       "TEXTLEFT", "0", "TEXTTOP", "0", "TEXTWIDTH", "120", "TEXTHEIGHT", "16", "FONTSIZE", "12",
       "TEXTCOLOR", "FFFFFFFF")
  if class then
    iHud.ValueBar(kind .. bar, pattern, class, 12, 17, 120, 3, "C0FFFFFF")
    if ... then run("update", kind .. bar, ...) end
  else
    node(kind .. bar, pattern, "TMegaButton", "LEFT", "12", "TOP", "17", "WIDTH", "120", "HEIGHT", "3",
         "COLOR", "C0FFFFFF")
  end
  node(kind .. "FlashPanel", pattern, "TMegaButton", "LEFT", "2", "TOP", "2", "WIDTH", "6", "HEIGHT", "18",
       "COLOR", "FFFFFFFF", "TOGGLEONCOLOR", "FFFFFFFF", "TOGGLEOFFCOLOR", "50FFFFFF", "FLASHTIME", "3000",
       "FLASHFREQUENCY", "250")
end
local function list(name, class, pattern, prefix, ...)
  node(name, "Hud", class, "WIDTH", "184", "HEIGHT", "0", "VISIBLE", "0", "CHILDPATTERN", pattern,
       "PREFIX", prefix, "BODYIMAGE", "interface/list_body.tga", "FOOTIMAGE", "interface/list_foot.tga",
       "FOOTIMAGEHEIGHT", "26", "ADDTIME", tostring(iHud.rowAddTime), ...)
end

-- The rows of a list for the objects named, in the order given: an object
-- made anew takes its place among them, the rows after it come again
-- after it (without the new row's flash). Each entry: the object's name
-- and whether its row is new (else it is moved).
function iHud.ListRows(list, entries)
  for _, e in ipairs(entries) do
    if not e.new then
      run("update", list, "REMOVE", e.id, "ADDTIME", "1")
    end
    run("update", list, "ADD", e.id)
    if not e.new then run("update", list, "ADDTIME", tostring(iHud.rowAddTime)) end
  end
end

function iHud.BuildLists()
  listRow("EnemyRowPattern", "Enemy", "DurabilityBar", "TAHObjParamBar", "PARAMID", "durability")
  listRow("FriendRowPattern", "Friend", "ComplexBar")
  listRow("TargetRowPattern", "Target", "ComplexBar", "TAHObjComplexParamBar")
  node("ListsFoot", "Hud", "TMegaButton", "LEFT", "824", "TOP", "540", "WIDTH", "184", "HEIGHT", "0")
  list("EnemyList", "TEnemyList", "EnemyRowPattern", "enemy_", "LEFT", "824", "FOOTCONTROL", "ListsFoot",
       "FOOTDISTANCE", "0", "HEADCONTROL", "FriendList")
  list("FriendList", "TFriendList", "FriendRowPattern", "friend_", "LEFT", "824", "FOOTCONTROL", "EnemyList",
       "FOOTDISTANCE", "4")
  list("TargetList", "TTargetList", "TargetRowPattern", "target_", "LEFT", "16", "TOP", "176",
       "ICONCOLOR", "FFFFD040")
  -- An objective's row on a dark, nearly opaque ground (the opaque bar
  -- picture tinted dark brown): its text stays readable, at 4.5 : 1 or more,
  -- over the cockpit's light frame, a planet or the sky.
  node("MissionRowPattern", "HudPatterns", "TLabelNode", "WIDTH", "218", "HEIGHT", "16", "TEXTLEFT", "8",
       "TEXTTOP", "0", "TEXTWIDTH", "210", "TEXTHEIGHT", "16", "FONTSIZE", "14", "TEXTCOLOR", "FFFFE080",
       "IMAGEWIDTH", "218", "IMAGECOLOR", "F0281E08", "FLASHFREQUENCY", "250")
  node("MissionList", "Hud", "TMissionList", "LEFT", "580", "TOP", "636", "WIDTH", "218", "HEIGHT", "0",
       "VISIBLE", "0", "CHILDCLASS", "TLabelNode", "CHILDPATTERN", "MissionRowPattern", "PREFIX", "mission_",
       "BODYIMAGE", "interface/hud_bar.tga", "FOOTIMAGE", "interface/hud_bar.tga", "FOOTIMAGEHEIGHT", "16",
       "ADDTIME", tostring(iHud.objectiveFlashMs), "COMPLETETIME", tostring(iHud.objectiveFlashMs),
       "ADD_MSGID", "itNewMission", "COMPLETE_MSGID", "itMissionComplete", "FAILED_MSGID", "itMissionFailed")
end

-- The objectives of the game show in the mission list: a new one flashes
-- with its text and lights "New objective", a done or failed one flashes and
-- goes. The rows keep the order the objectives were given in, and the line
-- keeps inside its box between its top and the screen's bottom: seven rows
-- of one line and the foot, a done or failed row counted until it has gone.
-- The objectives past them wait, and come in as rows go. A loaded game
-- clears its objectives and adds them again, in any order: while it loads
-- (iHud.Reloading) the line stays as it is, and once the load is over
-- (iHud.Reloaded) the rows the loaded game does not hold go, done ones of
-- the game left behind still flashing too, the rows stand in the order the
-- save gives, and those new to the line come in without the flash and the
-- lamp. A save may hold half a million objectives: a row
-- for each would cost the load gigabytes for rows nobody sees.
iHud.objectives = {}       -- id -> text, every objective the game holds
iHud.maxObjectiveRows = 7
iHud.objectiveFlashMs = 3000
-- A done row is counted a little longer than it flashes: the game's time
-- and the interface's may end the same frame in either order.
iHud.objectiveGoneMs = iHud.objectiveFlashMs + 250
local given, placeOf = {}, {}  -- the ids in the order given; id -> its place there
local head, tail = 1, 0        -- given's first place that may hold an objective, its last
local rows = {}                -- the ids whose rows stand in the list, in its order
local changed = {}             -- id -> true when its row shows an old text
local finishing, finishingCount = {}, 0  -- id -> ms its done row still stands
local finishedHow = {}         -- id -> how its row finishes ("MISSIONCOMPLETE" or "MISSIONFAILED")

local function liveAt(i)
  local id = given[i]
  return iHud.objectives[id] ~= nil and placeOf[id] == i
end

local function addRow(id, text, quiet)
  if quiet then run("update", "MissionList", "ADD_MSGID", "", "ADDTIME", "1") end
  run("update", "MissionList", "MISSIONTEXT", text, "ADD", id)
  if quiet then run("update", "MissionList", "ADD_MSGID", "itNewMission", "ADDTIME", tostring(iHud.objectiveFlashMs)) end
end

-- The rows: the first objectives in the order given that fit beside the
-- rows still going. From the first row out of its place on, the rows go
-- and come again in order: quietly when they stood there before, a row new
-- to the line with its flash unless quiet.
local function layRows(quiet)
  while head <= tail and not liveAt(head) do
    if placeOf[given[head]] == head then placeOf[given[head]] = nil end
    given[head] = nil
    head = head + 1
  end
  local wanted, i = {}, head
  local room = iHud.maxObjectiveRows - finishingCount
  while #wanted < room and i <= tail do
    if liveAt(i) then wanted[#wanted + 1] = given[i] end
    i = i + 1
  end
  local k = 1
  while rows[k] and rows[k] == wanted[k] and not changed[rows[k]] do k = k + 1 end
  local stood = {}
  for j = #rows, k, -1 do
    stood[rows[j]] = not changed[rows[j]]
    run("update", "MissionList", "REMOVE", rows[j])
    rows[j] = nil
  end
  for j = k, #wanted do
    local id = wanted[j]
    addRow(id, iHud.objectives[id], quiet or stood[id])
    rows[j] = id
  end
  changed = {}
end

-- The objective joins the order given (at its end when it is new).
local function give(id)
  if placeOf[id] and iHud.objectives[id] then return end
  tail = tail + 1
  given[tail] = id
  placeOf[id] = tail
end

function iHud.ObjectiveAdded(id, text)
  local kept = iHud.reloaded
  if kept then kept[id] = true end
  local before = iHud.objectives[id]
  if before == text then return end
  give(id)
  iHud.objectives[id] = text
  if before then changed[id] = true end
  if not kept then layRows(false) end
end

local function finish(id, how)
  iHud.objectives[id] = nil
  for k, shown in ipairs(rows) do
    if shown == id then
      table.remove(rows, k)
      run("update", "MissionList", how, id)
      finishing[id] = iHud.objectiveGoneMs
      finishedHow[id] = how
      finishingCount = finishingCount + 1
      return
    end
  end
end
function iHud.ObjectiveDone(id) finish(id, "MISSIONCOMPLETE") end
function iHud.ObjectiveFailed(id) finish(id, "MISSIONFAILED") end

-- The game's time: a done or failed row's place comes free once it has gone.
function iHud.ObjectivesTick(ms)
  if finishingCount == 0 then return end
  for id, left in pairs(finishing) do
    finishing[id] = left - ms
    if finishing[id] <= 0 then
      finishing[id] = nil
      finishedHow[id] = nil
      finishingCount = finishingCount - 1
    end
  end
  if finishingCount < iHud.maxObjectiveRows then layRows(false) end
end

function iHud.ObjectivesCleared()
  if iHud.reloaded then return end
  iHud.objectives = {}
  given, placeOf, head, tail, rows, changed = {}, {}, 1, 0, {}, {}
  finishing, finishedHow, finishingCount = {}, {}, 0
  run("MissionList::CLEAR")
end

-- The ids of the objectives the game holds, in the order given.
function iHud.ObjectiveOrder()
  local ids = {}
  for i = head, tail do
    if liveAt(i) then ids[#ids + 1] = given[i] end
  end
  return ids
end

function iHud.Reloading() iHud.reloaded = {} end
-- A refused load changed nothing but the objectives added while it was
-- tried. order: the ids in the order the loaded game gave them; the others
-- follow in the order they came.
function iHud.Reloaded(loaded, order)
  local kept = iHud.reloaded
  iHud.reloaded = nil
  if kept and loaded then
    for id in pairs(iHud.objectives) do
      if not kept[id] then iHud.objectives[id] = nil end
    end
    local rest = iHud.ObjectiveOrder()
    given, placeOf, head, tail = {}, {}, 1, 0
    for _, id in ipairs(order or {}) do
      if iHud.objectives[id] then give(id) end
    end
    for _, id in ipairs(rest) do give(id) end
    -- The done rows of the game left behind go with it: each still
    -- flashing ends its flash at once (one gone already is no row, and one
    -- whose objective was given again keeps the row of that).
    local live = {}
    for _, id in ipairs(rows) do live[id] = true end
    run("update", "MissionList", "COMPLETETIME", "1")
    for id, how in pairs(finishedHow) do
      if not live[id] then run("update", "MissionList", how, id) end
    end
    run("update", "MissionList", "COMPLETETIME", tostring(iHud.objectiveFlashMs))
    finishing, finishedHow, finishingCount = {}, {}, 0
  end
  layRows(true)
end

-- A message of the game across the screen under the command panel and
-- above the menu (the fight's and the mission's end), over the game and
-- over the menu: it fades in, stays four
-- seconds and fades out. Made on its first use.
function iHud.Message(text)
  if not iHud.messageMade then
    iHud.messageMade = true
    run("insert", "GameMessage", "desktop", "", "TTitleNode")
    run("update", "GameMessage", "LEFT", "212", "TOP", "146", "WIDTH", "600", "HEIGHT", "32",
        "TEXTLEFT", "0", "TEXTTOP", "0", "TEXTWIDTH", "600", "TEXTHEIGHT", "32",
        "TEXTCOLOR", "FFFFD040", "FONTSIZE", "22", "TEXTALIGN", "CENTER", "TEXTVERTALIGN", "CENTER",
        "VISIBLE", "0", "FADEINTIME", "400", "SHOWTIME", "4000", "FADEOUTTIME", "600")
  end
  run("update", "GameMessage", "TEXT", text)
  run("GameMessage::SHOW")
  log("message: " .. text)
end

-- The message goes at once with its screen, still fading or not: one of
-- the play left behind ("Mission complete", "Your ship is lost") when the
-- next play or the intro clip starts, one of the game ("Game loaded") when
-- the pause menu comes.
function iHud.ClearMessage()
  if iHud.messageMade then run("update", "GameMessage", "VISIBLE", "0") end
end
