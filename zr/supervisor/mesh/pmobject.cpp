// PMeshObject: per-frame refinement of a progressive mesh.
#include "zr/supervisor/mesh/pmobject.h"

#include <cstdio>

#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/mesh/zrpmesh.h"

int32_t g_sceneLODLevel = 19;
int32_t g_distanceLODLevel = 19;

namespace {
constexpr const char* kSource = "zr/supervisor/pmobject";
}

PMeshObject::PMeshObject(ZRMesh* mesh, ZRMesh* lod1, ZRMesh* lod2)
    : ZRMeshObject(mesh, lod1, lod2), m_pmesh(dynamic_cast<ZRPMesh*>(mesh))
{
}

// The mesh pointer and offsets are not copied from src but read from the first LOD entry of this
// copy, so they agree with its own list.
PMeshObject::PMeshObject(const PMeshObject& src) : ZRMeshObject(src, true), m_refine(src.m_refine)
{
    TakeFirstEntry();
}

void PMeshObject::TakeFirstEntry()
{
    // Without entries only the pointer is cleared, which makes SelectLOD hand back the base
    // choice; the offsets keep their old values.
    if (m_lods.empty()) {
        m_pmesh = nullptr;
        return;
    }
    const ZRLODEntry& e = m_lods.front();
    m_pmesh = dynamic_cast<ZRPMesh*>(e.mesh);
    m_distanceoffset = e.second;
    m_sceneoffset = e.first;
}

ZRMeshObject* PMeshObject::CloneWithMaterials(const char* spec)
{
    printf("Attempting to make PMeshObject twin: %s\n", spec ? spec : "(null)");
    fflush(stdout);
    _ZRassert("false", kSource, __LINE__);
}

void PMeshObject::SetMaterials(const char* spec)
{
    printf("Attempting to change PMeshObject material: %s\n", spec ? spec : "(null)");
    fflush(stdout);
    _ZRassert("false", kSource, __LINE__);
}

std::pair<ZRMesh*, float> PMeshObject::SelectLOD()
{
    const auto r = ZRMeshObject::SelectLOD();
    const float D = r.second;
    // Written as a negation so that a NaN distance also leaves here. Refinement applies only while
    // the base selection has picked the progressive mesh itself.
    if (!(D > 0.0f) || m_refine != 1 || !m_pmesh || m_currentmesh != m_pmesh)
        return r;
    const float fov = g_supervisor ? g_supervisor->GetFOV() : 60.0f;
    const float aspect = g_supervisor ? g_supervisor->GetInverseAspect() : 0.75f;
    const float h = ProgressiveErrorScale(m_sceneoffset + g_sceneLODLevel, m_distanceoffset + g_distanceLODLevel, D,
                                          fov, aspect);
    m_pmesh->SetErrorThreshold(h * h);
    const int n = m_pmesh->GetRecordCount();
    const float last = n > 0 ? m_pmesh->GetError(n - 1) : 0.0f;
    // Leaves the progressive mesh once its level equals the record count and h still passes the
    // last record's error, which counts as 0 without records. Only a second entry that has a mesh
    // and a threshold of exactly -1 can take over.
    if (m_pmesh->GetLevel() == n && h > last && m_lods.size() >= 2) {
        const ZRLODEntry& fallback = *std::next(m_lods.begin());
        if (fallback.threshold == -1.0f && fallback.mesh)
            m_currentmesh = fallback.mesh;
    }
    return {m_currentmesh, D};
}
