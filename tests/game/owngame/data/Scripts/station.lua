-- The station's own script, run as the game rebuilds the station's scene:
-- what the station answers the player's hail.
hails = hails or ""
function stationHailed(word) hails = hails .. word end
