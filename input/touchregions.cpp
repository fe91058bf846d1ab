// The input manager's touch, trackpad and forcepad regions, the touch-sensitivity envelope and
// the regions' Lua events.
#include "input/touchregions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "commonlua/luacall.h"
#include "commonlua/luastate.h"
#include "input/inputmanager.h"
#include "zr/archive/media.h"
#include "zr/math/envelope.h"

namespace {

// Holds the program-wide reference; its destruction at exit returns the cell to the pool.
struct EnvelopeHolder {
    // The holder owns one reference. Replace stores the new pointer before it releases the old
    // one, so current never points at an envelope that has already been given back.
    ZRSharedEnvelope* current = nullptr;
    ~EnvelopeHolder() { Replace(nullptr); }
    void Replace(ZRSharedEnvelope* e)
    {
        ZRSharedEnvelope* old = current;
        current = e;
        ReleaseEnvelope(old);
    }
};
EnvelopeHolder s_envelope;

// Looks the handler up by name at the moment of the event, so scripts can define or replace it at
// run time. Without a Lua state the event is dropped.
void RaiseRegionEvent(const char* name, int id, float x, float y)
{
    lua_State* L = g_luaState;
    if (!L) return;
    lua_getglobal(L, name);
    if (!lua_isfunction(L, -1)) {
        // The value that is not a function still sits on the Lua stack and has to come off, or
        // repeated events would make the stack grow.
        lua_pop(L, 1);
        return;
    }
    lua_pushinteger(L, id);
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    LuaSafeCall(L, 3, 0);
}

// Accepts null, because a region may lack some of its commands. The state is the whole message:
// the words passed along are one shared empty set.
void Run(BaseEvent* e, int state)
{
    static const CommandWords kNoWords;
    if (e) e->Execute(state, kNoWords);
}

TouchRegion* FindRegion(std::list<TouchRegion>& list, int id)
{
    for (TouchRegion& r : list)
        if (r.id == id) return &r;
    return nullptr;
}

// Changes only the rectangle, so a touch that owns the region keeps it. Its stick follows the new
// edges from the next move on. An unknown id is ignored.
void Resize(std::list<TouchRegion>& list, int id, float left, float top, float right, float bottom)
{
    if (TouchRegion* r = FindRegion(list, id)) {
        r->left = left;
        r->top = top;
        r->right = right;
        r->bottom = bottom;
    }
}

// Sends state 0 to the release and axis commands before the erase, so a region destroyed in
// mid-touch does not leave its button or axes on. Unlike ReleaseRegion it does not look at the
// active flag and raises no Lua event.
void Destroy(std::list<TouchRegion>& list, int id)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->id != id) continue;
        Run(it->releaseCommand, 0);
        Run(it->xCommand, 0);
        Run(it->yCommand, 0);
        list.erase(it);
        return;
    }
}

// The touch bits of a mouse event: every bit but the pressed flag.
unsigned TouchBits(unsigned bits) { return bits & ~1u; }

}  // namespace

int TouchIndexOfBits(unsigned bits)
{
    // The mask keeps bits 8 to 17 and so drops the pressed flag. 0x201 becomes 0x200 and gives 1;
    // 0x100 alone, or two touch bits together, match no single shift and give 0.
    const unsigned touch = bits & 0x3ff00u;
    for (int i = 1; i <= 9; i++)
        if (touch == (0x100u << i)) return i;
    return 0;
}

void ApplyRegionCurve(int curve, uint8_t flags, ZREnvelope* envelope, float* px, float* py)
{
    float x = *px, y = *py;
    if (flags & kRegionInvertX) x = -x;
    if (flags & kRegionInvertY) y = -y;
    const float length = std::sqrt(x * x + y * y);
    // Scales both axes by one factor, so the stick keeps its direction. Dividing by the length
    // only above 1 brings long sticks back to the unit circle: (2, 0) with magnitude 1 becomes (1,
    // 0).
    auto radial = [&](float magnitude) {
        const float scale = magnitude / std::max(1.0f, length);
        x *= scale;
        y *= scale;
    };
    switch (curve & 0xff) {
    case kRegionCurveCubic:
        // Works on each axis alone, so a diagonal changes direction. Full deflection of 1 gives
        // 0.75, and the final clamp takes effect from about 1.1.
        x = 0.75f * x * x * x;
        y = 0.75f * y * y * y;
        break;
    case kRegionCurveRadial:
        // Within the unit circle the length itself is the factor, which softens small movements:
        // (0.5, 0) becomes (0.25, 0), while (1, 0) stays as it is.
        radial(std::min(1.0f, length));
        break;
    case kRegionCurveRadialCubic:
        // The factor is 0.75 at length 1 and about 0.094 at length 0.5, so (0.5, 0) comes out near
        // (0.047, 0).
        radial(std::min(1.0f, 0.75f * length * length * length));
        break;
    case kRegionCurveEnvelope:
        if (envelope) radial(std::min(1.0f, envelope->Evaluate(length)));
        break;
    default:
        break;
    }
    *px = std::clamp(x, -1.0f, 1.0f);
    *py = std::clamp(y, -1.0f, 1.0f);
}

