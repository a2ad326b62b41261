-- The main menu: a panel with the title and three buttons, drawn over the
-- sample scene while the game is in the shell mode.
iMenu = iMenu or {}

-- A button of the menu (by default one of the main column, 300 wide).
local function button(name, top, text, click, parent, left, width)
  parent, left, width = parent or "MainMenu", tostring(left or 362), tostring(width or 300)
  run("insert", name, parent, "", "TMegaButton")
  run("update", name, "LEFT", left, "TOP", tostring(top), "WIDTH", width, "HEIGHT", "48",
      "COLOR", "F0203048", "FRAMECOLOR", "FF80A0C0",
      "TEXTLEFT", "0", "TEXTTOP", "0", "TEXTWIDTH", width, "TEXTHEIGHT", "48",
      "TEXTCOLOR", "FFFFFFFF", "FONTSIZE", "20", "TEXTALIGN", "CENTER", "TEXTVERTALIGN", "CENTER",
      "TEXT", text)
  iHud.Pointable(name, "F0203048", "FF80A0C0")
  iHud.Clickable(name, click)
end

function iMenu.Build()
  run("insert", "MainMenu", "desktop", "", "TMegaButton")
  run("update", "MainMenu", "LEFT", "0", "TOP", "0", "WIDTH", "1024", "HEIGHT", "768")
  run("insert", "MenuBack", "MainMenu", "", "TMegaButton")
  run("update", "MenuBack", "LEFT", "312", "TOP", "180", "WIDTH", "400", "HEIGHT", "380",
      "COLOR", "E0101820", "FRAMECOLOR", "FF6080A0")
  iMenu.BuildNoise()
  run("insert", "MenuTitle", "MainMenu", "", "TLabelNode")
  run("update", "MenuTitle", "LEFT", "312", "TOP", "200", "WIDTH", "400", "HEIGHT", "60",
      "TEXTLEFT", "0", "TEXTTOP", "0", "TEXTWIDTH", "400", "TEXTHEIGHT", "60",
      "TEXTCOLOR", "FFFFD040", "FONTSIZE", "22", "TEXTALIGN", "CENTER", "TEXTVERTALIGN", "CENTER",
      "TEXT", "VELORAN", "OPACITY", "0", "OPACITYTYPE", "SELF")
  button("NewGameButton", 290, "New game", "iMenu.NewGame()")
  button("OptionsButton", 370, "Options", "iMenu.Options()")
  button("ExitButton", 450, "Exit", "iMenu.Exit()")
  -- Offered once there is a saved game (iMenu.OfferContinue), as far under
  -- Exit as the others stand apart.
  button("ContinueButton", 530, "Continue", "iMenu.Continue()")
  set("ContinueButton::VISIBLE", "0")
  iMenu.BuildAnimations()
  iMenu.BuildOptions()
end

-- Screen noise behind the title: three frames of grain, one a tick.
function iMenu.BuildNoise()
  run("insert", "MenuNoise", "MainMenu", "", "TNoiseGenerator")
  run("update", "MenuNoise", "LEFT", "312", "TOP", "200", "WIDTH", "400", "HEIGHT", "60",
      "BASICNOISELEVEL", "12", "SPLASHTIME", "400")
  for n = 0, 2 do
    local name = "MenuNoise_" .. n
    run("insert", name, "MenuNoise", "", "TImageNode")
    run("update", name, "WIDTH", "400", "HEIGHT", "60", "IMAGE", "interface/noise_" .. n .. ".tga",
        "IMAGEWIDTH", "400", "IMAGEHEIGHT", "60", "IMAGECOLOR", "FFFFFFFF")
  end
  run("update", "MenuNoise", "NOISELEVEL", "12")
end

