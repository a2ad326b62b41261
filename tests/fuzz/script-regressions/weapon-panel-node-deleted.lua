-- A node of the weapon panel deleted by the game's interface script, then
-- the panel's next update (once used the freed node). Found by the seed 6000;
-- its other calls left out.
run('delete', "Rocket_3")
-- tick
-- tick
-- tick
-- tick
