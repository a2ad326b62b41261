-- A node of the weapon panel deleted by the game's interface script, then
-- the panel's next update (once used the freed node). Found by the seed 6000;
-- its other calls left out.
engine_AddVar("obj.ship_c.param.invisibility.onTick", "h1", "TGameObjectVectorParam")
run('delete', "Rocket_3")
-- tick
engine_SetVar("items.pship_rockets.energyTake", "1")
engine_Serv("TARGET", "MATCHSPEED")
-- tick
-- tick
-- tick