-- The menu's motion: the title fades in, the noise splashes and the title
-- breathes from then on; a hint types itself under the buttons again and
-- again; the buttons slide in one after the other when the menu comes back
-- from the game.
function iMenu.BuildAnimations()
  run("insert", "MenuTitleIn", "MainMenu", "", "TVarOpacity")
  run("update", "MenuTitleIn", "CONTROL", "MenuTitle", "BEGINVALUE", "0", "ENDVALUE", "100", "TIME", "1200",
      "FUNCTION", "SQRT", "ONVARCOMPLETE", "iMenu.TitleIn()")
  run("insert", "MenuTitleBreath", "MainMenu", "", "TVarOpacity")
  run("update", "MenuTitleBreath", "CONTROL", "MenuTitle", "BEGINVALUE", "100", "ENDVALUE", "55", "TIME", "1500",
      "REPEAT", "0", "REVERSE", "1")
  run("update", "MenuTitleIn", "NEXTVAR", "MenuTitleBreath")

  run("insert", "MenuHint", "MainMenu", "", "TTypeNode")
  run("update", "MenuHint", "LEFT", "312", "TOP", "512", "WIDTH", "400", "HEIGHT", "30",
      "TEXTLEFT", "0", "TEXTTOP", "0", "TEXTWIDTH", "400", "TEXTHEIGHT", "30",
      "TEXTCOLOR", "FF80A0C0", "FONTSIZE", "14", "TEXTALIGN", "CENTER", "TEXTVERTALIGN", "CENTER",
      "VISIBLE", "0", "TEXT", "New game flies the sample mission", "TYPETIME", "60",
      "FADEINTIME", "300", "SHOWTIME", "6000", "FADEOUTTIME", "500",
      "ONFADEINCOMPLETE", "iMenu.HintIn()", "ONFADEOUTCOMPLETE", "iMenu.HintAgain()")

  local slides = { "NewGameButton", "OptionsButton", "ExitButton" }
  for i = #slides, 1, -1 do
    local name = slides[i] .. "Slide"
    run("insert", name, "MainMenu", "", "TVarLeft")
    run("update", name, "CONTROL", slides[i], "BEGINVALUE", "-300", "ENDVALUE", "362", "TIME", "250",
        "FUNCTION", "SQRT")
    if slides[i + 1] then run("update", name, "NEXTVAR", slides[i + 1] .. "Slide") end
  end
  run("update", "ExitButtonSlide", "ONVARCOMPLETE", "log('menu: buttons in place')")

  run("MenuTitleIn::STARTVAR")
  run("MenuHint::SHOW")
end

function iMenu.TitleIn()
  log("menu: title in")
  run("update", "MenuNoise", "NOISELEVEL", "45")
  run("MenuNoise::SPLASH")
end

function iMenu.HintIn()
  if iMenu.hintTyped then return end
  iMenu.hintTyped = true
  log("menu: hint typing")
end

-- The hint types itself again while the menu's buttons show; under the
-- options it stays away.
function iMenu.HintAgain()
  if not iMenu.optionsShown then run("MenuHint::SHOW") end
end

-- The hint under the menu's buttons, typed anew.
function iMenu.Hint(text)
  run("update", "MenuHint", "TEXT", text)
  if not iMenu.optionsShown then run("MenuHint::SHOW") end
end

-- The buttons leave to the left and come back one after the other.
function iMenu.SlideButtons()
  for _, name in ipairs({ "NewGameButton", "OptionsButton", "ExitButton" }) do
    run("update", name, "LEFT", "-300")
  end
  run("NewGameButtonSlide::STARTVAR")
end

function iMenu.Show(on)
  set("MainMenu::VISIBLE", on and "1" or "0")
end

-- The pointer of the menus: the arrow, standing where the desktop takes
-- clicks (the middle of the screen when the menu comes back from the game,
-- where the centre cross stood).
function iMenu.Pointer()
  iHud.Unlight()
  engine_Serv("CURSOR", "CHANGE", "cross")
  engine_Serv("CURSOR", "CHANGE", "arrow")
  engine_Serv("CURSOR", "SETPOS", "511", "383")
  engine_Serv("CURSOR", "SHOW")
end

