#include "oe/oeobject.h"

LiveObjectMap& LiveObjectsByType()
{
    static LiveObjectMap s_live;
    return s_live;
}

namespace {
// Built during static initialisation, before anything can file an object in it.
[[maybe_unused]] LiveObjectMap& s_liveAtStart = LiveObjectsByType();
}  // namespace

OEObject::OEObject(const OEObject& other) : WHXMObject(other) { FileLive(); }

OEObject::~OEObject()
{
    LiveObjectMap& live = LiveObjectsByType();
    auto range = live.equal_range(LiveObjectKey(type));
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == this) {
            live.erase(it);
            return;
        }
    }
    // The type may have changed since filing (SetState): look through everything.
    for (auto it = live.begin(); it != live.end(); ++it) {
        if (it->second == this) {
            live.erase(it);
            return;
        }
    }
}

void OEObject::FileLive() { LiveObjectsByType().emplace(LiveObjectKey(type), this); }

void OEObject::ReadParameters(ParameterTable*) {}
