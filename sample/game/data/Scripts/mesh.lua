-- Sample mesh types: the models and the physics of the ship, the station and
-- the asteroids. The model of an entry is "<path>/<name>.cm" in the game
-- folder. Angles are degrees, times seconds, speeds units per second.
-- ph_Type names the size class: "small" ships steer and avoid, "big" and
-- "field" objects stay where they are placed.

-- The physics of objects that stay where they are placed (the station, the
-- screen, the radar post).
local standing = {
  ph_Type = "big", ph_UseInFindWay = "true",
  ph_MaxVelocity = 1, ph_AccelerateTime = 10, ph_StaticRotate90Time = 60,
  ph_StartMoveAngle = 10, ph_MaxPitchAngle = 5, ph_RotateDistance = 2000,
  ph_RotateForceMultiply = 0.1, ph_RotateFading = 1, ph_MaxRotateVelocity = 1,
  ph_RollForceMultiply = 0.1, ph_RollFading = 1, ph_MaxRollAngle = 1,
}

mesh = {
  ship = {
    path = "data/models", name = "ship",
    -- The engines: a jet (once its effect template is loaded) and an orange
    -- flickering glow at each nozzle.
    nozzles = {
      {helper_name = "nozzle_l", fx_name = "engine_jet", size = 1.6, texture = "", color = "E0FF8030",
       percents = 25, frequency = 4},
      {helper_name = "nozzle_r", fx_name = "engine_jet", size = 1.6, texture = "", color = "E0FF8030",
       percents = 25, frequency = 4},
    },
    -- Position lights at the wing tips (the model's lights), blinking once
    -- a second, the port one half a period behind.
    flares = {
      {max_point_name = "lamp_wing_l", animation = "BLINK", phase = 0, frequency = 1, dynamic = 0, size = 2.5,
       texture = ""},
      {max_point_name = "lamp_wing_r", animation = "BLINK", phase = 3.1416, frequency = 1, dynamic = 0, size = 2.5,
       texture = ""},
    },
    physic_params = {
      ph_Type = "small", ph_UseInFindWay = "true",
      ph_MaxVelocity = 200, ph_AccelerateTime = 4, ph_StaticRotate90Time = 2,
      ph_StartMoveAngle = 30, ph_MaxPitchAngle = 60, ph_RotateDistance = 300,
      ph_RotateForceMultiply = 4, ph_RotateFading = 2, ph_MaxRotateVelocity = 90,
      ph_RollForceMultiply = 8, ph_RollFading = 4, ph_MaxRollAngle = 45,
    },
    -- What the player's ship makes of its engine power and versatility (0 at
    -- "min", 100 at "max"): at full power its top speed is 120 and it takes
    -- four seconds to reach it; at full versatility it rolls and turns as
    -- its physics values above say.
    minmax_ph_param = {
      maxVelocity = {min = 40, max = 120}, accelerateTime = {min = 8, max = 4},
      rollForceMultiply = {min = 4, max = 8}, rollFading = {min = 2, max = 4}, rollAngle = {min = 20, max = 45},
      rotateVelocity = {min = 45, max = 90}, rotateMass = {min = 0.5, max = 0.25},
    },
  },
  station = {
    path = "data/models", name = "station",
    -- The ring turns about the station's axis, placed on its body.
    cylinders = {
      {mesh = "station_ring", frequency = 0.05, type = "z", onship_object = "base"},
    },
    physic_params = standing,
  },
  container = {
    path = "data/models", name = "asteroid",
    -- Destroyed, it leaves a wreck that appears after a second where it was,
    -- drifts for twenty seconds and then goes.
    destroyFx = {
      {class = "TDestroyFxAbandonedLink", mesh = "wreck", time = 1, lifetime = 20},
    },
    physic_params = {
      ph_Type = "container", ph_UseInFindWay = "true",
      ph_MaxVelocity = 20, ph_AccelerateTime = 6, ph_StaticRotate90Time = 4,
      ph_StartMoveAngle = 10, ph_MaxPitchAngle = 90, ph_RotateDistance = 100,
      ph_RotateForceMultiply = 1, ph_RotateFading = 1, ph_MaxRotateVelocity = 30,
      ph_RollForceMultiply = 1, ph_RollFading = 1, ph_MaxRollAngle = 10,
    },
  },
  asteroid = {
    path = "data/models", name = "asteroid",
    physic_params = {
      ph_Type = "field", ph_UseInFindWay = "true",
      ph_MaxVelocity = 5, ph_AccelerateTime = 20, ph_StaticRotate90Time = 30,
      ph_StartMoveAngle = 10, ph_MaxPitchAngle = 90, ph_RotateDistance = 500,
      ph_RotateForceMultiply = 0.2, ph_RotateFading = 0.5, ph_MaxRotateVelocity = 10,
      ph_RollForceMultiply = 0.2, ph_RollFading = 0.5, ph_MaxRollAngle = 5,
    },
  },
  -- The container the launcher puts out: the same rock, which bursts in
  -- debris where it is struck (a projectile's destroy effects are bursts,
  -- never wrecks).
  container_shot = {
    path = "data/models", name = "asteroid",
    destroyFx = {
      {class = "TDestroyFxLink", fx = "sample_debris_burst", time = 0},
    },
  },
  -- What is left of a destroyed container: a drifting piece of rock.
  wreck = {
    path = "data/models", name = "asteroid",
    physic_params = {
      ph_Type = "container", ph_UseInFindWay = "false",
      ph_MaxVelocity = 10, ph_AccelerateTime = 6, ph_StaticRotate90Time = 8,
      ph_StartMoveAngle = 10, ph_MaxPitchAngle = 90, ph_RotateDistance = 100,
      ph_RotateForceMultiply = 1, ph_RotateFading = 1, ph_MaxRotateVelocity = 20,
      ph_RollForceMultiply = 1, ph_RollFading = 1, ph_MaxRollAngle = 10,
    },
  },
  -- A screen showing the sample clip (its material plays Textures/clip.avi).
  screen = {
    path = "data/models", name = "screen",
    physic_params = standing,
  },
  -- A radar post: its dish, a part of its own, turns once every three
  -- seconds by the track the model holds.
  radar_post = {
    path = "data/models", name = "radar_post",
    adsubobjects = { "dish" },
    physic_params = standing,
  },
  -- The ship's gun turret (its gun model is gunmodel.turret).
  turret = {
    path = "data/models", name = "turret",
  },
  -- The station's ring: a part drawn and turned by the station.
  station_ring = {
    path = "data/models", name = "station_ring",
  },
  -- The sample planet system's sky (the environment model's "sky:sample_sky")
  -- with its generated stars, and the planets' models.
  sample_sky = {
    path = "data/models/space", name = "sky.cm",
    Stars = { maxstars = 1500, maxbigstars = 80 },
    DustParticles = { DustLen = 15, BaseColor = "FFB0A890", DecayConstant = 4000, LenghDecayConstant = 1500 },
  },
  planet_red = { path = "data/models/space", name = "planet_red" },
  planet_blue = { path = "data/models/space", name = "planet_blue" },
  -- An anchor: a point the AI ships guard; it is not drawn.
  anchor = {
    path = "data/models", name = "asteroid", dont_use_mesh = "1",
    physic_params = {
      ph_Type = "field", ph_UseInFindWay = "false",
      ph_MaxVelocity = 1, ph_AccelerateTime = 10, ph_StaticRotate90Time = 60,
      ph_StartMoveAngle = 10, ph_MaxPitchAngle = 5, ph_RotateDistance = 2000,
      ph_RotateForceMultiply = 0.1, ph_RotateFading = 1, ph_MaxRotateVelocity = 1,
      ph_RollForceMultiply = 0.1, ph_RollFading = 1, ph_MaxRollAngle = 1,
    },
  },
}

