// The networked object: an Object that exists on several nodes. On its owner's node it
// measures how far its motion drifts from what the other nodes extrapolate and queues an
// update when the drift passes the threshold; on the other nodes it extrapolates the last
// received state and blends toward it.
#pragma once

#include "oe/object.h"

class EncodeBuffer;
class EventBaseClient;

// The blend rate of remote objects ("update_k"); 0 turns smoothing off. The game client
// registers the console variable over this value; the engine only reads it.
extern float g_update_k;

class WHXMObject : public Object {
public:
    // Drift above this queues an update.
    static constexpr float kErrorThreshold = 0.1f;
    // A blend lasts at most this long before the object takes the target.
    static constexpr float kBlendCutoff = 4.0f;
    // Objects of this type value are never sent by drift.
    static constexpr uint32_t kNeverDriftType = 221;

    WHXMObject();
    WHXMObject(const WHXMObject& other);

    void SetState(const _object* s) override;
    Object* Clone() override;
    void UpdateLocal() override;
    void UpdateRemote() override;
    void WriteState(EncodeBuffer& buf) override;
    // Reads the five state fields; a record with a non-finite value or a position beyond the
    // world bound is refused (not applied, StateRejected() set).
    void ReadState(EncodeBuffer& buf) override;
    // 15: one step of the reference snapshot; the drift of this step.
    virtual float DeadReckoningError();

    void MarkStateSent();
    // Extrapolates the snapshot to the engine time and applies it (refused like ReadState's).
    void ApplyState(_object_position s);
    void SetTargetState(const _object_position& s);
    static float SecondsSince(int32_t ms);

    // The global event client of the game objects (null: nothing is sent).
    static void SetEventClient(EventBaseClient* client) { s_eventClient = client; }
    static EventBaseClient* GetEventClient() { return s_eventClient; }

    // The five fields of the object network state, in order.
    static void WriteMotion(EncodeBuffer& buf, const _object_position& s);
    static void ReadMotion(EncodeBuffer& buf, _object_position& s);

    float timeSinceState = 0.4f;
    _object_position reference;
    _object_position target;
    float accumulatedError = 0.0f;
    bool deadReckoning = true;
    bool hasState = false;
    bool blending = false;

private:
    static inline EventBaseClient* s_eventClient = nullptr;
};
