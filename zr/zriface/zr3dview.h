// ZR3DView: a widget that draws a list of scene objects inside its rectangle with its own
// camera, its own light and a dim fixed ambient light. ZRSingleObjectView: a 3D view of one
// model loaded by file and mesh name, spinning slowly about a tilted axis and turned with the
// mouse like a trackball.
#pragma once

#include <vector>

#include "zr/math/gcolor.h"
#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"
#include "zr/zriface/zrwnd.h"

class ZR3DObject;
class ZRLight;
class ZRMeshObject;

// The client's VR cursor offset, added to pointer positions of model views in VR head-mouse
// mode (0, 0 unless the client sets it).
extern float g_vrCursorOffset[2];

// The tag that marks an attribute cell as carrying a scene object (attributes 21 and 22).
enum : int32_t { ZR3DVIEW_OBJECT_TAG = 8 };

class ZR3DView : public ZRWnd {
public:
    // Kind 4, visible, per-frame updates from here on; the view's own light.
    ZR3DView(CmdTarget* owner, ZRWnd* parent);
    // Stops the updates, forgets the objects (they are not deleted) and deletes the light.
    ~ZR3DView() override;

    // Each listed object's Animate, in list order.
    void Animate(float dt) override;
    void Draw(ZRGL* gl) override;
    // 21 appends, 22 removes a listed object (the cell's second word must be the tag 8).
    void SetAttr(int id, ZRAttrValue* value) override;
    int GetAttr(int id, ZRAttrValue* value) override;

    // The screen position (x, y) and depth (z) of a point in the camera's frame (the camera
    // position is not subtracted); answers the depth. Behind the camera: the view's centre.
    virtual float ProjectToScreen(const gvector& point, gvector* out);

    void AddObject(ZR3DObject* object);
    // Removes every entry of the object.
    void RemoveObject(ZR3DObject* object);

    gvector m_camerapos{0, 0, 0};
    gvector m_cameradir{0, 0, 1};
    gvector m_cameraup{0, 1, 0};
    ZRLight* m_light = nullptr;
    std::vector<ZR3DObject*> m_objects;  // borrowed

private:
    // The opaque then the translucent pass of every listed mesh object.
    void DrawObjects(ZRGL* gl, int pass, bool firstLOD);
};

class ZRSingleObjectView : public ZR3DView {
public:
    ZRSingleObjectView(CmdTarget* owner, ZRWnd* parent);
    // Unlists and deletes the model.
    ~ZRSingleObjectView() override;

    void Animate(float dt) override;
    void SetAttr(int id, ZRAttrValue* value) override;
    int GetAttr(int id, ZRAttrValue* value) override;
    int OnMouseMove(unsigned flags, float x, float y) override;
    int OnMouseButton(unsigned buttons, unsigned modifiers, float x, float y) override;
    // The point is given in the model's own frame; without a model it is taken as it is.
    float ProjectToScreen(const gvector& point, gvector* out) override;

    // Replaces the model by the mesh of that name from that file (either null: no model).
    void LoadModel(const char* mesh, const char* file);
    // "file:mesh", split at the first ':'; without ':' or with nothing after it: no model.
    void SetModelSpec(const char* text);
    // Replaces the model by its copy with other materials, when it gives one.
    void SetMaterials(const char* text);
    void SetObjectPos(const gvector& position);
    void SetObjectRotation(const quaternion& orientation);

    // Where the model sits for its mesh radius r: centred and scaled in VR mode, else at
    // (0, 0, 2r).
    void PlaceModel(float r);

    ZRMeshObject* m_model = nullptr;  // owned, also listed
    float m_angle = 1.5707964f;
    int32_t m_animmode = 0;
    gcolor m_modelcolor{1, 1, 1, 1};
    uint32_t m_buttons = 0;
    gvector m_trackstart{0, 0, 0};
    gvector m_trackcurrent{0, 0, 0};
    quaternion m_dragstart{0, 0, 0, 1};
    quaternion m_current{0, 0, 0, 1};
    float m_spinrate = 0.5f;
    bool m_turning = false;

private:
    void DeleteModel();
    // The trackball point of a pointer position over the view.
    gvector SpherePoint(float x, float y) const;
};
