-- Sample mesh table: each entry names a model file "<path>/<name>.cm"; an
-- animation file "<name>.cma" beside it brings its key frames.
local dataFolder = string.gsub(debug.getinfo(1, "S").source, "^@(.-)[Ss]cripts[/\\][^/\\]*$", "%1")

mesh = {
  -- A radar mast whose dish turns once every three seconds.
  radar = { name = "radar", path = dataFolder .. "models" },
  -- A blob whose bulge grows over one second (a morph target and its track).
  blob = { name = "blob", path = dataFolder .. "models" },
}