-- The first New game starts the game (see game.start) and announces the
-- mission; later ones go back to it, and once the mission is over New game
-- flies it again.
function iMenu.NewGame()
  log("menu: new game")
  if iMenu.over then
    if not iMenu.again then return end
    iMenu.Again()
    game.again()
  end
  iMenu.Resume()
end

-- The menu gives way to the game, which runs on.
function iMenu.Resume()
  iMenu.ShowOptions(false)
  iMenu.inGame, iMenu.paused = true, false
  iMenu.Show(false)
  iHud.Show(true)
  engine_Serv("DESKTOP", "MODE", "IMGAME")
  run("update", "desktop", "PAUSE", "0")
  iDialog.Cover(false)
  game.start()
end

function iMenu.Exit()
  log("menu: exit")
  engine_Serv("GAME", "QUIT")
end

-- Esc: from the game to the menu, which pauses it; in the menu of a started
-- game back to the game (from the options first to the menu).
function iMenu.Back()
  if iMenu.optionsShown then
    iMenu.ShowOptions(false)
  elseif iMenu.inGame then
    iMenu.inGame, iMenu.paused = false, true
    -- A message of the game leaves with it; the message of the mission's
    -- end stays over the menu it comes back to.
    if not iMenu.over then iHud.ClearMessage() end
    -- Once the mission is over the first button flies it again.
    run("update", "NewGameButton", "TEXT", iMenu.over and "New game" or "Resume game")
    if not iMenu.over then iMenu.Hint("Resume game or Esc returns to the flight") end
    iMenu.Show(true)
    iHud.Show(false)
    iDialog.Cover(true)
    iMenu.SlideButtons()
    engine_Serv("DESKTOP", "MODE", "IMSHELL")
    -- The game stands still behind the menu.
    run("update", "desktop", "PAUSE", "1")
    iMenu.Pointer()
  elseif game.started and not iMenu.over and get_visible("MainMenu") == 1 then
    iMenu.Resume()
  end
end

-- The mission is over (won or lost): the menu again, where New game flies
-- the mission anew and Continue goes on with the saved game (after a loss
-- each in a ship made anew).
function iMenu.GameOver()
  if not iMenu.inGame then engine_Serv("DESKTOP", "MODE", "IMGAME") iMenu.inGame = true end
  iMenu.over = true
  iMenu.Back()
  iMenu.again = game.canAgain()
  iMenu.ShowOptions(false)
  iMenu.Hint(fight.lostAt and "Ship lost: New game flies the mission again" or
            "The mission is over: New game flies it again")
end

function iMenu.Again()
  iMenu.over = false
  iMenu.Hint("New game flies the sample mission")
end

-- A saved game to go on with: the Continue button under the others, the
-- panel longer and the hint below it.
function iMenu.OfferContinue()
  if iMenu.continueOffered then return end
  iMenu.continueOffered = true
  run("update", "MenuBack", "HEIGHT", "460")
  run("update", "MenuHint", "TOP", "592")
  iMenu.ShowOptions(iMenu.optionsShown)
end

function iMenu.Continue()
  log("menu: continue " .. tostring(game.saveId))
  if iMenu.over then
    if not iMenu.again then return end
    iMenu.Again()
  end
  -- After a restart the menu stays until the saved game is there (see
  -- game.continue); in a started game the load follows at the next tick.
  local flying = game.started
  game.continue()
  if flying then iMenu.Resume() end
end

-- The options: the volumes of the music and of the sounds (the ambience,
-- the interface and the space), in percent of the channels' own levels
-- (sounds.levels), ten steps each; at 0 the channels are muted. Back or Esc
-- returns to the menu's buttons. Each level is kept in the game's settings
-- table (ini.musicVolume, ini.soundVolume), which the engine writes to
-- new.cfg as the game ends and reads back at the next start.
iMenu.options = {
  { name = "Music", level = 100, setting = "musicVolume", channels = { "MUSIC" } },
  { name = "Sound", level = 100, setting = "soundVolume", channels = { "AMBIENCE", "INTERFACE", "SPACE" } },
}

