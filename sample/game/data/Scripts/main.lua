-- Sample game script: the tables and functions the engine calls.

gameTime = 0
ticks = 0

iProfiles = { CurProfileId = "" }
function iProfiles.Save() end

iRootMenu = { BuildVersion = "" }

iLoading = {}
function iLoading.Open(args)
  iLoading.args = args
end

iDesktop = { DebugStart = 0 }
iDebug = {}
function iDebug.SetVisible(v) iDebug.visible = v end

function log(...) print(...) end

function beh_Init()
  gameTime = 0
end

-- Called by the engine with the milliseconds gathered since the last call.
function obj_Tick(ms)
  ticks = ticks + 1
  gameTime = gameTime + ms
end
