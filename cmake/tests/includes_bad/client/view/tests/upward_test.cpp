#include "client/app/gamemain.h"
#include "client/loop/gameloop.h"
