// A renderer source that reaches up into the object engine and the program.
#include "zr/supervisor/core/supervisor.h"
#include "zr/collide/obbtree.h"
#include "oe/oeobject.h"
#include  <client/clientengine.h>
