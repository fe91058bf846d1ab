// ZRScrollBar: a vertical or horizontal scroll bar drawn from six skin images (a track with
// an arrow button at each end and a thumb whose length shows the visible share). It never
// scrolls anything itself: every user action becomes a notification to its owner (131 step
// back, 132 step forward, 133 page back, 134 page forward, 135 home, 136 end, 137 new
// position while dragging, panning or gliding, 138 drag ended), and the owner answers with
// SetScrollPos. Touch panning ends in a flick that glides to a stop.
#pragma once

#include <cstdint>

#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"
#include "zr/zriface/zrwnd.h"

enum : uint8_t { ZRWND_KIND_SCROLLBAR = 11 };

// The width of the bars the widgets make (the toolkit driver sets it to its base font size).
extern float ScrollBarThickness;

class ZRScrollBar : public ZRWnd {
public:
    // Texture flags of the skin images.
    static constexpr uint32_t kTextureFlags = 0xE8000110u;
    // The materials, in order.
    enum { kBackground, kFirst, kSecond, kThumb, kFirstSel, kSecondSel, kMaterials };
    // The quads, in order.
    enum { kTrackStart, kTrackMiddle, kTrackEnd, kArrowFirst, kArrowSecond, kThumbStart, kThumbMiddle, kThumbEnd, kQuads };

    ZRScrollBar(CmdTarget* owner, ZRWnd* parent);
    ~ZRScrollBar() override;

    void Animate(float dt) override;
    void Draw(ZRGL* gl) override;
    void UpdateClipRects() override;
    void SetPos(float x, float y) override;
    void SetSize(float width, float height) override;
    void SetAttr(int id, ZRAttrValue* value) override;
    int GetAttr(int id, ZRAttrValue* value) override;
    // Pans: 139 begins, 140 moves, 141 ends (value points at the pointer's x, y; the
    // velocity is x, y); 142-144 go to the parent.
    int OnCommand(uint64_t id, int code, intptr_t value, float x, float y) override;
    int OnKey(int key, int down, unsigned modifiers) override;
    int OnMouseMove(unsigned flags, float x, float y) override;
    int OnMouseButton(unsigned flags, unsigned modifiers, float x, float y) override;
    void OnMouseLeave() override;

    void SetScrollPos(float position);
    // A maximum below the minimum is logged and raised to the minimum.
    void SetRange(float minimum, float maximum, float page);
    // True while gliding or holding an arrow (the per-frame Animate is wanted).
    bool WantsUpdates() const { return m_updating; }

    ZRMaterial m_materials[kMaterials];
    ZRPrimitive m_quads[kQuads];
    float m_positions[kQuads][12] = {};
    float m_texcoords[kQuads][8] = {};
    float m_velocity = 0;
    float m_glidetime = 0;
    int32_t m_horizontal = 0;
    float m_trackstart = 0, m_trackend = 0;
    float m_thumbstart = 0, m_thumbend = 0;
    float m_tracklength = 0;
    int32_t m_state = 0;  // 0 idle, 1 dragging, 2 first arrow held, 3 second arrow held
    float m_dragstartpos = 0;
    float m_draganchor = 0;
    float m_pananchor = 0;
    int32_t m_noarrows = 0;
    float m_fraction = 1;
    float m_page = 1;
    float m_min = 0, m_max = 0, m_pos = 0;
    float m_hover = 0;
    float m_repeattimer = 0;

private:
    void Layout(float x, float y, float width, float height);
    void PlaceThumb();
    void BuildTrackQuads();
    void BuildThumbQuads();
    // One quad from a start to an end along the axis, across the whole bar, with the
    // texture's v from v0 to v1 along the axis.
    void BuildQuad(int quad, float start, float end, float v0, float v1);
    void ComputeFraction();
    void Send(int code, intptr_t value);
    void SendPosition(int code, float position);
    void SetImage(int material, const char* name);
    float AxisOf(float x, float y) const { return m_horizontal ? x : y; }
    bool m_updating = false;
};
