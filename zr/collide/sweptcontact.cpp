#include "zr/collide/sweptcontact.h"

#include <cmath>
#include <utility>

#include "zr/collide/primitives.h"

void ClassifyProjection(ProjectionInterval& r, float p0, float p1, float p2)
{
    const double tol = -0.001;
    const float p[3] = {p0, p1, p2};
    int o0, o1, o2, code = -1;
    if (double(p1 - p0) > tol) {
        if (double(p2 - p1) > tol) {
            o0 = 0, o1 = 1, o2 = 2;
        } else if (double(p2 - p0) > tol) {
            o0 = 0, o1 = 2, o2 = 1;
            code = 1;
        } else {
            o0 = 2, o1 = 0, o2 = 1;
            code = 2;
        }
    } else {
        if (double(p1 - p2) > tol) {
            o0 = 2, o1 = 1, o2 = 0;
            code = 1;
        } else if (double(p0 - p2) > tol) {
            o0 = 1, o1 = 2, o2 = 0;
            code = 2;
        } else {
            o0 = 1, o1 = 0, o2 = 2;
            code = 3;
        }
    }
    r.order[0] = o0;
    r.order[1] = o1;
    r.order[2] = o2;
    r.min = p[o0];
    r.mid = p[o1];
    r.max = p[o2];
    const int bit1 = double(std::fabs(r.min - r.mid)) > 0.001 ? 2 : 0;
    const int bit0 = double(std::fabs(r.mid - r.max)) > 0.001 ? 1 : 0;
    if (code == 3)
        r.code = 3;
    else if (code == 1)  // the high end alone is implied
        r.code = 1 | bit1;
    else if (code == 2)  // the low end alone is implied
        r.code = 2 | bit0;
    else
        r.code = bit1 | bit0;
}

void ProjectTriangleOnAxis(const gvector& axis, const gvector* c, ProjectionInterval& r)
{
    r.axis = axis;
    ClassifyProjection(r, DotProduct(axis, c[0]), DotProduct(axis, c[1]), DotProduct(axis, c[2]));
}

namespace {

// Non-negative times are preferred; of two positive ones the smaller wins; a positive time is
// not replaced by exactly 0.
float Fold(float d, float t)
{
    if (d > t) {
        if (d < 0 || t > 0)
            return t;
    } else if (d < 0) {
        return t;
    }
    return d;
}

}  // namespace

bool AxisContactTime(const ProjectionInterval& r1, const ProjectionInterval& r2, const float* s1, const float* s2,
                     ProjectionInterval& kept1, ProjectionInterval& kept2, int& kind, float& T)
{
    const float levels[3] = {r1.min, r1.mid, r1.max};
    float d = 0;
    int axisKind;
    if (r1.min > r2.max || r2.min > r1.max) {
        const bool below = r1.min > r2.max;  // the second triangle lies below the first
        const float other = below ? s2[r2.order[2]] : s2[r2.order[0]];
        const float edge = below ? r2.max : r2.min;
        float c[3];
        bool approaching = false;
        for (int k = 0; k < 3; k++) {
            c[k] = other - s1[r1.order[k]];
            if (below ? c[k] > 0 : c[k] < 0)
                approaching = true;
        }
        if (!approaching)
            return false;
        bool any = false;
        for (int k = 0; k < 3; k++) {
            if (c[k] == 0)
                continue;
            const float t = (levels[k] - edge) / c[k];
            d = any ? Fold(d, t) : t;
            any = true;
        }
        axisKind = below ? 1 : 2;
        if (d <= T) {
            T = d;
            kind = axisKind;
            kept1 = r1;
            kept2 = r2;
        }
        return true;
    }
    if (T > 0) {
        T = 0;
        kind = 0;
        kept1 = r1;
        kept2 = r2;
    }
    return true;
}

