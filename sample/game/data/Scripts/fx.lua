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

-- Gun shots: a warm tracer 40 units long flying at 160 units a second for
-- 1.2 s; the plain one, and one that throws the hit burst where it strikes.
fx.gun_tracer_plain = {
  id = "gun_tracer_plain", type = "bullet",
  velocity = 160, lifetime = 1.2, len = 40, startsize = 1.5, endsize = 1, color = "FFFFD060",
}
fx.gun_tracer = {
  id = "gun_tracer", type = "bullet",
  velocity = 160, lifetime = 1.2, len = 40, startsize = 1.5, endsize = 1, color = "FFFFD060",
  bursts = { { id = "gun_hit", size = 2 } },
}
-- Sparks thrown out where a shot strikes.
fx.gun_hit = {
  id = "gun_hit", type = "burst",
  numParticles = 12, vmin = 10, vmax = 20, MinSize = 1, MaxSize = 2,
  MinLifeTime = 0.4, MaxLifeTime = 0.8, particleID = "spark",
  color = "FFFFE080", color2 = "00FF3000", friction = 60,
}
