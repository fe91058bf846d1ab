/*
 * Defines the driver pointer shared by the whole class, null at start.
 */
#include "iuptest.h"

StubDriver* StubDriver::current = nullptr;