void ContactFromFeatures(const gvector* A, const gvector& n1, const ProjectionInterval& RA, const gvector* B,
                         const gvector& n2, const ProjectionInterval& RB, int kind, ContactList& list)
{
    const int* oA = RA.order;
    const int* oB = RB.order;
    // Two edges meeting: the point on the first edge closest to the second's line; parallel
    // edges meet along their overlap, whose midpoint stands for it.
    auto edgeOnEdge = [](const gvector& p, const gvector& q, const gvector& u, const gvector& v) {
        float a = 0, b = 0;
        if (LineClosestParams(p, q, u, v, &a, &b) >= 0)
            return p + (q - p) * a;
        const gvector d = q - p;
        const float l2 = LengthSquared(d);
        float lu = DotProduct(u - p, d) / l2, lv = DotProduct(v - p, d) / l2;
        if (lu > lv)
            std::swap(lu, lv);
        const float lo = lu > 0 ? lu : 0, hi = lv < 1 ? lv : 1;
        return p + d * ((lo + hi) / 2);
    };
    if (kind == 1) {
        if (RB.code & 1)
            list.push_back({B[oB[2]], n1});
        else if (RA.code & 2)
            list.push_back({A[oA[0]], -n2});
        else if (RB.code == 2 && RA.code == 1)
            list.push_back({edgeOnEdge(B[oB[1]], B[oB[2]], A[oA[0]], A[oA[1]]), -n2});
        else if (RB.code == 2 && RA.code == 0)
            CoplanarSegmentTriangleContacts(B[oB[1]], B[oB[2]], A, n1, list, false);
        else if (RB.code == 0 && RA.code == 1)
            CoplanarSegmentTriangleContacts(A[oA[0]], A[oA[1]], B, n2, list, true);
        else
            CoplanarTriangleContacts(A, n1, B, n2, list);
    } else if (kind == 2) {
        if (RA.code & 1)
            list.push_back({A[oA[2]], -n2});
        else if (RB.code & 2)
            list.push_back({B[oB[0]], n1});
        else if (RA.code == 2 && RB.code == 1)
            list.push_back({edgeOnEdge(A[oA[1]], A[oA[2]], B[oB[0]], B[oB[1]]), n1});
        else if (RA.code == 2 && RB.code == 0)
            CoplanarSegmentTriangleContacts(A[oA[1]], A[oA[2]], B, n2, list, true);
        else if (RA.code == 0 && RB.code == 1)
            CoplanarSegmentTriangleContacts(B[oB[0]], B[oB[1]], A, n1, list, false);
        else
            CoplanarTriangleContacts(A, n1, B, n2, list);
    } else {
        TriangleTriangleContacts(A, n1, B, n2, list);
    }
}

namespace {

struct MovingTriangle {
    gvector W[3];    // corners at the start
    gvector u[3];    // their displacements over the step
    gvector n;       // the face normal in world orientation
};

void Place(const OBBFace* f, const ContactBody& h, MovingTriangle& m)
{
    for (int k = 0; k < 3; k++) {
        const float* v = f->corners[k];
        const float local[3] = {v[0] * h.scale.x, v[1] * h.scale.y, v[2] * h.scale.z};
        const gvector r = TurnRow(h.rotation, local);
        m.u[k] = h.displacement - CrossProduct(h.rotationStep, r);
        m.W[k] = r + h.position;
    }
    m.n = TurnRow(h.rotation, f->normal);
}

}  // namespace

