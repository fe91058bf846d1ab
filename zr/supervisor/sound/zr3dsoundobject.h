// Sounds placed in the world: a 3D sound object holds a voice whose level, pan and pitch
// follow the supervisor's listener. Registered objects are updated once a frame by
// Update3DSoundObjects on the game thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zr/supervisor/scene/zrobject.h"

struct SoundHandle;

class ZR3DSoundObject : public ZR3DObject {
public:
    // The voice of the named sound (ZRSupervisor::NewSound); one count for the creator.
    explicit ZR3DSoundObject(const char* soundName);
    // The count must have reached 0 (use Release).
    ~ZR3DSoundObject() override;
    static void* operator new(size_t size);
    static void operator delete(void* p);

    ZRObject* Clone() override { return nullptr; }
    // Level from the distance (culled below 10 of 255, or muted in a station), pan from the
    // listener's side axis, Doppler pitch from the relative velocity.
    void Animate(float dt) override;
    // With a voice: registered for the per-frame update (one more count); a looping static
    // sound is held until it is audible; then one update with time step 0.
    void Post(int list) override;
    // Unregistered (that count dropped) and the voice stopped.
    void Unpost(int list) override;

    void AddRef() { ++m_refcount; }
    // Drops one count; at 0 the object is destroyed.
    void Release();
    bool IsRegistered() const { return m_registered != 0; }

    SoundHandle* m_sound = nullptr;
    int32_t m_refcount = 1;
    uint8_t m_doppler = 1;
    uint8_t m_culled = 1;
    uint8_t m_registered = 0;
};

// Once a frame: every registered object whose voice plays or is held is updated and
// animated with the time step; the others leave the list and lose that count.
void Update3DSoundObjects(float dt);
size_t Get3DSoundObjectCount();
// The registered object at that place of the list (registration order), null beyond it.
ZR3DSoundObject* Get3DSoundObject(size_t index);

// The settings the update reads: the speed of sound of the Doppler pitch (snd_vel; 3000
// until set) and the game client's in-station switch (none until set: never in a station).
// A null pointer keeps the current one.
void Set3DSoundSettings(const float* speedOfSound, int (*inStation)());
