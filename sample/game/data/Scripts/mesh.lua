-- Sample mesh types: the models and the physics of the ship, the station and
-- the asteroids. Angles are degrees, times seconds, speeds units per second.
-- ph_Type names the size class: "small" ships steer and avoid, "big" and
-- "field" objects stay where they are placed.

mesh = {
  ship = {
    path = "models/ship.cm",
    physic_params = {
      ph_Type = "small", ph_UseInFindWay = "true",
      ph_MaxVelocity = 200, ph_AccelerateTime = 4, ph_StaticRotate90Time = 2,
      ph_StartMoveAngle = 30, ph_MaxPitchAngle = 60, ph_RotateDistance = 300,
      ph_RotateForceMultiply = 4, ph_RotateFading = 2, ph_MaxRotateVelocity = 90,
      ph_RollForceMultiply = 8, ph_RollFading = 4, ph_MaxRollAngle = 45,
    },
  },
  station = {
    path = "models/station.cm",
    physic_params = {
      ph_Type = "big", ph_UseInFindWay = "true",
      ph_MaxVelocity = 1, ph_AccelerateTime = 10, ph_StaticRotate90Time = 60,
      ph_StartMoveAngle = 10, ph_MaxPitchAngle = 5, ph_RotateDistance = 2000,
      ph_RotateForceMultiply = 0.1, ph_RotateFading = 1, ph_MaxRotateVelocity = 1,
      ph_RollForceMultiply = 0.1, ph_RollFading = 1, ph_MaxRollAngle = 1,
    },
  },
  container = {
    path = "models/asteroid.cm",
    physic_params = {
      ph_Type = "container", ph_UseInFindWay = "true",
      ph_MaxVelocity = 20, ph_AccelerateTime = 6, ph_StaticRotate90Time = 4,
      ph_StartMoveAngle = 10, ph_MaxPitchAngle = 90, ph_RotateDistance = 100,
      ph_RotateForceMultiply = 1, ph_RotateFading = 1, ph_MaxRotateVelocity = 30,
      ph_RollForceMultiply = 1, ph_RollFading = 1, ph_MaxRollAngle = 10,
    },
  },
  asteroid = {
    path = "models/asteroid.cm",
    physic_params = {
      ph_Type = "field", ph_UseInFindWay = "true",
      ph_MaxVelocity = 5, ph_AccelerateTime = 20, ph_StaticRotate90Time = 30,
      ph_StartMoveAngle = 10, ph_MaxPitchAngle = 90, ph_RotateDistance = 500,
      ph_RotateForceMultiply = 0.2, ph_RotateFading = 0.5, ph_MaxRotateVelocity = 10,
      ph_RollForceMultiply = 0.2, ph_RollFading = 0.5, ph_MaxRollAngle = 5,
    },
  },
}

-- Builds the engine's mesh type of that name from the table above; the
-- engine asks for each type the first time it needs it.
function updateMeshToEngine(name)
  local data = mesh[name]
  if data == nil then return end
  engine_AddVar("mesh", name, "TGameMesh")
  local path = "mesh." .. name
  for _, key in ipairs({"path", "name", "icon", "shield"}) do
    if data[key] ~= nil then engine_SetVar(path .. "." .. key, tostring(data[key])) end
  end
  for key, value in pairs(data.physic_params or {}) do
    engine_SetVar(path .. ".physic_params." .. key, tostring(value))
  end
end
