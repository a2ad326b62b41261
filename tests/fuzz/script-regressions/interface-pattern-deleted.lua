-- The folder of the target helpers' patterns deleted by the game's interface
-- script, then a failed call that writes the interface's tree to the logs
-- (once read the names of the freed patterns). Found by the seed 9014; its
-- other calls left out.
run('delete', "AHPatterns")
-- tick
run('delete', "no_such_node")
-- tick
-- tick
