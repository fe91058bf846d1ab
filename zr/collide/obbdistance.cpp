#include "zr/collide/obbdistance.h"

#include <cmath>

// The squared distance from p to the triangle (v0, v1, v2) and its closest point (by the
// triangle's Voronoi regions; a triangle of no area is handled by its edges).
float PointTriangleDistanceSq(const gvector& p, const gvector& v0, const gvector& v1, const gvector& v2,
                                     gvector* closest)
{
    const gvector ab = v1 - v0, ac = v2 - v0, ap = p - v0;
    gvector q;
    const float d1 = DotProduct(ab, ap), d2 = DotProduct(ac, ap);
    if (d1 <= 0 && d2 <= 0) {
        q = v0;
    } else {
        const gvector bp = p - v1;
        const float d3 = DotProduct(ab, bp), d4 = DotProduct(ac, bp);
        const gvector cp = p - v2;
        const float d5 = DotProduct(ab, cp), d6 = DotProduct(ac, cp);
        const float vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
        if (d3 >= 0 && d4 <= d3) {
            q = v1;
        } else if (d6 >= 0 && d5 <= d6) {
            q = v2;
        } else if (vc <= 0 && d1 >= 0 && d3 <= 0 && d1 - d3 > 0) {
            q = v0 + ab * (d1 / (d1 - d3));
        } else if (vb <= 0 && d2 >= 0 && d6 <= 0 && d2 - d6 > 0) {
            q = v0 + ac * (d2 / (d2 - d6));
        } else if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0 && (d4 - d3) + (d5 - d6) > 0) {
            q = v1 + (v2 - v1) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
        } else {
            const float sum = va + vb + vc;
            if (sum > 0) {
                const float v = vb / sum, w = vc / sum;
                q = v0 + ab * v + ac * w;
            } else {
                // No area: the nearest of the three edges.
                auto seg = [&](const gvector& a, const gvector& b) {
                    const gvector d = b - a;
                    const float l = DotProduct(d, d);
                    float t = l > 0 ? DotProduct(p - a, d) / l : 0;
                    t = t < 0 ? 0 : (t > 1 ? 1 : t);
                    return a + d * t;
                };
                gvector c[3] = {seg(v0, v1), seg(v1, v2), seg(v2, v0)};
                q = c[0];
                for (const gvector& x : c)
                    if (LengthSquared(p - x) < LengthSquared(p - q))
                        q = x;
            }
        }
    }
    if (closest)
        *closest = q;
    return LengthSquared(p - q);
}

namespace {

struct PointQuery {
    gvector position;
    const float* rotation;
    gvector scale;
    gvector point;
    float best;
    bool found;
    gvector closest;
    float normal[3];
};

gvector ToWorld(const PointQuery& q, const float* v)
{
    const float x = v[0] * q.scale.x, y = v[1] * q.scale.y, z = v[2] * q.scale.z;
    const float* m = q.rotation;
    return {x * m[0] + y * m[3] + z * m[6] + q.position.x, x * m[1] + y * m[4] + z * m[7] + q.position.y,
            x * m[2] + y * m[5] + z * m[8] + q.position.z};
}

gvector Turn(const float* m, const float* v)
{
    return {v[0] * m[0] + v[1] * m[3] + v[2] * m[6], v[0] * m[1] + v[1] * m[4] + v[2] * m[7],
            v[0] * m[2] + v[1] * m[5] + v[2] * m[8]};
}

float BoxDistanceSq(const PointQuery& q, const OBBNode* node)
{
    const gvector c = ToWorld(q, node->center);
    const gvector d = q.point - c;
    const float s[3] = {q.scale.x, q.scale.y, q.scale.z};
    float sum = 0;
    for (int k = 0; k < 3; k++) {
        const gvector axis = Turn(q.rotation, node->axis[k]);
        const float l = DotProduct(axis, d), e = node->extent[k] * std::fabs(s[k]);
        if (l < -e)
            sum += (l + e) * (l + e);
        else if (l > e)
            sum += (l - e) * (l - e);
    }
    return sum;
}

void Descend(PointQuery& q, const OBBNode* node)
{
    if (node->IsLeaf()) {
        const OBBFace* f = node->Face();
        gvector c;
        const float d = PointTriangleDistanceSq(q.point, ToWorld(q, f->corners[0]), ToWorld(q, f->corners[1]),
                                                ToWorld(q, f->corners[2]), &c);
        if (q.best > d) {
            q.best = d;
            q.closest = c;
            q.normal[0] = f->normal[0];
            q.normal[1] = f->normal[1];
            q.normal[2] = f->normal[2];
            q.found = true;
        }
        return;
    }
    const OBBNode* a = node->a;
    const OBBNode* b = node->ChildB();
    const float da = BoxDistanceSq(q, a), db = BoxDistanceSq(q, b);
    if (da < db) {
        if (da < q.best)
            Descend(q, a);
        if (q.best > db)
            Descend(q, b);
    } else {
        if (q.best > db)
            Descend(q, b);
        if (da < q.best)
            Descend(q, a);
    }
}

}  // namespace

// The squared distance from point to the placed mesh, at most bound: the closest point and
// the stored (unturned) face normal are written only when a triangle nearer than the bound
// was found. Without a tree: the distance to the position, which is the closest point, and the
// unit direction from it to the point as the normal.
float OBBTreeClosestPoint(const OBBTree* tree, const gvector& position, const float rotation[9],
                                 const gvector& scale, const gvector& point, gvector* closest, float bound,
                                 gvector* normal)
{
    if (!tree || !tree->nodes) {
        const gvector d = point - position;
        const float l2 = LengthSquared(d);
        if (closest)
            *closest = position;
        if (normal)
            *normal = l2 > 0 ? d * (1.0f / std::sqrt(l2)) : gvector(0, 0, 0);
        return l2;
    }
    PointQuery q{position, rotation, scale, point, bound, false, {}, {0, 0, 0}};
    Descend(q, &tree->nodes[0]);
    if (q.found) {
        if (closest)
            *closest = q.closest;
        if (normal)
            *normal = gvector(q.normal[0], q.normal[1], q.normal[2]);
    }
    return q.best < 0 ? 0 : q.best;
}
