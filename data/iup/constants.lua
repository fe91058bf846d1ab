-- Constants of the toolkit for scripts (run with `iup` as the global table).
IGNORE = -1
DEFAULT = -2
CLOSE = -3
CONTINUE = -4

-- Dialog placement codes for showxy and popup: the toolkit resolves them against the screen
-- and the dialog's size (CENTER centres it, LEFT and TOP put it at 0, RIGHT and
-- BOTTOM against the far edge, MOUSEPOS at the pointer).
CENTER = -1
LEFT = -2
RIGHT = -3
MOUSEPOS = -5
CURRENT = 65531
TOP = LEFT
BOTTOM = RIGHT

BUTTON1 = 49  -- "1"
BUTTON2 = 50
BUTTON3 = 51

SBUP = 0
SBDN = 1
SBPGUP = 2
SBPGDN = 3
SBPOSV = 4
SBDRAGV = 5
SBLEFT = 6
SBRIGHT = 7
SBPGLEFT = 8
SBPGRIGHT = 9
SBPOSH = 10
SBDRAGH = 11
