// 3D sound objects and their per-frame update.
#include "zr/supervisor/sound/zr3dsoundobject.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "zr/kernel/fsa_alloc.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/sound/soundmixer.h"
#include "zr/supervisor/core/supervisor.h"

namespace {

using ObjectPool = FSA_Alloc<176, 23>;

// The registered objects, in registration order.
std::vector<ZR3DSoundObject*> s_registered;

float s_defaultSpeed = 3000.0f;
// Animate reads through this pointer at each call, so a later change to the caller's variable
// takes effect without another Set3DSoundSettings.
const float* s_speed = &s_defaultSpeed;
int (*s_inStation)() = nullptr;

void Link(ZR3DSoundObject* o)
{
    s_registered.push_back(o);
    o->m_registered = 1;
}

void Unlink(ZR3DSoundObject* o)
{
    // The object must be in the list, since erasing at end() is undefined; Unpost tests
    // m_registered before it calls this.
    s_registered.erase(std::find(s_registered.begin(), s_registered.end(), o));
    o->m_registered = 0;
}

}  // namespace

// Alloc is not given the size, so a larger class would write past its element.
static_assert(sizeof(ZR3DSoundObject) <= 176, "a 3D sound object must fit its pool's elements");

void* ZR3DSoundObject::operator new(size_t) { return ObjectPool::Alloc(); }
void ZR3DSoundObject::operator delete(void* p) { ObjectPool::Free(p); }

ZR3DSoundObject::ZR3DSoundObject(const char* soundName)
{
    if (g_supervisor)
        m_sound = g_supervisor->NewSound(soundName);
}

ZR3DSoundObject::~ZR3DSoundObject()
{
    if (m_refcount != 0)
        _ZRassert("m_refcount==0", "zr/supervisor/zr3dsoundobject", 57);
    ReleaseSound(m_sound);
    m_sound = nullptr;
}

void ZR3DSoundObject::Release()
{
    if (--m_refcount == 0)
        delete this;
}

void ZR3DSoundObject::Post(int)
{
    if (!m_sound || !m_sound->voice)
        return;
    if (!m_registered) {
        Link(this);
        ++m_refcount;
    }
    if (m_sound->voice->GetParam(kSndParamLooping) != 0)
        PauseVoice(m_sound);
    Animate(0);
}

void ZR3DSoundObject::Unpost(int)
{
    // The voice stops first: dropping the list's count may destroy the object.
    StopSound(m_sound);
    // Unlink comes before Release because Release may delete the object. The flag keeps a second
    // Unpost from dropping a count that the list does not hold.
    if (m_registered) {
        Unlink(this);
        Release();
    }
}

void ZR3DSoundObject::Animate(float dt)
{
    ZR3DObject::Animate(dt);
    if (!m_sound || !m_sound->voice || !g_supervisor)
        return;
    ZRSoundSource* voice = m_sound->voice;
    const ZRSupervisor::Listener& listener = g_supervisor->GetListener();
    const float bias = voice->GetParam(kSndParamBias);
    gvector d = position - listener.position;
    const float d2 = std::max(1.0f, LengthSquared(d));
    // The level falls to 10 at a distance equal to the bias: a bias of 100 gives 40 at distance
    // 50, 10 at 100 and the 255 cap below about 19.8.
    const float level = std::min(255.0f, 10.0f * bias * bias / d2);
    const bool muted = s_inStation && s_inStation() && voice->GetParam(kSndParamMuteInStation) == 1;
    bool start = false;
    if (m_culled) {
        if (level < 10 || muted)
            return;
        m_culled = 0;
        start = true;
    } else if (level < 10 || muted) {
        // A looping voice is held so that StartSound can bring it back, while another voice is
        // stopped. Later calls return above until the level recovers.
        m_culled = 1;
        voice->SetParam(kSndParamVolume, 0);
        if (voice->GetParam(kSndParamLooping) != 0) {
            if (voice->GetParam(kSndParamState) != 0)
                PauseVoice(m_sound);
        } else {
            StopSound(m_sound);
        }
        return;
    }
    // d2 is at least 1, so closer than one unit dir is shorter than a unit vector and the pan
    // fades to 0 at the listener.
    const float inv = 1.0f / std::sqrt(d2);
    const gvector dir(d.x * inv, d.y * inv, d.z * inv);
    const gvector right(listener.orientation[0], listener.orientation[1], listener.orientation[2]);
    const float pan = DotProduct(dir, right);
    if (m_doppler) {
        const float speed = *s_speed;
        // Positive when the two move apart: at 300 with speed 3000 the pitch is 0.9, and
        // approaching at 300 gives 1.1.
        const float closing = DotProduct(dir, velocity - listener.velocity);
        const float pitch = speed != 0 ? std::max(0.0f, 1.0f - closing / speed) : 1.0f;
        voice->SetParam(kSndParamRelFrequency, pitch);
    }
    voice->SetParam(kSndParamVolume, level / 255.0f);
    voice->SetParam(kSndParamPan, pan);
    // Started last, so that the voice begins with its volume and pan already set.
    if (start)
        StartSound(m_sound);
}

void Update3DSoundObjects(float dt)
{
    for (size_t i = 0; i < s_registered.size();) {
        ZR3DSoundObject* o = s_registered[i];
        SoundHandle* h = o->m_sound;
        if (h && h->voice && h->voice->GetParam(kSndParamState) != 0) {
            o->Update(dt);
            o->Animate(dt);
            ++i;
        } else {
            // The next object moves into slot i, so i stays put. The entry goes before Release,
            // which may delete the object.
            s_registered.erase(s_registered.begin() + ptrdiff_t(i));
            o->m_registered = 0;
            o->Release();
        }
    }
}

size_t Get3DSoundObjectCount() { return s_registered.size(); }

ZR3DSoundObject* Get3DSoundObject(size_t index) { return index < s_registered.size() ? s_registered[index] : nullptr; }

void Set3DSoundSettings(const float* speedOfSound, int (*inStation)())
{
    if (speedOfSound)
        s_speed = speedOfSound;
    if (inStation)
        s_inStation = inStation;
}
