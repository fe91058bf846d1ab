// StdObject: the standard game object. From its definition's parameters it loads the scene
// object that draws it (a mesh object of the mesh manager), its scale, secondary colour,
// mass and centre of mass; it posts the scene object (or links it under its parent's) when
// it enters the world, keeps it following the body each tick and takes it out of the scene
// when it leaves.
//
// Keys read here, in order: "RadarBlip", "UnSelectable", "OccludeRadar",
// "JumpPreventionRange", "MeshName", "MeshAddType", "MeshFile" (only with a mesh name),
// "UseLOD", "ReplacementMaterialSuffix", "Scale" (only with a mesh file), "SecondaryColor",
// "NoOG", "Rigid", "RandSeed", "Mass", "CoM".
#pragma once

#include <cstdarg>
#include <cstdint>

#include "oe/oeobject.h"

class ParameterTable;
class ZRMeshObject;

class StdObject : public OEObject {
public:
    explicit StdObject(ParameterTable* params);
    // The clone copy: the settings, and a clone of the source's scene object.
    StdObject(const StdObject& other);
    ~StdObject() override;
    StdObject& operator=(const StdObject&) = delete;

    Object* Clone() override { return new StdObject(*this); }
    void EnterWorld() override;
    void LeaveWorld() override;
    void UpdateLocal() override;
    void UpdateRemote() override;
    // Handled codes answer 1: 1 (show the scene object with a non-null argument, hide it
    // with null), 57 (get the scene object), 84 (get the radar blip; 0 without one), 85 (set
    // it), 86 and 87 (get and set the selectable flag), 104 (get occlude radar), 121 (get
    // the jump prevention range's bits). Every other code goes to the base.
    int32_t Do(uint32_t code, va_list args) override;
    void ReadParameters(ParameterTable* params) override;

    // The animation start of the scene object: 0 with the fixed-animation flag, otherwise
    // 0 to 5 seconds from the C library generator seeded with the random seed (node id × 256
    // + object id when that is 0).
    float AnimationOffset() const;

    ZRMeshObject* GetSceneObject() const { return m_sceneObject; }

    uint32_t randSeed = 0;
    int32_t fixedAnimation = 0;
    int32_t radarBlip = -1;
    int32_t selectable = 1;
    int32_t occludeRadar = 3;
    float jumpPreventionRange = 3000.0f;
    // Post list number of the scene object in the supervisor.
    uint32_t meshAddType = 0;
    // "NoOG" was given: no collision tree is wanted.
    bool noCollisionTree = false;

protected:
    // Places the scene object for an object that is in the world (entering it, or after a
    // re-definition).
    void PlaceSceneObject();
    // The scene object follows the body after a tick.
    void FollowBody();

private:
    void ReadKeys(ParameterTable* params, bool reload);
    // Takes the scene object out of the scene: unlinked from its scene parent when it has
    // one, otherwise unposted from the list it is posted under.
    void TakeOutOfScene();

    ZRMeshObject* m_sceneObject = nullptr;
};
