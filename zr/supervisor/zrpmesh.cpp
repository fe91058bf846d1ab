/*
 * Moves triangle primitives between levels of detail by replaying a list of collapse records
 * forwards or backwards. m_level counts the records applied, so 0 is full detail and the record
 * count is the coarsest level. Collapse applies record m_level and its caller then raises the
 * level; for Split the caller lowers the level first, so that both work on the same record.
 * SetDescription runs Validate over the whole list before accepting it, and SetErrorThreshold and
 * SetLevel do the stepping. The functions at the end compute a scale factor from scene level,
 * distance and field of view.
 */
#include "zr/supervisor/zrpmesh.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/zrprimitive.h"

namespace {
constexpr const char* kSource = "zr/supervisor/zrpmesh";
}

// Dry run of the records on counts alone, so a bad list is refused before an index array is
// touched. Each record is checked as a collapse and then as the split that undoes it. A primitive
// with 10 vertices and 24 indices that loses two triangles goes to 9 and 18; the split must bring
// it back through 21 to 24.
bool ZRPMesh::Validate(const Records& records, size_t materialCount, const std::vector<ZRPrimitive*>& primitives)
{
    // The counts of every primitive as the records move them, from full detail down.
    std::vector<int64_t> items(primitives.size()), indices(primitives.size()), capacity(primitives.size());
    for (size_t i = 0; i < primitives.size(); i++) {
        const ZRPrimitive* p = primitives[i];
        // A null primitive keeps zero counts and is accepted as long as no record names it.
        if (!p)
            continue;
        items[i] = p->numitems;
        indices[i] = capacity[i] = p->data.trianglearray.numindices;
    }
    // Triangles come in fours (index position, then three vertices) and moves in pairs (index
    // position, vertex); the callers step by these sizes without a further length check.
    auto usable = [&](uint32_t k) {
        return k < materialCount && k < primitives.size() && primitives[k] && primitives[k]->type == ZRPRIM_TRIANGLES &&
               primitives[k]->indices;
    };
    for (const modelfile::Collapse& rec : records) {
        for (const modelfile::Collapse::Change& ch : rec.changes)
            if (!usable(ch.primitive) || ch.triangles.size() % 4 || ch.moves.size() % 2)
                return false;
        // Every vertex a record writes is one of the primitive's vertices before it.
        const std::vector<int64_t> before = items;
        // Collapse, change by change: one vertex fewer, the moved indices get remaining
        // vertices, the removed triangles leave the end of the index array.
        for (const modelfile::Collapse::Change& ch : rec.changes) {
            const uint32_t k = ch.primitive;
            const int64_t n = items[k] - 1;
            if (n < 0)
                return false;
            // Moves are checked against the index count before this change's triangles are taken
            // off, the order in which Collapse works.
            for (size_t m = 0; m < ch.moves.size(); m += 2) {
                const int64_t pos = ch.moves[m], v = ch.moves[m + 1];
                if (pos < 0 || pos >= indices[k] || v < 0 || v >= before[k])
                    return false;
            }
            items[k] = n;
            indices[k] -= 3 * int64_t(ch.triangles.size() / 4);
            if (indices[k] < 0)
                return false;
        }
        // Split from there, in the same change order: the removed vertex and the triangles
        // come back inside the restored counts.
        std::vector<int64_t> sindices = indices;
        for (const modelfile::Collapse::Change& ch : rec.changes) {
            const uint32_t k = ch.primitive;
            if (ch.vertex < 0 || ch.vertex >= before[k])
                return false;
            for (size_t t = 0; t < ch.triangles.size(); t += 4) {
                // The count grows before the position is tested, because a returning triangle may
                // occupy the three places just regained. The capacity is the index count at full
                // detail.
                sindices[k] += 3;
                const int64_t pos = ch.triangles[t];
                if (pos < 0 || pos + 2 >= sindices[k] || sindices[k] > capacity[k])
                    return false;
                for (int c = 1; c <= 3; c++)
                    if (ch.triangles[t + c] < 0 || ch.triangles[t + c] >= before[k])
                        return false;
            }
            for (size_t m = 0; m < ch.moves.size(); m += 2)
                if (ch.moves[m] < 0 || ch.moves[m] >= sindices[k])
                    return false;
        }
    }
    return true;
}

// On a false return the new materials and primitives stay in place, but without records. Null
// records are accepted.
bool ZRPMesh::SetDescription(std::shared_ptr<const Records> records, std::vector<ZRMaterial*> materials,
                             std::vector<ZRPrimitive*> primitives)
{
    // Runs while the old records and primitives are still there, so the outgoing primitives get
    // their full detail back.
    SetLevel(0);
    m_materials = std::move(materials);
    m_primitives = std::move(primitives);
    m_level = 0;
    if (records && !Validate(*records, m_materials.size(), m_primitives)) {
        m_records.reset();
        return false;
    }
    m_records = std::move(records);
    return true;
}

