-- The cinema layer: the desktop's video player, a full-screen video node in
-- which "DESKTOP" "PLAYVIDEO" shows clips of data/cinematics, and the main
-- menu's key I, which shows the intro clip and comes back to the menu at
-- the clip's end.
iCinema = iCinema or {}
-- The sample has no subtitles; the desktop starts and stops them around clips.
iSubtitles = iSubtitles or { Start = function(name) end, Stop = function() end }

function iCinema.Build()
  run("insert", "CinemaLayer", "desktop", "", "TMegaButton")
  run("update", "CinemaLayer", "WIDTH", "0", "HEIGHT", "0", "VISIBLE", "0")
  run("insert", "VideoPlayer", "CinemaLayer", "", "TVideoNode")
  run("update", "VideoPlayer", "LEFT", "0", "TOP", "0", "WIDTH", "1024", "HEIGHT", "768", "COLOR", "FF000000")
  run("insert", "IntroKey", "MainMenu", "", "TMegaButton")
  run("update", "IntroKey", "WIDTH", "0", "HEIGHT", "0", "HOTKEY", "I", "ONKEYDOWN", "iCinema.PlayIntro()")
end

-- The intro clip over the whole screen, the menu and its arrow hidden while
-- it plays (the desktop draws the cursor layer over everything).
function iCinema.PlayIntro()
  if iMenu.inGame or iCinema.playing then return end
  iCinema.playing = true
  log("cinema: the intro starts")
  iMenu.Show(false)
  -- A message over the menu leaves with it.
  iHud.ClearMessage()
  engine_Serv("CURSOR", "HIDE")
  set("CinemaLayer::VISIBLE", "1")
  engine_Serv("DESKTOP", "MODE", "IMCINEMA")
  engine_Serv("DESKTOP", "PLAYVIDEO", "intro", "iCinema.Done()")
end

-- The clip's end (or its stop): the menu again.
function iCinema.Done()
  iCinema.playing = false
  log("cinema: the intro ended")
  set("CinemaLayer::VISIBLE", "0")
  iMenu.Show(true)
  engine_Serv("CURSOR", "SHOW")
  engine_Serv("DESKTOP", "MODE", "IMSHELL")
end