void SweptTriangleContact(const OBBFace* f1, const OBBFace* f2, ContactRecord* record)
{
    if (!f1 || !f2)
        return;
    MovingTriangle A, B;
    Place(f1, record->a, A);
    Place(f2, record->b, B);
    const gvector N1 = A.n, N2 = B.n;
    // A face of no area has no normal and no side to touch with.
    if (LengthSquared(N1) == 0 || LengthSquared(N2) == 0)
        return;
    const float nn = DotProduct(N1, N2);
    if (nn > 0)
        return;
    const gvector E[3] = {A.W[1] - A.W[0], A.W[2] - A.W[1], A.W[0] - A.W[2]};
    const gvector F[3] = {B.W[1] - B.W[0], B.W[2] - B.W[1], B.W[0] - B.W[2]};
    float T = 1.00001f;
    int kind = 0;
    ProjectionInterval kept1{}, kept2{};
    kept1.code = -1;  // no axis kept a time yet
    // Besides the smallest time, the latest of the separating axes' own times is kept: the
    // moment the last gap closes, when the triangles first touch.
    float lastT = -1.0f;
    int lastKind = 0;
    ProjectionInterval last1{}, last2{};
    auto axis = [&](const gvector& L) {
        ProjectionInterval r1, r2;
        ProjectTriangleOnAxis(L, A.W, r1);
        ProjectTriangleOnAxis(L, B.W, r2);
        const float s1[3] = {DotProduct(L, A.u[0]), DotProduct(L, A.u[1]), DotProduct(L, A.u[2])};
        const float s2[3] = {DotProduct(L, B.u[0]), DotProduct(L, B.u[1]), DotProduct(L, B.u[2])};
        if (r1.min > r2.max || r2.min > r1.max) {
            float t = 1.00001f;
            int k = 0;
            ProjectionInterval k1, k2;
            if (AxisContactTime(r1, r2, s1, s2, k1, k2, k, t) && t > lastT && t <= 1.0f) {
                lastT = t;
                lastKind = k;
                last1 = k1;
                last2 = k2;
            }
        }
        return AxisContactTime(r1, r2, s1, s2, kept1, kept2, kind, T);
    };
    if (!axis(N1))
        return;
    if (nn > -0.999999f) {
        if (!axis(N2))
            return;
        for (int j = 0; j < 3; j++)
            for (int i = 0; i < 3; i++)
                if (!axis(CrossProduct(E[i], F[j])))
                    return;
    } else {
        for (int i = 0; i < 3; i++)
            if (!axis(CrossProduct(N1, E[i])))
                return;
        for (int j = 0; j < 3; j++)
            if (!axis(CrossProduct(N2, F[j])))
                return;
    }
    if (kept1.code < 0 || T < 0 || record->timeOfImpact < T)
        return;
    // The contacts go behind the ones already found, and replace them once there are any.
    const size_t before = record->contacts.size();
    auto keep = [&](float t) {
        if (record->contacts.size() == before)
            return false;
        if (t < record->timeOfImpact) {
            record->timeOfImpact = t;
            record->contacts.erase(record->contacts.begin(), record->contacts.begin() + static_cast<long>(before));
        }
        return true;
    };
    const MovingTriangle startA = A, startB = B;
    for (int k = 0; k < 3; k++) {
        A.W[k] += A.u[k] * T;
        B.W[k] += B.u[k] * T;
    }
    ProjectTriangleOnAxis(kept1.axis, A.W, kept1);
    ProjectTriangleOnAxis(kept2.axis, B.W, kept2);
    ContactFromFeatures(A.W, N1, kept1, B.W, N2, kept2, kind, record->contacts);
    if (keep(T))
        return;
    // An axis that overlapped at the start set the time to 0, but the triangles were still
    // apart and nothing touched there: a corner or an edge coming at the other triangle. They
    // meet when the last gap closes, if they touch then at all; without this they would be
    // found one step late, already inside each other.
    if (kind != 0 || lastT < 0 || lastT < T || record->timeOfImpact < lastT)
        return;
    A = startA;
    B = startB;
    for (int k = 0; k < 3; k++) {
        A.W[k] += A.u[k] * lastT;
        B.W[k] += B.u[k] * lastT;
    }
    const float reach = 1e-3f * (Length(A.W[1] - A.W[0]) + Length(B.W[1] - B.W[0]));
    if (TriangleTriangleDistanceSq(A.W[0], A.W[1], A.W[2], B.W[0], B.W[1], B.W[2], nullptr, nullptr, nullptr,
                                   nullptr) > reach * reach)
        return;
    ProjectTriangleOnAxis(last1.axis, A.W, last1);
    ProjectTriangleOnAxis(last2.axis, B.W, last2);
    ContactFromFeatures(A.W, N1, last1, B.W, N2, last2, lastKind, record->contacts);
    keep(lastT);
}