// Needs m_level below the record count. Only counts and moved indices change: vertex data and the
// cut-off end of the index array stay as they are, and Split rewrites the triangles it brings
// back.
void ZRPMesh::Collapse()
{
    const modelfile::Collapse& rec = (*m_records)[size_t(m_level)];
    for (const modelfile::Collapse::Change& ch : rec.changes) {
        if (ch.primitive >= m_primitives.size())
            _ZRassert("i>=0 && i<num", "zr/supervisor/list.h", 38);
        ZRPrimitive* p = m_primitives[ch.primitive];
        p->numitems -= 1;
        for (size_t m = 0; m < ch.moves.size(); m += 2) {
            const int32_t index = ch.moves[m];
            if (!(index >= 0 && index < p->data.trianglearray.numindices))
                _ZRassert("(index >= 0) && (index < prim->data.trianglearray.numindices)", kSource, __LINE__);
            p->indices[index] = uint16_t(ch.moves[m + 1]);
        }
        p->data.trianglearray.numindices -= 3 * int32_t(ch.triangles.size() / 4);
        if (!(p->data.trianglearray.numindices >= 0))
            _ZRassert("prim->data.trianglearray.numindices>=0", kSource, __LINE__);
    }
}

// Expects m_level to be lowered already. Triangles come back before the moves, since a moved index
// may lie in the part of the array they regain.
void ZRPMesh::Split()
{
    const modelfile::Collapse& rec = (*m_records)[size_t(m_level)];
    for (const modelfile::Collapse::Change& ch : rec.changes) {
        if (ch.primitive >= m_primitives.size())
            _ZRassert("i>=0 && i<num", "zr/supervisor/list.h", 38);
        ZRPrimitive* p = m_primitives[ch.primitive];
        p->numitems += 1;
        for (size_t t = 0; t < ch.triangles.size(); t += 4) {
            p->data.trianglearray.numindices += 3;
            const int32_t index = ch.triangles[t];
            if (!(index >= 0))
                _ZRassert("index>=0", kSource, __LINE__);
            if (!((index + 2) < p->data.trianglearray.numindices))
                _ZRassert("(index+2)<prim->data.trianglearray.numindices", kSource, __LINE__);
            p->indices[index] = uint16_t(ch.triangles[t + 1]);
            p->indices[index + 1] = uint16_t(ch.triangles[t + 2]);
            p->indices[index + 2] = uint16_t(ch.triangles[t + 3]);
        }
        for (size_t m = 0; m < ch.moves.size(); m += 2) {
            const int32_t index = ch.moves[m];
            if (!(index >= 0))
                _ZRassert("index>=0", kSource, __LINE__);
            if (!(index < p->data.trianglearray.numindices))
                _ZRassert("index<prim->data.trianglearray.numindices", kSource, __LINE__);
            // Every moved index returns to the one vertex the change removed, so the records need
            // not store the old values.
            p->indices[index] = uint16_t(ch.vertex);
        }
    }
}

// Picks a level from the record errors but ignores a change of less than two levels, so small
// shifts of x cause no flicker. With errors 1, 2, 4, 8 and level 3, x = 2.5 finds record 1 and
// splits down to level 1; the next call finds record 2, one step away, and stays.
void ZRPMesh::SetErrorThreshold(float x)
{
    const int n = GetRecordCount();
    if (n == 0)
        return;
    const int c = m_level;
    // At the coarsest level there is no record m_level, so the last one stands in.
    const int d = c < n ? c : n - 1;
    int target;
    if (GetError(d) > x) {
        // Too coarse: down to the largest record whose error is within x.
        if (d == 0)
            return;
        target = -1;
        for (int i = d; i >= 0; i--)
            if (GetError(i) <= x) {
                target = i;
                break;
            }
    } else {
        // Fine enough: up to the first record whose error reaches x.
        if (d == n - 1)
            return;
        target = n;
        for (int i = d; i < n; i++)
            if (GetError(i) >= x) {
                target = i;
                break;
            }
    }
    if (std::abs(target - c) < 2)
        return;
    // Raised to 0 only after the distance test: from level 1, a target of -1 counts as two steps
    // and restores full detail, while a target of 0 would be ignored.
    target = std::max(target, 0);
    if (target == c || m_primitives.empty())
        return;
    target = std::min(target, n);
    while (m_level < target) {
        Collapse();
        m_level++;
    }
    while (m_level > target) {
        m_level--;
        Split();
    }
}

// Goes to the exact level, without the two-level margin of SetErrorThreshold; out-of-range levels
// are clamped.
void ZRPMesh::SetLevel(int level)
{
    const int n = GetRecordCount();
    level = std::clamp(level, 0, n);
    while (m_level < level) {
        Collapse();
        m_level++;
    }
    while (m_level > level) {
        m_level--;
        Split();
    }
}

// Falls geometrically from 1e8 at level 0 to 1 at level 19.
double ProgressiveSceneFactor(int i)
{
    i = std::clamp(i, 0, 19);
    return std::pow(10.0, 8.0 * double(19 - i) / 19.0);
}

// Falls linearly from 3 at level 0 to 0 at level 19, where distance no longer counts.
double ProgressiveDistanceExponent(int i)
{
    i = std::clamp(i, 0, 19);
    return 3.0 - 3.0 * double(i) / 19.0;
}

float ProgressiveErrorScale(int sceneLevel, int distanceLevel, float distance, float fovDegrees, float aspect)
{
    const double k = ProgressiveSceneFactor(sceneLevel);
    const double p = ProgressiveDistanceExponent(distanceLevel);
    const double f = std::tan((fovDegrees * M_PI / 360.0) / aspect * 1.2 * 0.5);
    return float(k * 2.0 * std::pow(double(distance), p) * f / 76800.0);
}