// The pointer is borrowed from the holder. Fetch it again for each use, as ComputeRegionStick
// does, because a load or release may replace the envelope.
ZREnvelope* GetTouchSensitivityEnvelope() { return s_envelope.current ? &s_envelope.current->envelope : nullptr; }

void LoadTouchSensitivityEnvelope()
{
    MediaFile* file = MediaOpen("envelope/joystick.mot", "rb", nullptr);
    // Returns before the holder is touched, so an envelope from an earlier load stays in use when
    // the file does not open.
    if (!file) return;
    ZRSharedEnvelope* e = nullptr;
    AllocEnvelope(&e);
    // The holder takes over the reference before the load, so an envelope that ends up without
    // keys is given back simply by replacing it with null.
    s_envelope.Replace(e);
    e->envelope.Load(file);
    MediaClose(file);
    if (e->envelope.KeyCount() == 0) {
        s_envelope.Replace(nullptr);
        std::printf("Failed to load sensitivity envelope for touch regions.\n");
    } else {
        std::printf("Loaded sensitivity envelope for touch regions.\n");
    }
    std::fflush(stdout);
}

void ReleaseTouchSensitivityEnvelope() { s_envelope.Replace(nullptr); }

void OnTouchPress(int id, float x, float y) { RaiseRegionEvent("OnTouchPress", id, x, y); }
void OnTouchRelease(int id, float x, float y) { RaiseRegionEvent("OnTouchRelease", id, x, y); }

// ---------------------------------------------------------------------------------------------
// The region lists

int InputManager::AddRegion(std::list<TouchRegion>& list, const char* xName, const char* yName,
                            const char* buttonName, bool invertX, bool invertY, bool relativeX, bool relativeY,
                            bool centre, int curve, float left, float top, float right, float bottom, int order,
                            int disc)
{
    TouchRegion r;
    // Commands are resolved by name once, here. A name that is not found leaves a null pointer,
    // which Run skips later.
    r.xCommand = xName ? CommandProcessor::FindEvent(xName) : nullptr;
    r.yCommand = yName ? CommandProcessor::FindEvent(yName) : nullptr;
    r.buttonCommand = buttonName ? CommandProcessor::FindEvent(buttonName) : nullptr;
    // A leading '+' marks a command with a separate release half: "+fire" looks for "-fire". If
    // that does not exist, the button command itself is run with state 0 on release. A name
    // without '+' gets no release command.
    if (buttonName && buttonName[0] == '+') {
        std::string twin = buttonName;
        twin[0] = '-';
        r.releaseCommand = CommandProcessor::FindEvent(twin.c_str());
        if (!r.releaseCommand) r.releaseCommand = r.buttonCommand;
    }
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
    r.order = order;
    // One counter serves the three lists, so an id is not shared between a touch, a trackpad and a
    // forcepad region.
    r.id = m_regionIdCounter++;
    r.curve = curve;
    r.flags = uint8_t((relativeX ? kRegionRelativeX : 0) | (relativeY ? kRegionRelativeY : 0) |
                      (invertX ? kRegionInvertX : 0) | (invertY ? kRegionInvertY : 0) | (centre ? kRegionCentre : 0));
    if (disc && r.xCommand && r.yCommand) r.flags |= kRegionDisc;
    // Inserts before the first region with a greater order, which keeps the list ascending and
    // equal orders in creation order. Adding order 2 to 1, 2, 3 puts it after the existing 2.
    // OnTouchButton relies on this sorting when it takes the first match.
    auto at = std::find_if(list.begin(), list.end(), [&](const TouchRegion& o) { return o.order > order; });
    list.insert(at, r);
    return r.id;
}

int InputManager::CreateTouchRegion(const char* xName, const char* yName, const char* buttonName, bool invertX,
                                    bool invertY, bool relativeX, bool relativeY, bool centre, int curve,
                                    float left, float top, float right, float bottom, int order)
{
    return AddRegion(m_touchRegions, xName, yName, buttonName, invertX, invertY, relativeX, relativeY, centre, curve,
                     left, top, right, bottom, order, m_defaultDisc);
}

