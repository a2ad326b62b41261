-- The main menu: a panel with the title and three buttons, drawn over the
-- sample scene while the game is in the shell mode.
iMenu = iMenu or {}

local function button(name, top, text, click)
  run("insert", name, "MainMenu", "", "TMegaButton")
  run("update", name, "LEFT", "362", "TOP", tostring(top), "WIDTH", "300", "HEIGHT", "48",
      "COLOR", "F0203048", "FRAMECOLOR", "FF80A0C0",
      "TEXTLEFT", "0", "TEXTTOP", "0", "TEXTWIDTH", "300", "TEXTHEIGHT", "48",
      "TEXTCOLOR", "FFFFFFFF", "FONTSIZE", "20", "TEXTALIGN", "CENTER", "TEXTVERTALIGN", "CENTER",
      "TEXT", text, "ONMOUSECLICK", click)
end

function iMenu.Build()
  run("insert", "MainMenu", "desktop", "", "TMegaButton")
  run("update", "MainMenu", "LEFT", "0", "TOP", "0", "WIDTH", "1024", "HEIGHT", "768")
  run("insert", "MenuBack", "MainMenu", "", "TMegaButton")
  run("update", "MenuBack", "LEFT", "312", "TOP", "180", "WIDTH", "400", "HEIGHT", "380",
      "COLOR", "E0101820", "FRAMECOLOR", "FF6080A0")
  run("insert", "MenuTitle", "MainMenu", "", "TLabelNode")
  run("update", "MenuTitle", "LEFT", "312", "TOP", "200", "WIDTH", "400", "HEIGHT", "60",
      "TEXTLEFT", "0", "TEXTTOP", "0", "TEXTWIDTH", "400", "TEXTHEIGHT", "60",
      "TEXTCOLOR", "FFFFD040", "FONTSIZE", "22", "TEXTALIGN", "CENTER", "TEXTVERTALIGN", "CENTER",
      "TEXT", "VELORAN")
  button("NewGameButton", 290, "New game", "iMenu.NewGame()")
  button("OptionsButton", 370, "Options", "iMenu.Options()")
  button("ExitButton", 450, "Exit", "iMenu.Exit()")
end

function iMenu.Show(on)
  set("MainMenu::VISIBLE", on and "1" or "0")
end

function iMenu.NewGame()
  log("menu: new game")
  iMenu.inGame = true
  iMenu.Show(false)
  engine_Serv("DESKTOP", "MODE", "IMGAME")
end

function iMenu.Options()
  log("menu: options")
end

function iMenu.Exit()
  log("menu: exit")
  engine_Serv("GAME", "QUIT")
end

-- Esc in the game brings the menu back.
function iMenu.Back()
  if not iMenu.inGame then return end
  iMenu.inGame = false
  iMenu.Show(true)
  engine_Serv("DESKTOP", "MODE", "IMSHELLOVERCINEMA")
end