-- A destroyed ship bursts into sparks and pieces of hull, and half a second
-- later its wreck takes its place (the ship and its lights are seen no more):
-- the scorched hull with its wings torn off, drifting for fifteen seconds. A
-- ship smokes from its port nozzle while its hull is at half or below.
mesh.ship.destroyFx = {
  {class = "TDestroyFxLink", fx = "sample_spark_burst", time = 0},
  {class = "TDestroyFxLink", fx = "sample_debris_burst", time = 0},
  {class = "TDestroyFxAbandonedLink", mesh = "ship_wreck", time = 0.5, lifetime = 15},
}
mesh.ship_wreck = { path = "data/models", name = "ship_wreck", physic_params = mesh.wreck.physic_params }
mesh.ship.damageFx = {
  {class = "TGameObjectDamageFxLink", fx = "sample_smoke_trail", helperId = "nozzle_l", procent = 50,
   param = "durability"},
}

-- The rocket: fast, turning quickly towards its target; sparks burst where
-- it strikes.
mesh.general_missile = {
  path = "data/models", name = "missile",
  destroyFx = {
    {class = "TDestroyFxLink", fx = "sample_spark_burst", time = 0},
  },
  physic_params = {
    ph_Type = "missile", ph_UseInFindWay = "false",
    ph_MaxVelocity = 260, ph_AccelerateTime = 0.5, ph_StaticRotate90Time = 0.4,
    ph_StartMoveAngle = 90, ph_MaxPitchAngle = 90, ph_RotateDistance = 40,
    ph_RotateForceMultiply = 4, ph_RotateFading = 2, ph_MaxRotateVelocity = 360,
    ph_RollForceMultiply = 1, ph_RollFading = 1, ph_MaxRollAngle = 1,
  },
}

