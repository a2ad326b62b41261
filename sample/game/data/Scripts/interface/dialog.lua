-- The dialog panel: the speaker's name and duty, the line and a button for
-- each answer, numbered, lit while the pointer stands on it; a click on a
-- button or its number key picks its answer
-- through engine_GetDialog, and the panel closes when the dialog ends. While
-- it is open the heads-up display gives way to the arrow pointer.
iDialog = iDialog or {}
iDialog.maxAnswers = 6

local function label(name, top, height, color, size)
  run("insert", name, "DialogPanel", "", "TLabelNode")
  run("update", name, "LEFT", "20", "TOP", tostring(top), "WIDTH", "760", "HEIGHT", tostring(height),
      "TEXTLEFT", "0", "TEXTTOP", "0", "TEXTWIDTH", "760", "TEXTHEIGHT", tostring(height),
      "TEXTCOLOR", color, "FONTSIZE", tostring(size))
end

function iDialog.Build()
  run("insert", "DialogPanel", "desktop", "", "TMegaButton")
  run("update", "DialogPanel", "LEFT", "112", "TOP", "380", "WIDTH", "800", "HEIGHT", "360",
      "COLOR", "E0101828", "FRAMECOLOR", "FF80A0C0", "VISIBLE", "0")
  label("DialogSpeaker", 12, 28, "FFFFD040", 20)
  label("DialogLine", 48, 56, "FFFFFFFF", 18)
  for i = 1, iDialog.maxAnswers do
    local name = "DialogAnswer" .. i
    run("insert", name, "DialogPanel", "", "TMegaButton")
    run("update", name, "LEFT", "20", "TOP", tostring(112 + (i - 1) * 40), "WIDTH", "760", "HEIGHT", "34",
        "COLOR", "F0203048", "FRAMECOLOR", "FF6080A0",
        "TEXTLEFT", "12", "TEXTTOP", "0", "TEXTWIDTH", "748", "TEXTHEIGHT", "34",
        "TEXTCOLOR", "FFC0E0FF", "FONTSIZE", "16", "TEXTVERTALIGN", "CENTER")
    iHud.Pointable(name, "F0203048", "FF6080A0")
    iHud.Clickable(name, "iDialog.Choose(" .. i .. ")")
    run("insert", "DialogKey" .. i, "DialogPanel", "", "TMegaButton")
    run("update", "DialogKey" .. i, "WIDTH", "0", "HEIGHT", "0", "HOTKEY", tostring(i),
        "ONKEYDOWN", "iDialog.Choose(" .. i .. ")")
  end
  -- The keys work only while the panel shows.
  run("update", "DialogPanel", "ENABLED", "0")
  iDialog.built = true
end

-- The record of engine_GetDialog as a table: NPCName, NPCDuty, NPCHead,
-- NPCCue and the list answers.
function iDialog.Parse(record)
  local r = { answers = {} }
  for key, value in string.gmatch(record, "([^=%^]+)=([^%^]*)%^") do
    local n = string.match(key, "^Answer_(%d+)$")
    if n then r.answers[tonumber(n)] = value else r[key] = value end
  end
  return r
end

-- Shows a record; the empty record closes the panel. Answers the record.
function iDialog.Show(record)
  local wasOpen = iDialog.open
  iDialog.record = record
  iDialog.open = record ~= nil and record ~= ""
  if iDialog.built then
    set("DialogPanel::VISIBLE", iDialog.open and "1" or "0")
    run("update", "DialogPanel", "ENABLED", iDialog.open and "1" or "0")
    if iDialog.open and not wasOpen then
      iHud.Show(false)
      engine_Serv("DESKTOP", "MODE", "IMSHELL")
      iMenu.Pointer()
    elseif wasOpen and not iDialog.open then
      iDialog.Closed()
    end
  end
  if not iDialog.open or not iDialog.built then return record end
  local r = iDialog.Parse(record)
  set("DialogSpeaker::TEXT", (r.NPCName or "") .. " - " .. (r.NPCDuty or ""))
  set("DialogLine::TEXT", r.NPCCue or "")
  for i = 1, iDialog.maxAnswers do
    local answer = r.answers[i]
    -- Each answer with the number key that picks it.
    set("DialogAnswer" .. i .. "::TEXT", answer and (i .. ". " .. answer) or "")
    set("DialogAnswer" .. i .. "::VISIBLE", answer and "1" or "0")
  end
  return record
end

-- Loads a dialog of data/Dialogs and shows its first record.
function iDialog.Open(file, first, second)
  engine_LoadDialog(file, first or "", second or "")
  return iDialog.Show(engine_GetDialog(0))
end

-- The dialog's end: the game again, and whoever opened it told.
function iDialog.Closed()
  if iMenu.inGame then
    iHud.Show(true)
    engine_Serv("DESKTOP", "MODE", "IMGAME")
  end
  local closed = iDialog.onClose
  iDialog.onClose = nil
  if closed then closed() end
end

-- The pause menu stands over a talk: while it shows, the panel is hidden and
-- takes no keys or clicks; back in the game the talk goes on where it was.
function iDialog.Cover(covered)
  if not iDialog.built or not iDialog.open then return end
  set("DialogPanel::VISIBLE", covered and "0" or "1")
  run("update", "DialogPanel", "ENABLED", covered and "0" or "1")
  if not covered then
    iHud.Show(false)
    engine_Serv("DESKTOP", "MODE", "IMSHELL")
    iMenu.Pointer()
  end
end

-- Picks answer n (from 1), one the panel shows: a number key of an answer
-- the record has not does nothing.
function iDialog.Choose(n)
  if not iDialog.open then return "" end
  if not iDialog.Parse(iDialog.record).answers[n] then return iDialog.record end
  return iDialog.Show(engine_GetDialog(n))
end
