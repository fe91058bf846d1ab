/*
 * Holds one borrowed pointer to the effect database; installing another replaces it and deletes
 * nothing.
 */
#include "zr/supervisor/effects/effectinfo.h"

namespace {
ZREffectInfoLists* s_lists = nullptr;
}

ZREffectInfoLists::~ZREffectInfoLists() = default;
void SetEffectInfoLists(ZREffectInfoLists* lists) { s_lists = lists; }
ZREffectInfoLists* GetEffectInfoLists() { return s_lists; }
bool ZREffectInfoLists::HasItem(const char*) { return false; }
