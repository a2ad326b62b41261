-- Sample materials: the engine reads each key as text and falls back to the
-- alternate material (usually "checker") for every key a material lacks.
-- Colours are hexadecimal RRGGBB (or AARRGGBB); techniques are the engine's
-- texturing technique numbers; filters are D3DTEXF values (1 point, 2 linear).

-- The number of entries of a table (the engine asks for the length of maps
-- lists and of settings tables such as a sky's DustParticles).
if length == nil then
  function length(t)
    if type(t) ~= "table" then return 0 end
    local n = 0
    for _ in pairs(t) do n = n + 1 end
    return n
  end
end

local linear = { mipbias = 0, minfilter = 2, magfilter = 2, mipfilter = 2 }

materials = {
  -- The stand-in: every key any material may need, every map's filters.
  checker = {
    id = 1, texture_technique = 30,
    diffuse_color = "FFFFFF", specular_color = "000000", ambient_color = "404040", emissive_color = "000000",
    power = 0,
    diffuse_map = linear, luminace_map = linear, light_map = linear, opacity_map = linear,
  },
  -- Painted hull plates: texture times the lit colour.
  hull = {
    id = 2, texture_technique = 31, diffuse_color = "C0C0C0", specular_color = "FFFFFF", ambient_color = "C0C0C0",
    power = 20,
    maxdivider = 2,
    diffuse_map = { name = "hull.bmp", mipmaps = 1, mipbias = "-0.5", minfilter = 2, magfilter = 2, mipfilter = 2 },
  },
  -- Scorched hull plates of a wreck: the hull's texture burnt brown, still
  -- catching the light on the side away from the sun.
  hull_burnt = {
    id = 16, texture_technique = 31, diffuse_color = "B07850", specular_color = "000000", ambient_color = "C08858",
    power = 0,
    diffuse_map = { name = "hull.bmp", mipmaps = 1, mipbias = "-0.5", minfilter = 2, magfilter = 2, mipfilter = 2 },
  },
  -- The cockpit's panels: hull plates lit from within by their instruments,
  -- drawn as they are whatever light the scene has.
  cockpit_panel = {
    id = 15, texture_technique = 20, diffuse_color = "FFFFFF",
    diffuse_map = { name = "hull.bmp", mipmaps = 1, mipbias = "-0.5", minfilter = 2, magfilter = 2, mipfilter = 2 },
  },
  -- Hull plates with a baked light map on the second texture set.
  hull_lit = {
    id = 3, texture_technique = 114,
    diffuse_map = { name = "hull.bmp", mipmaps = 1 },
    light_map = { name = "hull_light.bmp" },
  },
  -- Engine glow: the texture added onto what is behind it.
  engine_glow = {
    id = 4, texture_technique = 50, diffuse_color = "FFFFFF",
    diffuse_map = { name = "glow.bmp", format = "X8R8G8B8" },
  },
  -- Plain untextured colour.
  flat_red = { id = 5, texture_technique = 10, diffuse_color = "C02020", ambient_color = "C02020" },
  -- Bare rock of the asteroids: plain dull brown.
  rock = { id = 6, texture_technique = 10, diffuse_color = "8C7A64", ambient_color = "302820" },
  -- Light painted metal of the station ring, with a soft highlight.
  station_metal = {
    id = 7, texture_technique = 10, diffuse_color = "B8C4D0", specular_color = "FFFFFF", ambient_color = "B8C4D0",
    power = 12,
  },
  -- The sample clip (Textures/clip.avi), shown as it is, unlit.
  video_screen = {
    id = 8, texture_technique = 20, diffuse_color = "FFFFFF",
    diffuse_map = { name = "clip", minfilter = 2, magfilter = 2, mipfilter = 0 },
  },
  -- The sample planet system: the sky sphere, its faint nebula, the sun's disc,
  -- the two planets and the blue planet's air, added over what is behind it.
  space_sky = { id = 9, texture_technique = 20, diffuse_map = { name = "space/space_sky.bmp" } },
  space_skytops = { id = 10, texture_technique = 50, diffuse_map = { name = "space/nebula.bmp" } },
  space_sun = { id = 11, texture_technique = 20, diffuse_map = { name = "space/sun.bmp" } },
  planet_red = {
    id = 12, texture_technique = 31, diffuse_color = "FFFFFF", ambient_color = "404040",
    diffuse_map = { name = "space/planet_red.bmp", mipmaps = 1 },
  },
  planet_blue = {
    id = 13, texture_technique = 31, diffuse_color = "FFFFFF", ambient_color = "404040",
    diffuse_map = { name = "space/planet_blue.bmp", mipmaps = 1 },
  },
  planet_air = { id = 14, texture_technique = 50, diffuse_map = { name = "space/air.bmp" } },
}
