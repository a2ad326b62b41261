-- A node the target helpers keep deleted by the game's interface script: the
-- helpers' next update (once used the freed node). Found by the seed 14; its
-- other calls left out.
run('delete', "HelperFrame")
-- tick
-- tick
-- tick
