// Beam fences: a textured beam from the fence's position (or from the surface of a source
// object) to a point fixed in the frame of an anchor object. While anchored the fence follows
// both ends every tick, on every node; an unanchored fence is a plain fixed object.
// CreateBeamObject makes such a beam at run time (the trigger add-on, the scripts).
#pragma once

#include <cstdint>

#include "oeobjects/fixedobject.h"

class EncodeBuffer;
class ObjectManager;
class ParameterTable;
class ZRTexturedLine;
struct ZRMaterial;

class BeamFence : public FixedObject {
public:
    // The beam's width, and the material's blend mode.
    static constexpr float kBeamWidth = 0.5f;
    static constexpr uint32_t kBeamBlend = 7;

    // Reads "BeamTexture"; no collision shape.
    explicit BeamFence(ParameterTable* params);
    // The copy has no shape, anchor, source, line or material, and mass 0.
    BeamFence(const BeamFence& other);
    ~BeamFence() override;

    Object* Clone() override { return new BeamFence(*this); }
    // Makes the material and the line and posts the line; an anchored fence places its ends.
    void EnterWorld() override;
    // Lets the anchor and the source go, unposts and destroys the line, releases the material.
    void LeaveWorld() override;
    // Anchored: the ends follow anchor and source. Otherwise the fixed object's tick.
    void UpdateLocal() override;
    void UpdateRemote() override;
    // Time, position, end offset, then the anchor's and the source's ids when held.
    void WriteState(EncodeBuffer& buf) override;
    void ReadState(EncodeBuffer& buf) override;
    // Re-reads "BeamTexture"; a live material takes the new texture.
    void ReadParameters(ParameterTable* params) override;

    // Holds a counted reference to the anchor (null lets it go and clears the anchored flag).
    void SetAnchor(Object* anchor);
    // Holds a counted reference to the source object (null lets it go).
    void SetSource(Object* source);
    // One step of the beam's ends: finds the anchor by id when needed, works out the world
    // end point and the start (on the source's mesh when there is one) and lays the line.
    void UpdateEnds();

    Object* GetAnchor() const { return m_anchor; }
    Object* GetSource() const { return m_source; }
    ZRTexturedLine* GetLine() const { return m_line; }
    ZRMaterial* GetMaterial() const { return m_material; }

    // Points into the definition's parameters (null without the key).
    const char* beamTexture = nullptr;
    // The far end of the beam in the anchor's frame.
    gvector endOffset;
    uint32_t anchorId = 0;
    int32_t anchored = 0;
    uint32_t sourceId = 0;
    int32_t hasSource = 0;
    // The far end in the world, from the last step of the ends.
    gvector worldEnd;

private:
    // Releases the held object and clears the pointer.
    static void Drop(Object*& held);
    // Replaces the held object by a counted reference to the one with that id (null if none).
    static void Find(Object*& held, uint32_t id);
    // A received held object: its flag and id, and the counted reference (found, or let go).
    static void Hold(bool with, uint32_t id, int32_t& flag, uint32_t& storedId, Object*& held);

    ZRMaterial* m_material = nullptr;
    ZRTexturedLine* m_line = nullptr;
    Object* m_anchor = nullptr;
    Object* m_source = nullptr;
};

// A beam of the named definition at position (identity orientation, at rest) reaching to the
// end offset in the anchor's frame, with a new id of the own node, added to the world as
// networked; anchor and source may be null. The caller keeps the creation reference. Null for
// an unknown name, when nothing can be made, or when the definition is not a beam fence (that
// object is released and the refusal logged).
BeamFence* CreateBeamObject(ObjectManager& manager, const char* name, const gvector& position,
                            const gvector& endOffset, Object* anchor, Object* source);
