-- A node the target helpers keep deleted by the game's interface script: the
-- helpers' next update (once used the freed node).
run('delete', "HelperFrame")
-- tick
-- tick
-- tick
