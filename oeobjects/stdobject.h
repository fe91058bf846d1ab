// StdObject: the standard game object. From its definition's parameters it loads the scene
// object that draws it (a mesh object of the mesh manager), its collision shape (an OBB tree,
// a swept line or none), its scale, secondary colour, mass and centre of mass; it posts the
// scene object (or links it under its parent's) when it enters the world, keeps it following
// the body each tick and takes it out of the scene when it leaves. It can explode: announce
// an explosion object to every node and leave the world.
//
// Keys read here, in order: "Explosion", "RadarBlip", "UnSelectable", "OccludeRadar",
// "JumpPreventionRange", "MeshName", "MeshAddType", "MeshFile" (only with a mesh name),
// "UseLOD", "ReplacementMaterialSuffix", "Scale" (only with a mesh file), "SecondaryColor",
// "UseOBBLine", "NoOG", "UseOBBSphere", "Rigid", "RandSeed", "Mass", "CoM".
#pragma once

#include <cstdarg>
#include <cstdint>

#include "oeobjects/stdsndobject.h"

class ParameterTable;
class ZRMeshObject;
struct OBBTree;

class StdObject : public StdSndObject {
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
    // with null), 14 (Explode with value 0), 15 (clear the exploded flag), 16 (announce an
    // explosion, staying in the world), 57 (get the scene object), 84 (get the radar blip; 0
    // without one), 85 (set it), 86 and 87 (get and set the selectable flag), 101 (set keep
    // after exploding), 102 (get it), 103 (get the exploded flag), 104 (get occlude radar),
    // 116 (apply a ship skin by index), 117 (get the skin index), 121 (get the jump
    // prevention range's bits). Every other code goes to the base.
    int32_t Do(uint32_t code, va_list args) override;
    void ReadParameters(ParameterTable* params) override;

    // Explodes once (until the exploded flag is cleared): the object's own node announces the
    // explosion; without keep-after-exploding the object loses its collision shape and
    // generic type and leaves the world. The announced object's id, or 0.
    virtual uint32_t Explode(uint32_t value);
    // The kind-17 game event to every node that makes the explosion object: its new id, or 0
    // without an event sender or an explosion type.
    uint32_t AnnounceExplosion(uint32_t value);

    // The animation start of the scene object: 0 with the fixed-animation flag, otherwise
    // 0 to 5 seconds from the C library generator seeded with the random seed (node id × 256
    // + object id when that is 0).
    float AnimationOffset() const;

    ZRMeshObject* GetSceneObject() const { return m_sceneObject; }

    // Object type made when this one explodes ("Explosion"; 0xffff for an unknown name).
    uint32_t explosionType = 0xffff;
    int32_t exploded = 0;
    uint32_t randSeed = 0;
    int32_t fixedAnimation = 0;
    int32_t radarBlip = -1;
    int32_t selectable = 1;
    int32_t occludeRadar = 3;
    float jumpPreventionRange = 3000.0f;
    // Explode announces the explosion but leaves the object in the world.
    int32_t keepAfterExploding = 0;
    // The last skin applied by index (code 116).
    int32_t skinIndex = 0;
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
    // The swept line runs from the origin back along the local z axis over the last step.
    void UpdateSweptLine();
    // The line shape runs from the origin forward along the local z axis over the length
    // (its bounding radius the length); nothing for other shapes.
    void SetLineLength(float length);
    // The scene object, made empty (no meshes) when the object has none.
    ZRMeshObject* EnsureSceneObject();

private:
    void ReadKeys(ParameterTable* params, bool reload);
    // Takes the scene object out of the scene: unlinked from its scene parent when it has
    // one, otherwise unposted from the list it is posted under.
    void TakeOutOfScene();

    // Replaces the scene object by flat triangles of the collision tree.
    void ShowCollisionMesh(OBBTree* tree);

    // The definition has a "ReplacementMaterialSuffix" (skins are then not applied).
    bool m_hasMaterialSuffix = false;
    // The swept line's own one-segment tree (owned), null for other shapes.
    OBBTree* m_lineTree = nullptr;
    ZRMeshObject* m_sceneObject = nullptr;
};

// The one-segment tree of a swept line: one leaf over one face whose corners are the two
// vertices (both at the origin), radius 25. One block from ZRmalloc, freed with ZRfree.
OBBTree* MakeLineTree();
