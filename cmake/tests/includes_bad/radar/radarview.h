#pragma once
#include "oe/whxmobject.h"
# include "client/gameloop.h"