-- The settings are made before the engine reads new.cfg (it reads only the
-- settings the table has), at 100 for a first start.
if engine_IsVar and engine_AddVar then
  for _, option in ipairs(iMenu.options) do
    local path = "ini." .. option.setting
    if engine_IsVar(path) ~= 1 then
      engine_AddVar("ini", option.setting, "TGameObjectIntParam")
      engine_SetVar(path, tostring(option.level))
    end
  end
end

local function optionText(option)
  return option.name .. " volume: " .. option.level .. "%"
end

-- The panel stands where the buttons stood, its rows placed within it.
function iMenu.BuildOptions()
  run("insert", "OptionsPanel", "MainMenu", "", "TMegaButton")
  run("update", "OptionsPanel", "LEFT", "312", "TOP", "280", "WIDTH", "400", "HEIGHT", "220", "VISIBLE", "0")
  for i, option in ipairs(iMenu.options) do
    local top = 10 + (i - 1) * 70
    local text = "Option" .. option.name
    run("insert", text, "OptionsPanel", "", "TLabelNode")
    run("update", text, "LEFT", "20", "TOP", tostring(top), "WIDTH", "230", "HEIGHT", "48",
        "TEXTLEFT", "0", "TEXTTOP", "0", "TEXTWIDTH", "230", "TEXTHEIGHT", "48",
        "TEXTCOLOR", "FFFFFFFF", "FONTSIZE", "16", "TEXTVERTALIGN", "CENTER", "TEXT", optionText(option))
    button(text .. "Down", top, "-", "iMenu.ChangeOption(" .. i .. ", -10)", "OptionsPanel", 250, 46)
    button(text .. "Up", top, "+", "iMenu.ChangeOption(" .. i .. ", 10)", "OptionsPanel", 304, 46)
  end
  button("OptionsBackButton", 160, "Back", "iMenu.ShowOptions(false)", "OptionsPanel", 50)
end

-- The options panel in place of the menu's buttons, or the buttons again.
function iMenu.ShowOptions(on)
  local was = iMenu.optionsShown
  iMenu.optionsShown = on
  -- The buttons that come or go are not under the pointer's last move: none
  -- stays lit (the next move lights the one under the pointer).
  iHud.Unlight()
  set("OptionsPanel::VISIBLE", on and "1" or "0")
  if on then
    set("MenuHint::VISIBLE", "0")
  elseif was then
    run("MenuHint::SHOW")
  end
  for _, name in ipairs({ "NewGameButton", "OptionsButton", "ExitButton" }) do
    set(name .. "::VISIBLE", on and "0" or "1")
  end
  set("ContinueButton::VISIBLE", (iMenu.continueOffered and not on) and "1" or "0")
end

function iMenu.Options()
  log("menu: options")
  iMenu.ShowOptions(true)
end

-- Sets an option's level, within 0 to 100 in its steps of ten, gives it to
-- its channels and to its setting, and shows it.
local function setOption(option, level)
  option.level = math.max(0, math.min(100, math.floor(level / 10 + 0.5) * 10))
  for _, channel in ipairs(option.channels) do
    local volume = math.floor(sounds.levels[channel] * option.level / 100 + 0.5)
    if volume < 1 then
      engine_Sound("MUTE", channel, "ON")
    else
      engine_Sound("VOLUME", channel, tostring(volume))
    end
  end
  engine_SetVar("ini." .. option.setting, tostring(option.level))
  run("update", "Option" .. option.name, "TEXT", optionText(option))
end

-- Moves an option's level by the step.
function iMenu.ChangeOption(index, step)
  local option = iMenu.options[index]
  setOption(option, option.level + step)
  log("menu: " .. string.lower(option.name) .. " volume " .. option.level)
end

-- The levels the settings kept, once the engine has read them (it opens the
-- loading right after): a setting that holds no number keeps the level.
local loadingOpen = iLoading.Open
function iLoading.Open(args)
  loadingOpen(args)
  for _, option in ipairs(iMenu.options) do
    local level = tonumber(engine_GetVar("ini." .. option.setting))
    if level and level ~= option.level then setOption(option, level) end
  end
end