int InputManager::CreateTrackpadRegion(const char* xName, const char* yName, const char* buttonName, bool invertX,
                                       bool invertY, bool relativeX, bool relativeY, bool centre, int curve,
                                       float left, float top, float right, float bottom, int order)
{
    return AddRegion(m_trackpadRegions, xName, yName, buttonName, invertX, invertY, relativeX, relativeY, centre,
                     curve, left, top, right, bottom, order, 1);
}

int InputManager::CreateForcepadRegion(const char* xName, const char* yName, const char* buttonName, bool invertX,
                                       bool invertY, bool relativeX, bool relativeY, bool centre, int curve,
                                       float left, float top, float right, float bottom, int order)
{
    return AddRegion(m_forcepadRegions, xName, yName, buttonName, invertX, invertY, relativeX, relativeY, centre,
                     curve, left, top, right, bottom, order, 1);
}

void InputManager::ChangeTouchRegionSize(int id, float left, float top, float right, float bottom)
{
    Resize(m_touchRegions, id, left, top, right, bottom);
}

void InputManager::ChangeTrackpadRegionSize(int id, float left, float top, float right, float bottom)
{
    Resize(m_trackpadRegions, id, left, top, right, bottom);
}

void InputManager::ChangeForcepadRegionSize(int id, float left, float top, float right, float bottom)
{
    Resize(m_forcepadRegions, id, left, top, right, bottom);
}

void InputManager::ChangeTouchRegionDiscVisibility(int id, int visible)
{
    // Clears the flag first and sets it again only when both axis commands exist, the same
    // condition AddRegion applies.
    auto set = [visible](TouchRegion& r) {
        r.flags &= uint8_t(~kRegionDisc);
        if (visible && r.xCommand && r.yCommand) r.flags |= kRegionDisc;
    };
    // The id -1 addresses the existing touch regions and also sets the default that
    // CreateTouchRegion gives to later ones.
    if (id == -1) {
        m_defaultDisc = visible;
        for (TouchRegion& r : m_touchRegions) set(r);
    } else if (TouchRegion* r = FindRegion(m_touchRegions, id)) {
        set(*r);
    }
}

void InputManager::DestroyTouchRegion(int id) { Destroy(m_touchRegions, id); }
void InputManager::DestroyTrackpadRegion(int id) { Destroy(m_trackpadRegions, id); }
void InputManager::DestroyForcepadRegion(int id) { Destroy(m_forcepadRegions, id); }

// ---------------------------------------------------------------------------------------------
// Pressing, moving, releasing

void InputManager::PressRegion(TouchRegion& r, unsigned touchBits, bool newTouch, int state, float x, float y)
{
    // Maps the position to 0..1 across the rectangle for the Lua event; the stick uses -1..1. With
    // left 100 and right 300, x = 250 gives 0.75 for Lua and 0.5 for the stick.
    const float fx = (x - r.left) / (r.right - r.left);
    const float fy = (y - r.top) / (r.bottom - r.top);
    // Only a new touch takes ownership and resets the stick. When OnTouchMove presses a region
    // that is owned but inactive, position and stick carry on.
    if (newTouch) {
        r.activeTouch = int(touchBits);
        r.touchX = x;
        r.touchY = y;
        r.lastX = r.stickX = 2 * fx - 1;
        r.lastY = r.stickY = 2 * fy - 1;
    }
    r.active = 1;
    Run(r.buttonCommand, state);
    OnTouchPress(r.id, fx, fy);
}

// Without clearOwner the touch keeps the region, and its next move presses it again through
// OnTouchMove.
void InputManager::ReleaseRegion(TouchRegion& r, bool clearOwner)
{
    if (clearOwner) r.activeTouch = -1;
    if (!r.active) return;
    // Cleared before the commands run, so a nested release of the same region returns at the check
    // above.
    r.active = 0;
    Run(r.releaseCommand, 0);
    Run(r.xCommand, 0);
    Run(r.yCommand, 0);
    OnTouchRelease(r.id, (r.touchX - r.left) / (r.right - r.left), (r.touchY - r.top) / (r.bottom - r.top));
}

void InputManager::OnTouchButton(unsigned bits, float x, float y)
{
    const int index = TouchIndexOfBits(bits);
    m_touchPos[index][0] = x;
    m_touchPos[index][1] = y;
    // With the pressed flag removed, press, move and release of one touch compare equal. The value
    // can never be -1 either, the mark for no owner.
    const unsigned touch = TouchBits(bits);
    if (bits & 1u) {
        for (TouchRegion& r : m_touchRegions) {
            // Owned regions are passed over, so a second touch at the same spot can reach a region
            // with a higher order beneath.
            if (r.activeTouch == -1 && r.Contains(x, y)) {
                PressRegion(r, touch, true, kInputPressed, x, y);
                break;
            }
        }
        return;
    }
    // A release callback may create or destroy regions: walk by id.
    std::vector<int> owned;
    for (const TouchRegion& r : m_touchRegions)
        if (r.activeTouch == int(touch)) owned.push_back(r.id);
    for (int id : owned)
        if (TouchRegion* r = FindRegion(m_touchRegions, id)) ReleaseRegion(*r, true);
}

