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
  -- A hot piece of a destroyed ship: its body is one of the pieces of the
  -- debris model (mesh.debris), in a glow that cools and shrinks.
  debris = {
    id = "debris", type = "particle",
    texture = "fx/lamp_glow.tga", mesh = "debris",
    StartSize = 1, EndSize = 0.3,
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
  -- A shower of sparks thrown out of a point, with a crack on the space
  -- channel; it goes when its last spark has cooled.
  sample_spark_burst = {
    id = "sample_spark_burst", type = "burst",
    numParticles = 24, vmin = 12, vmax = 24, MinSize = 2, MaxSize = 3,
    MinLifeTime = 1.1, MaxLifeTime = 1.9, particleID = "spark",
    color = "FFFFE080", color2 = "00FF3000", friction = 60,
    sounds = { { id = "sample_blast" } },
  },
  -- Pieces of hull thrown out of a destroyed ship; they drift apart,
  -- slowing, and cool over a few seconds.
  sample_debris_burst = {
    id = "sample_debris_burst", type = "burst",
    numParticles = 6, vmin = 5, vmax = 12, MinSize = 2, MaxSize = 3,
    MinLifeTime = 3, MaxLifeTime = 5, particleID = "debris",
    color = "FFFFB060", color2 = "00602000", friction = 15,
  },
  sample_blast = {
    id = "sample_blast", type = "sound",
    name = "sounds/space/shot.ogg", minrange = 40, maxrange = 600, priority = 1,
  },
  -- A trail of grey puffs, four a second, rising from its point.
  sample_smoke_trail = {
    id = "sample_smoke_trail", type = "smoke_alpha",
    vmin = 1.5, vmax = 2.5, MinSize = 3, MaxSize = 4, MinLifeTime = 2.2, MaxLifeTime = 3.2,
    particleID = "smoke_puff", color = "A0B0B0B8", color2 = "00505058", friction = 20,
    frequency = 7,
  },
  -- A warm glow on a point of the scene.
  sample_glow = {
    id = "sample_glow", type = "glow",
    size = 6, color = "FFFFB060", texture = "fx/lamp_glow.tga",
  },
  -- A green beam from the sample ship to the station, with sparks where it
  -- meets a ship and a flash on the station's shield.
  sample_laser = {
    id = "sample_laser", type = "laser",
    lifetime = 0.6, color = "FF50FF70", thickness = 2.5, texture = "fx/laser.bmp",
    bursts = { { id = "sample_spark_burst", size = 1 } },
  },
  sample_shield_flash = {
    id = "sample_shield_flash", type = "shield",
    mesh = "shield_flash", gloweffect = "sample_glow",
    intensity_keys = { { percents = 0, intensity = 1 }, { percents = 100, intensity = 0 } },
  },
  -- A portal that opens for the first quarter of its animation and starts
  -- closing at three quarters (its hold part loops until it is told to close).
  sample_portal = { id = "sample_portal", type = "portal", mesh = "portal", t1 = 25, t2 = 75 },
  -- A red arrow at the station's front dock pointing at the player's ship
  -- for ten minutes.
  sample_pointer = { id = "sample_pointer", type = "directed_mesh", LifeTime = 600, meshname = "pointer" },
  -- A scorch mark on a ship's hull: it darkens over half a second, then
  -- fades out over six.
  sample_hull_mark = {
    id = "sample_hull_mark", type = "defect", texture = "fx/smoke_puff.tga",
    LifeTime = 6, SpawnTime = 0.5, size = 1.6, color = "F0201810", color2 = "00201810",
  },
  -- A translucent sphere round each bounding sphere of a ship, when Show
  -- BSpheres is on in the setup program's debug page (the engine gives it the
  -- sphere's radius and its colour: white round a sphere holding a mesh,
  -- green round one without).
  fx_testsphere = {
    id = "fx_testsphere", type = "sphere", mesh = "fx_sphere", r = 1, color = "FFFFFF", opacity = 1,
  },
}
fx = fx or {}
for key, entry in pairs(templates) do fx[key] = entry end

-- Gun shots: a warm tracer 40 units long flying at 160 units a second for
-- 1.2 s, a thin hot line in a soft glow, that throws the hit burst where it
-- strikes.
fx.gun_tracer = {
  id = "gun_tracer", type = "bullet", texture = "fx/tracer.bmp",
  velocity = 160, lifetime = 1.2, len = 40, startsize = 1.5, endsize = 1, color = "FFFFD060",
  bursts = { { id = "gun_hit", size = 2 } },
}
-- The fight's shots: the same tracer, longer, reaching about 1200 units; at
-- some 3000 units a second with the shooter's speed they meet a moving target
-- where the guns lead it.
fx.long_tracer = {
  id = "long_tracer", type = "bullet", texture = "fx/tracer.bmp",
  velocity = 2900, lifetime = 0.4, len = 120, startsize = 1.5, endsize = 1, color = "FFFFD060",
  bursts = { { id = "gun_hit", size = 2 } },
}
-- Sparks thrown out where a shot strikes.
fx.gun_hit = {
  id = "gun_hit", type = "burst",
  numParticles = 12, vmin = 10, vmax = 20, MinSize = 1, MaxSize = 2,
  MinLifeTime = 0.4, MaxLifeTime = 0.8, particleID = "spark",
  color = "FFFFE080", color2 = "00FF3000", friction = 60,
}
-- A dark scorch left on a hull where a shot struck it once the shield was
-- down; it fades over a few seconds.
fx.gun_scorch = {
  id = "gun_scorch", type = "defect",
  texture = "fx/lamp_glow.tga", LifeTime = 4, size = 3, color = "FF302010", color2 = "00000000",
}
