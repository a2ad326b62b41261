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
end