-- Gun models: the model is "<mesh path>/<gun name>.cm"; turning speeds in
-- degrees per second, limits in degrees (left and right of ahead, above and
-- below the level).
gunmodel = {
  turret = {
    mesh = "turret", type = "turret",
    physic_params = {
      TurretRotV = 40, BurrelRotV = 30,
      RighTurretAngle = 180, LefTurretAngle = -180, UpBurrelAngle = 80, DownBurrelAngle = 0,
    },
  },
}

-- The ship's exchangeable parts: a pod under each wing (a wing part with its
-- own engine nozzle, whose jet and glow the ship drives while the pod is
-- mounted), a forward gun beside the hull on each side (gun model "gun") and
-- a laser ray under the nose (the ship's ray object "mesh:laser1" names the
-- mesh entry "laser"; its emitter is an additional sub-object).
mesh.ship.rays = { lasers = { "mesh:laser1" } }

-- The player's ship: the sample fighter drawn four times as large (its own
-- model, "player_ship.cm", with every named point and sphere scaled alike),
-- so that it reads in the chase view; its jets and lamps grow with it.
local function copied(t)
  if type(t) ~= "table" then return t end
  local c = {}
  for k, v in pairs(t) do c[k] = copied(v) end
  return c
end
mesh.player_ship = copied(mesh.ship)
mesh.player_ship.name = "player_ship"
for _, n in ipairs(mesh.player_ship.nozzles) do n.size = n.size * 4 end
for _, f in ipairs(mesh.player_ship.flares) do f.size = f.size * 4 end
-- Its wreck is as large as it.
mesh.player_ship.destroyFx[3].mesh = "player_wreck"
mesh.container_shot.physic_params = mesh.container.physic_params
mesh.player_wreck = { path = "data/models", name = "player_wreck", physic_params = mesh.wreck.physic_params }
mesh.wingpod = {
  path = "data/models", name = "wingpod",
  nozzles = {
    {helper_name = "nozzle", fx_name = "engine_jet", size = 1.0, texture = "", color = "C0FF8030",
     percents = 25, frequency = 4},
  },
}
-- A wing pod is an item too: its gun model of the type "wing" makes it a
-- wing part of the ship that carries it.
gunmodel.wingpod = {
  mesh = "wingpod", type = "wing",
  physic_params = {
    TurretRotV = 0, BurrelRotV = 0,
    RighTurretAngle = 0, LefTurretAngle = 0, UpBurrelAngle = 0, DownBurrelAngle = 0,
  },
}
mesh.gun = { path = "data/models", name = "gun" }
mesh.laser = { path = "data/models", name = "laser", adsubobjects = { "emitter" } }
-- Items of the type "gun" (the sample's rocket gun and launcher) use it too.
gunmodel.gun = {
  mesh = "gun", type = "gun",
  physic_params = {
    TurretRotV = 0, BurrelRotV = 0,
    RighTurretAngle = 0, LefTurretAngle = 0, UpBurrelAngle = 0, DownBurrelAngle = 0,
  },
}

-- The ship's cockpit: a gun model drawn in the ship's cockpit slot, with the
-- pilot's eye and line of sight as its helpers; it never turns.
mesh.cockpit = { path = "data/models", name = "cockpit" }
gunmodel.cockpit = {
  mesh = "cockpit", type = "gun",
  physic_params = {
    TurretRotV = 0, BurrelRotV = 0,
    RighTurretAngle = 0, LefTurretAngle = 0, UpBurrelAngle = 0, DownBurrelAngle = 0,
  },
}

-- Space models: the planets' mesh entries, their body objects, their turns
-- per second and their atmosphere layers.
spacemodel = {
  red = { mesh = "planet_red", base_geomobject = "body", rps = 0.01 },
  blue = {
    mesh = "planet_blue", base_geomobject = "body", rps = 0.02,
    atmosphere = { { geomobject = "air", rps = 0.005 } },
  },
}
-- A planet game object names one entry for both tables: its mesh type and its space model.
spacemodel.planet_red = spacemodel.red
spacemodel.planet_blue = spacemodel.blue

-- The sample sun's lens flare: elements along the line from the sun through
-- the middle of the screen (textures under Textures/Fx).
fx = fx or {}
fx.SUNLIGHT_1 = {
  id = 1,
  lens = {
    { RelativePos = 0, RelativeSize = 0.5, texture = "lens.bmp" },
    { RelativePos = 0.2, RelativeSize = 0.12, texture = "lens_ring.bmp" },
    { RelativePos = 0.35, RelativeSize = 0.06, texture = "lens.bmp" },
    { RelativePos = 0.5, RelativeSize = 0.2, texture = "lens_ring.bmp" },
    { RelativePos = 0.7, RelativeSize = 0.08, texture = "lens.bmp" },
  },
}

-- Animated models: the file is "<path>/<name>.cm" and its key frames come
-- from "<name>.cma" beside it.
-- A radar mast whose dish turns once every three seconds.
mesh.radar = { name = "radar", path = "data/models" }
-- A blob whose bulge grows over one second (a morph target and its track).
mesh.blob = { name = "blob", path = "data/models" }
-- Effect models: the shield flash (its parts "fx1" ...) and the plain sphere.
mesh.shield_flash = { name = "shield_flash", path = "data/models" }
mesh.fx_sphere = { name = "fx_sphere", path = "data/models" }
mesh.portal = { name = "portal", path = "data/models" }
-- The pointer of the directed mesh effect: its part "arrow" turns towards
-- the player's ship.
mesh.pointer = { name = "pointer", path = "data/models", adsubobjects = { "arrow" } }

-- Preview models of the interface's 3D viewports. The pilot's head smiles
-- by a morph target and wears a headset, an antenna (a model of its own
-- with a blinking tip) and a badge added from the list below; an item turns
-- in front of the background of "items_scene".
mesh.pilot = { name = "pilot", path = "data/models", adsubobjects = { "pilot_badge" } }
mesh.exp_decor_antenna = {
  name = "exp_decor_antenna", path = "data/models",
  flares = {
    {max_point_name = "antenna_tip", animation = "BLINK", phase = 0, frequency = 2, dynamic = 0, size = 1.5,
     texture = "glow.bmp"},
  },
}
mesh.cargo_pod = { name = "cargo_pod", path = "data/models" }
-- The pieces of hull a destroyed ship throws out (fx.debris shows one each).
mesh.debris = { name = "debris", path = "data/models" }
mesh.items_scene = { name = "items_scene", path = "data/models" }

-- Builds the engine's mesh type of that name from the table above; the
-- engine asks for each type the first time it needs it.
function updateMeshToEngine(name)
  local data = mesh[name]
  if data == nil then return end
  engine_AddVar("mesh", name, "TGameMesh")
  local path = "mesh." .. name
  local model = data.path
  if data.name ~= nil then model = data.path .. "/" .. data.name .. ".cm" end
  if model ~= nil then engine_SetVar(path .. ".path", model) end
  for i, c in ipairs(data.cylinders or {}) do
    local entry = path .. ".cylinders." .. i
    engine_AddVar(path .. ".cylinders", tostring(i), "TGameMeshCilinder")
    for _, key in ipairs({"mesh", "name", "frequency", "type", "onship_object"}) do
      if c[key] ~= nil then engine_SetVar(entry .. "." .. key, tostring(c[key])) end
    end
  end
  for key, value in pairs(data.physic_params or {}) do
    engine_SetVar(path .. ".physic_params." .. key, tostring(value))
  end
  for key, range in pairs(data.minmax_ph_param or {}) do
    engine_SetVar(path .. ".minmax_ph_param." .. key .. ".min", tostring(range.min))
    engine_SetVar(path .. ".minmax_ph_param." .. key .. ".max", tostring(range.max))
  end
  updateMeshEffectsToEngine(path, data)
end

-- The effect entries of a list of a node (a mesh type's destroy or damage
-- effects, a ship's damage effects): each entry names its class; the other
-- keys are its values.
function addEffectEntries(path, list, entries)
  for i, e in ipairs(entries or {}) do
    engine_AddVar(path .. "." .. list, tostring(i), e.class)
    for key, value in pairs(e) do
      if key ~= "class" then engine_SetVar(path .. "." .. list .. "." .. i .. "." .. key, tostring(value)) end
    end
  end
end

function updateMeshEffectsToEngine(path, data)
  addEffectEntries(path, "destroyFx", data.destroyFx)
  addEffectEntries(path, "damageFx", data.damageFx)
end
