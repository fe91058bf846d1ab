// The radar display control: the UI toolkit's class "radar", whose widget draws its
// background image and the radar model's blips as coloured point sprites (FRONT, BACK,
// WRAPAROUND; 3D shows only the image), or an arrow towards the target (ARROW) or the gun's
// lead marker (LEADOFF).
#pragma once

#include "iup/core/iup.h"
#include "radar/radartypes.h"
#include "zr/supervisor/mesh/zrprimitive.h"
#include "zr/zriface/zricon.h"

struct ZRTexture;

enum RadarControlMode : int {
    kRadarFront = 0,
    kRadarBack = 1,
    kRadarWraparound = 2,
    kRadar3D = 3,
    kRadarArrow = 4,
    kRadarLeadOff = 5,
};

// The default texture, colour and blip size of a radar type (texture null: no material).
struct RadarTypeDefault {
    const char* texture;
    float color[4];
    float size;
};
extern const RadarTypeDefault kRadarTypeDefaults[kRadarTypeCount];

class ZRiupRadar : public ZRIcon {
public:
    ZRiupRadar();
    ~ZRiupRadar() override;
    void Draw(ZRGL* gl) override;

    // The control's attributes (IMAGE, IMAGEOVER, COLOROVER, BLIPSCALE, TYPE, BGCOLOR, PORTID,
    // UV, ARROWSIZE, BLIPCOLORn, BLIPSIZEn, BLIPTEXTUREn); false for a name it does not know.
    bool SetAttribute(const char* name, const char* value);
    // "FRONT" ... "LEADOFF"; any other text is FRONT.
    static int ModeOf(const char* text);
    void SetMode(int mode);
    // Every type's points for this frame from the radar model's blips.
    void RebuildBlipLists();

    ZRPrimitive m_blips{};
    ZRMaterial* m_blipMaterials[kRadarTypeCount] = {};
    ZRTexture* m_overImage = nullptr;
    float m_overColor[4] = {1, 1, 1, 1};
    int m_mode = kRadarFront;
    int m_port = 0;
    float m_blipScale = 1.0f;
    float m_blipSizes[kRadarTypeCount] = {};
    float m_arrowSize = 24.0f;

private:
    void DrawArrow(ZRGL* gl);
    void DrawLeadMarker(ZRGL* gl);
    void DrawIconQuad(ZRGL* gl);
};

// The element and its widget.
struct IupkrRadarLink {
    Ihandle* self = nullptr;
    ZRiupRadar* widget = nullptr;
};

// Creates the class "radar" (once).
void IupRadarOpen();
Ihandle* IupRadar();
ZRiupRadar* iupkrRadarOf(Ihandle* self);
