-- Sample effects: the engine builds a template for each entry it knows the
-- type of and writes the template's handle back as hex. Other scripts add
-- entries of their own (the lens flares of mesh.lua): these join them.
local templates = {
  -- A soft grey puff blended by its alpha; it grows as it rises and fades
  -- out when it comes close to the camera.
  smoke_puff = {
    id = "smoke_puff", type = "particle_alpha",
    texture = "fx/smoke_puff.tga",
    StartSize = 1, EndSize = 3.5,
    ColorController = "CameraDist", CameraDistFactor = 2,
  },
  -- A hot spark added onto the scene; its texture runs through a sequence
  -- of four frames over its life and it shrinks as it cools.
  spark = {
    id = "spark", type = "particle",
    textures = "fx/spark0000.bmp",
    StartSize = 1, EndSize = 0.4,
  },
  -- The glow of a lamp: the lamp sets its colour and size.
  fx_simple_lamp = {
    id = "fx_simple_lamp", type = "particle",
    texture = "fx/lamp_glow.tga",
    StartSize = 1, EndSize = 1,
  },
  -- The exhaust ribbon of an engine nozzle: a blue-white band half a second
  -- long behind each nozzle of a ship under thrust.
  engine_jet = {
    id = "engine_jet", type = "nozzlejet",
    lifetime = 0.5, color = "C0A0C8FF", thickness = 1.5, spawntimer_sec = 0.05,
  },
}
fx = fx or {}
for key, entry in pairs(templates) do fx[key] = entry end
