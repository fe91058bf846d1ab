/*
 * Defines the global user manager pointer, which starts out null.
 */
#include "oe/usermanager.h"

UserManagerIF* g_userManager = nullptr;
