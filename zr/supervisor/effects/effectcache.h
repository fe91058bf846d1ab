// The supervisor's shader factory registry and effect cache (it owns one): the factories
// registered per shader name and the built effects per kind and name.
#pragma once

#include <map>

#include "zr/supervisor/core/supervisor.h"

class ZREffect;

struct ZREffectCache {
    struct NameLess {
        bool operator()(const char* a, const char* b) const;
    };
    struct Key {
        int kind;
        const char* name;
        bool operator<(const Key& o) const;
    };
    // The names are the registry's own copies (ZRstrdup), freed with it.
    std::map<const char*, ZRSupervisor::FactoryPair, NameLess> factories;
    std::map<Key, ZREffect*> effects;
};
