-- The console panel: the last lines of the engine console, shown and hidden
-- with the "~" key (with or without Shift).
iConsole = iConsole or {}
iConsole.lines = {}
iConsole.shown = 12

function iConsole.Build()
  run("insert", "ConsolePanel", "desktop", "", "TMegaButton")
  run("update", "ConsolePanel", "LEFT", "0", "TOP", "0", "WIDTH", "1024", "HEIGHT", "200",
      "COLOR", "D0000000", "FRAMECOLOR", "FF40A040", "VISIBLE", "0")
  for i = 1, iConsole.shown do
    local name = "ConsoleLine" .. i
    run("insert", name, "ConsolePanel", "", "TLabelNode")
    run("update", name, "LEFT", "6", "TOP", tostring(4 + (i - 1) * 16), "WIDTH", "1010", "HEIGHT", "16",
        "TEXTWIDTH", "1010", "TEXTHEIGHT", "16", "TEXTCOLOR", "FF80FF80", "FONTSIZE", "12")
  end
  -- The key works whether the panel shows or not, typed bare or with
  -- either Shift (a tilde): a hot key fires only with its own Shift keys.
  for name, key in pairs({ ConsoleKey = "~", ConsoleKeyLShift = "LSHIFT+~", ConsoleKeyRShift = "RSHIFT+~" }) do
    run("insert", name, "desktop", "", "TMegaButton")
    run("update", name, "WIDTH", "0", "HEIGHT", "0", "HOTKEY", key, "ONKEYDOWN", "iConsole.Toggle()")
  end
  iConsole.built = true
  iConsole.Show()
end

-- Writes the last lines into the panel's labels.
function iConsole.Show()
  if not iConsole.built then return end
  local first = #iConsole.lines - iConsole.shown
  for i = 1, iConsole.shown do
    set("ConsoleLine" .. i .. "::TEXT", iConsole.lines[first + i] or "")
  end
end

function iConsole.AddLine(text)
  table.insert(iConsole.lines, text)
  if #iConsole.lines > 200 then table.remove(iConsole.lines, 1) end
  iConsole.Show()
end

function iConsole.Clear()
  iConsole.lines = {}
  iConsole.Show()
end

-- Open, the console stands alone over the game: the heads-up display gives
-- way until it closes (its texts would cross the console's lines).
function iConsole.Toggle()
  iConsole.open = get_visible("ConsolePanel") ~= 1
  set("ConsolePanel::VISIBLE", iConsole.open and "1" or "0")
  iHud.Show(iHud.shown)
  log("console visible " .. get_visible("ConsolePanel"))
end
