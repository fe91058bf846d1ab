// The users the game server knows, by node: the record of each holds the zone the user is in.
// The game client creates no user manager; code that asks for one treats a null as absent.
#pragma once

#include <cstdint>

struct UserRecord {
    // The current zone's id: object id in the low, node id in the high 16 bits.
    uint32_t currentZone = 0;
};

class UserManagerIF {
public:
    virtual ~UserManagerIF() = default;
    // The record of the user on that node, or null.
    virtual UserRecord* GetUser(uint16_t nodeid) = 0;
};

extern UserManagerIF* g_userManager;
