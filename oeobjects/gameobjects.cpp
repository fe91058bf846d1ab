/*
 * Defines Beamer's constructor from a parameter table, which it leaves unread.
 */
#include "oeobjects/gameobjects.h"

#define OE_GAME_CLASS_CTOR(Name) \
    Name::Name(ParameterTable*) {}

OE_GAME_CLASS_CTOR(Beamer)