void InputManager::OnTouchMove(unsigned bits, float dx, float dy)
{
    const int index = TouchIndexOfBits(bits);
    m_touchPos[index][0] += dx;
    m_touchPos[index][1] += dy;
    const unsigned touch = TouchBits(bits);
    std::vector<int> owned;
    for (const TouchRegion& r : m_touchRegions)
        if (r.activeTouch == int(touch)) owned.push_back(r.id);
    for (int id : owned) {
        TouchRegion* r = FindRegion(m_touchRegions, id);
        if (!r) continue;
        r->touchX += dx;
        r->touchY += dy;
        if (!r->active) {
            PressRegion(*r, touch, false, kInputPressed, r->touchX, r->touchY);
            r = FindRegion(m_touchRegions, id);  // the callback may have destroyed it
            if (!r) continue;
        }
        const float u = 2 * (r->touchX - r->left) / (r->right - r->left) - 1;
        const float v = 2 * (r->touchY - r->top) / (r->bottom - r->top) - 1;
        // Adds the change in normalised position rather than storing the position. An absolute
        // stick therefore follows the touch, while a relative one, zeroed by UpdateTouchRegions,
        // holds just the movement since the last update.
        r->stickX += u - r->lastX;
        r->stickY += v - r->lastY;
        r->lastX = u;
        r->lastY = v;
    }
}

void InputManager::ComputeRegionStick(TouchRegion& r, float dtMs, float* outX, float* outY)
{
    float x = r.stickX, y = r.stickY;
    ApplyRegionCurve(r.curve, r.flags, GetTouchSensitivityEnvelope(), &x, &y);
    // A curve such as 0x0102 is radial with smoothing off: the curved value goes straight out and
    // the smoothing state stays untouched.
    if (r.curve & 0xff00) {
        *outX = x;
        *outY = y;
        return;
    }
    // The share of the remaining distance covered in this step grows with the frame time: 0 ms
    // gives 0, 50 ms about 0.68, and very long frames approach 0.9.
    const double k = 1.0 - std::pow(0.1, double(dtMs) / (50.0 + double(dtMs)));
    if (std::fabs(r.smoothX) < 1e-10f) r.smoothX = 0;
    if (std::fabs(r.smoothY) < 1e-10f) r.smoothY = 0;
    r.smoothX = float(r.smoothX + (x - r.smoothX) * k);
    r.smoothY = float(r.smoothY + (y - r.smoothY) * k);
    *outX = r.smoothX;
    *outY = r.smoothY;
}

void InputManager::UpdateTouchRegions(float dtMs)
{
    for (TouchRegion& r : m_touchRegions) {
        if (r.activeTouch == -1 || r.active != 1) continue;
        float x, y;
        ComputeRegionStick(r, dtMs, &x, &y);
        // The clamped stick becomes an integer state from -2000 to 2000; 0.5 is sent as 1000.
        Run(r.xCommand, int(x * 2000.0f));
        Run(r.yCommand, int(y * 2000.0f));
        if (r.flags & kRegionRelativeX) r.stickX = 0;
        if (r.flags & kRegionRelativeY) r.stickY = 0;
    }
}

void InputManager::ReleaseRegionsOnFocusLoss()
{
    for (std::list<TouchRegion>* list : {&m_touchRegions, &m_trackpadRegions, &m_forcepadRegions}) {
        // Ids are collected first because release commands and Lua handlers may change the list;
        // each region is then looked up again.
        std::vector<int> owned;
        for (const TouchRegion& r : *list)
            if (r.activeTouch != -1) owned.push_back(r.id);
        for (int id : owned) {
            TouchRegion* r = FindRegion(*list, id);
            if (!r) continue;
            ReleaseRegion(*r, true);
            if (list == &m_touchRegions && m_touchMode) m_pendingTouches++;
        }
    }
}

// Presses and releases leave the smoothed values alone, so this is what makes the next update
// start from rest.
void InputManager::ZeroRegionSmoothing()
{
    for (std::list<TouchRegion>* list : {&m_touchRegions, &m_trackpadRegions, &m_forcepadRegions})
        for (TouchRegion& r : *list) r.smoothX = r.smoothY = 0;
}
