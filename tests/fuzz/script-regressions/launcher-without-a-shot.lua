-- The launcher mounted on ship A, one of its "shots" deleted, then used at
-- the next tick: the launch walks the list with the removed entry (once
-- ended the game by a signal). Found by the seed 41; its other call left
-- out.
engine_SetVar("obj.ship_a.slots.left.item", "sample_launcher") engine_Execute("items.sample_launcher.events.onStartUse")
-- tick
engine_DelVar("items.sample_launcher.effects.launcher.shots.container")
-- tick
engine_Execute("items.sample_launcher.events.onStartUse")
-- tick
-- tick
-- tick
-- tick
-- tick
-- tick
-- tick
-- tick
-- tick
-- tick
-- tick
-- tick
-- tick
-- tick
-- tick
-- tick
-- tick
-- tick
-- tick
-- tick
