/*
 * Builds, colours and draws the two shells of a planet's atmosphere. SetPosition makes the outer
 * band and SetOrientation turns it along that position, so they are called in that order and
 * before SetLights. SetLights runs Rebuild, which fills an OpticalDepthTable, lets ColourShell
 * call Scatter for the shell vertices and then remakes the mesh buffers that Render draws.
 * ColourShell and Scatter share the position and lightDirection members as working state. After a
 * later change of position or orientation the colours are stale until Rebuild runs again.
 */
#include "backgrounds/atmosphere.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zr/fx/fxinfo.h"
#include "zr/fx/fxmanager.h"
#include "zr/fx/fxmaterial.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/core/srgb.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/core/zrgl_enums.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/meshcache.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr unsigned kAtmosphereVertexFormat = 66;  // position, packed colour
// Three position floats take 12 bytes and the packed colour 4; this size has to agree with the
// vertex format.
constexpr unsigned kAtmosphereVertexBytes = 16;

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Length3(const float* a) { return std::sqrt(Dot(a, a)); }

// Row i of the matrix times the vector, for each row.
void MatrixTimes(float out[3], const float m[9], const float v[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = m[3 * i] * v[0] + m[3 * i + 1] * v[1] + m[3 * i + 2] * v[2];
}

float* NewFloats(size_t n)
{
    // The extra byte keeps the request above zero when n is 0.
    auto* p = static_cast<float*>(ZRmalloc(n * sizeof(float) + 1));
    std::memset(p, 0, n * sizeof(float));
    return p;
}

// The mesh's address makes the name distinct among live meshes and lets the destructor form again
// the name that Rebuild registered.
void MeshName(char* out, size_t size, const void* mesh) { std::snprintf(out, size, "Atmos:%p", mesh); }

}  // namespace

// ---- OpticalDepthTable ------------------------------------------------------------------------

OpticalDepthTable::~OpticalDepthTable() { ZRfree(block); }

void OpticalDepthTable::Build(float inner, float outer, float rayleighDepth, float mieDepth)
{
    // A table of the right size keeps its allocation and is only refilled.
    if (!block || width != kSize || height != kSize) {
        ZRfree(block);
        const size_t bytes = size_t(kSize) * kSize * kChannels * sizeof(float);
        block = ZRmalloc(bytes + 64);
        const auto address = reinterpret_cast<uintptr_t>(block);
        // Rounds up to the next multiple of 64, which the 64 spare bytes leave room for: address
        // 0x1010 becomes 0x1040. Only block, not data, may be passed to ZRfree.
        data = reinterpret_cast<float*>((address + 63) & ~uintptr_t(63));
        width = height = kSize;
    }
    const float tableScale = 1.0f / (outer - inner);
    for (int i = 0; i < kSize; ++i) {
        // c is the cosine of the angle from straight up: row 0 gives 1, row 64 gives 0 (level),
        // row 127 gives about -0.98.
        const float c = 1.0f - 2.0f * float(i) / float(kSize);
        const float s = std::sin(std::acos(c));
        for (int k = 0; k < kSize; ++k) {
            float* e = At(i, k);
            const float h = 1e-6f + inner + float(k) * (outer - inner) / float(kSize);
            // The ray starts at (0, h, 0) and runs along (0, c, s). Its distance t to a sphere of
            // radius r solves t² + 2hct + h² - r² = 0, so B serves both spheres.
            const float B = 2 * h * c;
            const float det = B * B - 4 * (h * h - inner * inner);
            // The ray is free if it misses the planet or if both crossings lie behind its start.
            // The det test comes first so that no root is taken of a negative number.
            const bool lit = det < 0 || ((-B - std::sqrt(det)) / 2 <= 0 && (-B + std::sqrt(det)) / 2 <= 0);
            if (lit) {
                // Density falls exponentially with the height fraction: halfway up, a scale depth
                // of 0.25 gives exp(-2), about 0.135, and 0.1 gives exp(-5), about 0.007.
                e[0] = std::exp(-(h - inner) * tableScale / rayleighDepth);
                e[2] = std::exp(-(h - inner) * tableScale / mieDepth);
            } else {
                // In the planet's shadow: a fraction of the row before.
                const float* previous = i > 0 ? At(i - 1, k) : nullptr;
                // Fading by a quarter per row softens the shadow's edge: ten rows in, about 0.056
                // of the last lit density is left. This relies on rows being filled in rising
                // order.
                e[0] = previous ? 0.75f * previous[0] : 0;
                e[2] = previous ? 0.75f * previous[2] : 0;
            }
            // The start lies inside the outer sphere, so the larger root is the way out. For c = 1
            // it is outer - h.
            const float f = (-B + std::sqrt(B * B - 4 * (h * h - outer * outer))) / 2;
            const float step = f / 10;
            float sumR = 0, sumM = 0;
            for (int j = 0; j < 10; ++j) {
                // Each of the ten steps is sampled at its middle.
                const float t = step * (float(j) + 0.5f);
                const float p[3] = {0, h + c * t, s * t};
                float height = (Length3(p) - inner) * tableScale;
                // A ray that dips below the surface counts surface density there, not an
                // exponential growing with depth.
                if (height < 0)
                    height = 0;
                sumR += std::exp(-height / rayleighDepth);
                sumM += std::exp(-height / mieDepth);
            }
            // Multiplying by tableScale measures the path in shell thicknesses, so the depth does
            // not depend on the planet's size. Straight up from the surface step * tableScale is
            // 0.1, and a scale depth of 0.25 gives about 0.24.
            e[1] = sumR * step * tableScale;
            e[3] = sumM * step * tableScale;
        }
    }
}

void OpticalDepthTable::Lookup(float out[4], float x, float y) const
{
    const float fx = 127.0f * x;
    int ix = int(fx);
    // Stopping at 126 keeps the neighbour ix + 1 inside the table. x = 1 gives ix = 126 and tx =
    // 1, which is column 127 exactly. tx itself is not clamped, so an x outside 0 to 1 extends the
    // line between the two edge columns.
    ix = ix < 0 ? 0 : (ix > 126 ? 126 : ix);
    const float tx = fx - float(ix);
    const float fy = 127.0f * y;
    int iy = int(fy);
    iy = iy < 0 ? 0 : (iy > 126 ? 126 : iy);
    const float ty = fy - float(iy);
    const float* a = Entry(iy, ix);
    const float* b = Entry(iy, ix + 1);
    const float* c = Entry(iy + 1, ix);
    const float* d = Entry(iy + 1, ix + 1);
    for (int ch = 0; ch < kChannels; ++ch)
        out[ch] = a[ch] * (1 - tx) * (1 - ty) + b[ch] * tx * (1 - ty) + c[ch] * (1 - tx) * ty + d[ch] * tx * ty;
}

// ---- AtmosphereMesh ---------------------------------------------------------------------------

void AtmosphereMesh::CreateBuffers()
{
    for (auto* list : {&m_opaque, &m_translucent})
        for (ZROPrimitive* e : *list)
            CreatePackedColourBuffers(e, kAtmosphereVertexBytes, kAtmosphereVertexFormat, false);
}

// ---- BuildLatLongSphere -----------------------------------------------------------------------

void BuildLatLongSphere(int segments, int rings, bool normals, bool texCoords, bool forward, ZRPrimitive* out,
                        float latitude0, float latitude1, float radius)
{
    out->type = ZRPRIM_TRIANGLES;
    // An empty sphere sets only the type and the counts; the array pointers stay as the caller had
    // them.
    if (segments < 1 || rings < 1) {
        out->numitems = 0;
        out->data.trianglearray.numindices = 0;
        return;
    }
    const int n = segments * rings;
    // The rings bound rings - 1 strips of two triangles per segment: 100 segments and 20 rings
    // give 2000 vertices and 11400 indices. Indices are 16 bits wide, so segments * rings must not
    // exceed 65536.
    const int ni = segments * (rings - 1) * 6;
    out->numitems = n;
    out->positions = NewFloats(3 * size_t(n));
    out->texcoords = texCoords ? NewFloats(2 * size_t(n)) : nullptr;
    out->normals = normals ? NewFloats(3 * size_t(n)) : nullptr;
    out->indices = static_cast<uint16_t*>(ZRmalloc(size_t(ni) * sizeof(uint16_t) + 1));
    out->data.trianglearray.numindices = ni;
    const float first = forward ? latitude0 : latitude1;
    // Dividing by rings, not rings - 1, leaves the last ring one step short of the far latitude:
    // 20 rings from 0.4 to -0.2 step by -0.03 and end at -0.17.
    const float step = forward ? (latitude1 - latitude0) / float(rings) : (latitude0 - latitude1) / float(rings);
    for (int r = 0; r < rings; ++r) {
        const float phi = first + step * float(r);
        for (int j = 0; j < segments; ++j) {
            const float alpha = float(j) * 2 * kPi / float(segments);
            // The poles lie on the y axis, which is why SetOrientation turns (0, 1, 0).
            float d[3] = {std::cos(alpha) * std::cos(phi), std::sin(phi), std::sin(alpha) * std::cos(phi)};
            const float l = Length3(d);
            float* v = out->positions + 3 * size_t(r * segments + j);
            for (int k = 0; k < 3; ++k)
                v[k] = (l > 0 ? d[k] / l : 0) * radius;
            if (texCoords) {
                out->texcoords[2 * size_t(r * segments + j)] = float(j) / float(segments);
                out->texcoords[2 * size_t(r * segments + j) + 1] = 1 - std::sin(phi);
            }
        }
    }
    uint16_t* idx = out->indices;
    for (int r = 0; r + 1 < rings; ++r) {
        const int g = r * segments;
        for (int j = 0; j < segments; ++j) {
            // The last segment wraps to the first vertex of its ring, so the seam has no doubled
            // vertices.
            const int next = (j + 1) % segments;
            // The winding follows the order of the rings, so changing forward also changes the
            // side the triangles face.
            const int tri[6] = {g + j, g + segments + j, g + next, g + next, g + segments + j, g + segments + next};
            for (int t : tri)
                *idx++ = uint16_t(t);
        }
    }
}

// ---- PlanetAtmosphere -------------------------------------------------------------------------

ZRMaterial* PlanetAtmosphere::ShellMaterial(const char* itemName, FXMaterial** fx, bool* supervisorMaterial)
{
    FXInfoItem* item = g_fxInfoDatabase ? g_fxInfoDatabase->FindItem(itemName) : nullptr;
    *fx = g_fxManager && item ? g_fxManager->GetMaterial(item) : nullptr;
    *supervisorMaterial = false;
    // An effect counts only if it has a material. Otherwise *fx is cleared, so that Render opens
    // no effect pass for it.
    if (*fx && (*fx)->m_material)
        return (*fx)->m_material;
    *fx = nullptr;
    if (!g_supervisor)
        return nullptr;
    *supervisorMaterial = true;
    return g_supervisor->GetMaterial(itemName);
}

PlanetAtmosphere::PlanetAtmosphere(const float c[3], int rings, int segments, float inner, float outer)
{
    innerRadius = inner;
    outerRadius = outer;
    scale = 1.0f / (outer - inner);
    for (int i = 0; i < 3; ++i)
        colour[i] = c[i];
    float hue = 0, lightness = 0, saturation = 0;
    RGBToHSL(&hue, &lightness, &saturation, c[0], c[1], c[2]);
    // Treats hue as degrees, with 230 as the neutral point. There theta is 0 and the wavelengths
    // are 0.66, 0.57 and 0.48; their fourth powers, about 0.19, 0.106 and 0.053, make blue scatter
    // some 3.6 times as strongly as red. Other hues turn the three along the cosine, within 0.48
    // to 0.66.
    const float theta = (230.0f - hue) * kPi / 180.0f;
    for (int k = 0; k < 3; ++k) {
        wavelength[k] = 0.57f + 0.09f * std::cos(theta + float(k) * kPi / 2);
        wavelength4[k] = std::pow(wavelength[k], 4.0f);
    }
    innerShell = static_cast<ZRPrimitive*>(ZRmalloc(sizeof(ZRPrimitive)));
    std::memset(innerShell, 0, sizeof(ZRPrimitive));
    GenerateSpherePrimitive(segments, rings, false, false, false, innerShell, inner);
    innerShell->colors = NewFloats(4 * size_t(innerShell->numitems));
    outerShell = static_cast<ZRPrimitive*>(ZRmalloc(sizeof(ZRPrimitive)));
    std::memset(outerShell, 0, sizeof(ZRPrimitive));
    // The outer shell has no vertices or colours until SetPosition, because its shape depends on
    // where the viewer is.
    outerShell->type = ZRPRIM_TRIANGLES;
    innerShell->material = ShellMaterial("InnerAtmosphere", &innerFxMaterial, &innerOwnsRef);
    outerShell->material = ShellMaterial("OuterAtmosphere", &outerFxMaterial, &outerOwnsRef);
    innerMesh = new AtmosphereMesh;
    outerMesh = new AtmosphereMesh;
}

PlanetAtmosphere::~PlanetAtmosphere()
{
    char name[48];
    // The supervisor's materials are given back here; the effect materials stay their owners'.
    ZRMaterial* innerMaterial = innerOwnsRef ? innerShell->material : nullptr;
    ZRMaterial* outerMaterial = outerOwnsRef ? outerShell->material : nullptr;
    // Clearing the pointers keeps the materials out of reach while the shells are freed; the
    // locals hold them for release at the end.
    innerShell->material = nullptr;
    outerShell->material = nullptr;
    for (AtmosphereMesh* mesh : {innerMesh, outerMesh}) {
        // The name goes out of the cache before its mesh is deleted, so no lookup can find a dead
        // one.
        MeshName(name, sizeof name, mesh);
        if (built)
            UnregisterMesh(name);
    }
    // Once built, the meshes own the shells.
    if (!built) {
        for (ZRPrimitive* shell : {innerShell, outerShell}) {
            shell->FreeData();
            ZRfree(shell);
        }
    }
    delete innerMesh;
    delete outerMesh;
    if (g_supervisor) {
        if (innerMaterial)
            g_supervisor->ReleaseMaterial(innerMaterial);
        if (outerMaterial)
            g_supervisor->ReleaseMaterial(outerMaterial);
    }
}

void PlanetAtmosphere::SetPosition(const float p[3])
{
    for (int i = 0; i < 3; ++i)
        position[i] = p[i];
    // At this latitude the outer sphere is innerRadius away from its axis, so along the line of
    // sight the band begins over the planet's edge.
    const float latitude0 = std::acos(innerRadius / outerRadius);
    // A viewer inside the outer sphere sees the band from below its rim.
    const float distance = Length3(position);
    const float ratio = distance > outerRadius ? outerRadius / distance : 1.0f;
    // This is the horizon circle of the outer sphere as the viewer sees it. At twice outerRadius
    // the ratio is 0.5 and the latitude -30 degrees; at ratio 1 it is -90, the pole nearest the
    // viewer.
    const float latitude1 = -(kPi / 2 - std::acos(ratio));
    // The memset wipes the whole primitive, so the material is carried across it.
    ZRMaterial* material = outerShell->material;
    outerShell->FreeData();
    std::memset(outerShell, 0, sizeof(ZRPrimitive));
    outerShell->material = material;
    BuildLatLongSphere(100, 20, false, false, true, outerShell, latitude0, latitude1, 1.01f * outerRadius);
    // The new colours are all zero until the next Rebuild fills them.
    outerShell->colors = NewFloats(4 * size_t(outerShell->numitems));
}

void PlanetAtmosphere::SetOrientation(const quaternion& q)
{
    innerOrientation = q;
    const float l = Length3(position);
    const gvector to = l > 0 ? gvector{position[0] / l, position[1] / l, position[2] / l} : gvector{0, 0, 0};
    // Points the band's pole along the direction from viewer to planet, as SetPosition's latitudes
    // assume; hence position must be current.
    ShortestArcQuaternion(outerOrientation, gvector{0, 1, 0}, to);
}

void PlanetAtmosphere::SetLights(const float p1[3], const float c1[3], const float p2[3], const float c2[3])
{
    for (int i = 0; i < 3; ++i) {
        light1Position[i] = p1[i];
        light1Colour[i] = c1[i];
        light2Position[i] = p2[i];
        light2Colour[i] = c2[i];
    }
    Rebuild();
}

void PlanetAtmosphere::Scatter(float out[3], const float V[3], const OpticalDepthTable& T) const
{
    out[0] = out[1] = out[2] = 0;
    // The planet's centre is the origin here, so the viewer stands at minus the planet's relative
    // position.
    const float C[3] = {-position[0], -position[1], -position[2]};
    float R[3] = {V[0] - C[0], V[1] - C[1], V[2] - C[2]};
    float far = Length3(R);
    if (far <= 1e-6f)
        return;
    for (float& r : R)
        r /= far;
    const float cameraHeight = Length3(C);
    const float B = 2 * Dot(C, R);
    const float det = B * B - 4 * (cameraHeight * cameraHeight - outerRadius * outerRadius);
    // The nearer crossing of the outer sphere. Vertices of the outer shell lie at 1.01 times its
    // radius, so a ray can miss the sphere; clamping det to 0 then gives the closest approach, not
    // NaN.
    const float near = (-B - std::sqrt(std::fmax(det, 0.0f))) / 2;
    bool above = true;
    float start[4] = {0, 0, 0, 0};
    float rayStart[3] = {C[0], C[1], C[2]};
    if (near <= 0) {
        // The viewer is inside the shell, so air beyond it must not count. start holds the depth
        // from the viewer outwards, read against the ray if the vertex lies no higher than the
        // viewer, else along it.
        above = Length3(V) <= cameraHeight;
        const float D[3] = {above ? -R[0] : R[0], above ? -R[1] : R[1], above ? -R[2] : R[2]};
        T.Lookup(start, (cameraHeight - innerRadius) * scale, 0.5f - Dot(D, C) / cameraHeight * 0.5f);
    } else {
        for (int i = 0; i < 3; ++i)
            rayStart[i] = C[i] + near * R[i];
        // From outside, the march begins where the ray enters the air, and start stays zero
        // because there is none before that point.
        far -= near;
    }
    if (far <= 1e-6f)
        return;
    const float sampleLength = far / float(samples);
    const float scaled = sampleLength * scale;
    float P[3];
    for (int i = 0; i < 3; ++i)
        P[i] = rayStart[i] + R[i] * sampleLength / 2;
    float mie[3] = {0, 0, 0}, rayleigh[3] = {0, 0, 0};
    for (int s = 0; s < samples; ++s) {
        const float h = Length3(P);
        const float x = (h - innerRadius) * scale;
        float l[4], c[4];
        T.Lookup(l, x, 0.5f - Dot(lightDirection, P) / h * 0.5f);
        // Samples deep in the planet's shadow have almost no density left and add nothing.
        if (l[0] >= 1e-6f) {
            const float dR = l[0] * scaled;
            const float dM = l[2] * scaled;
            T.Lookup(c, x, above ? 0.5f + Dot(R, P) / h * 0.5f : 0.5f - Dot(R, P) / h * 0.5f);
            // Adds the light's way to the sample and the sample's way to the viewer. The second is
            // a difference of two depths on one line: c of 0.30 less start of 0.10 leaves 0.20,
            // and with l of 0.05 the total is 0.25. When the vertex lies higher, the table is read
            // the other way and the difference swaps.
            const float depthR = above ? l[1] + (c[1] - start[1]) : l[1] + (start[1] - c[1]);
            const float depthM = above ? l[3] + (c[3] - start[3]) : l[3] + (start[3] - c[3]);
            for (int ch = 0; ch < 3; ++ch) {
                // Only the Rayleigh loss depends on the channel; the Mie loss is the same for all
                // three.
                const float a = std::exp(-depthR * kr4pi / wavelength4[ch] - depthM * km4pi);
                mie[ch] += a * dM;
                rayleigh[ch] += a * dR;
            }
        }
        for (int i = 0; i < 3; ++i)
            P[i] += R[i] * sampleLength;
    }
    const float cosTheta = -Dot(R, lightDirection);
    const float cos2 = cosTheta * cosTheta;
    const float rayleighPhase = 0.75f * (1 + cos2);
    const float g2 = g * g;
    // With g = -0.75 the glow gathers around the light. Looking at it, cosTheta is -1 and the
    // divisor 0.0625^1.5, about 0.016; looking away it is 3.0625^1.5, about 5.4, so the glow is
    // 343 times weaker.
    const float miePhase =
        1.5f * ((1 - g2) / (2 + g2)) * (1 + cos2) / std::pow(1 + g2 - 2 * g * cosTheta, 1.5f);
    for (int ch = 0; ch < 3; ++ch)
        out[ch] = mie[ch] * (eSun * km * miePhase) + rayleigh[ch] * (kr * eSun * rayleighPhase) / wavelength4[ch];
}

void PlanetAtmosphere::ColourShell(ZRPrimitive* shell, const quaternion& orientation, const OpticalDepthTable& table)
{
    float m[9];
    QuaternionToMatrix3x3(m, orientation);
    float saved[3] = {position[0], position[1], position[2]};
    // Scatter reads the position member, so it is replaced for this call by its turned copy and
    // put back below. Leaving early would keep the turned one.
    MatrixTimes(position, m, saved);
    float toLight[3] = {light1Position[0] - saved[0], light1Position[1] - saved[1], light1Position[2] - saved[2]};
    const bool lightInside = Dot(toLight, toLight) <= outerRadius * outerRadius;
    // A light inside the outer sphere or a dim one leaves the shell as Rebuild cleared it. The
    // test uses squared length: grey 0.18 gives 0.097 and is skipped, grey 0.2 gives 0.12 and is
    // used.
    if (!lightInside && Dot(light1Colour, light1Colour) >= 0.1f) {
        const float l = Length3(toLight);
        for (float& v : toLight)
            v /= l;
        MatrixTimes(lightDirection, m, toLight);
        for (int i = 0; i < shell->numitems; ++i) {
            float s[3];
            Scatter(s, shell->positions + 3 * i, table);
            float* c = shell->colors + 4 * i;
            for (int ch = 0; ch < 3; ++ch) {
                const float v = std::fmin(1.0f, s[ch] * light1Colour[ch]);
                // fmin returns 1 when its other argument is NaN, so a failed sample shows as full
                // brightness either way.
                c[ch] = std::isnan(v) || std::isnan(s[ch]) ? 1.0f : v;
            }
            c[3] = 1;
        }
    }
    for (int i = 0; i < 3; ++i)
        position[i] = saved[i];
}

void PlanetAtmosphere::Rebuild()
{
    OpticalDepthTable table;
    table.Build(innerRadius, outerRadius, rayleighScaleDepth, mieScaleDepth);
    // ColourShell writes nothing for a skipped light, so without this the colours of the former
    // light would stay.
    for (ZRPrimitive* shell : {innerShell, outerShell})
        if (shell->colors)
            std::memset(shell->colors, 0, 4 * sizeof(float) * size_t(shell->numitems));
    ColourShell(innerShell, innerOrientation, table);
    ColourShell(outerShell, outerOrientation, table);
    char name[48];
    const std::pair<AtmosphereMesh*, ZRPrimitive*> meshes[2] = {{innerMesh, innerShell}, {outerMesh, outerShell}};
    for (const auto& [mesh, shell] : meshes) {
        if (!built) {
            // The first build hands the shell to the mesh for good. Later builds change the same
            // shell in place and only remake the buffers.
            mesh->AddPrimitive(shell, nullptr, nullptr, nullptr, nullptr);
            MeshName(name, sizeof name, mesh);
            RegisterMesh(mesh, name);
        } else {
            mesh->ReleaseBuffers();
        }
        mesh->CreateBuffers();
    }
    built = 1;
}

void PlanetAtmosphere::Render(ZRGL* gl, int pass)
{
    if (pass != 0 || !gl || gl->IsEnabled(ZRGL_RENDERPASS) == 1 || !built)
        return;
    gvector c{0, 0, 0};
    gl->GetCameraInfo(ZRGL_RenderEyeTypes(2), &c, nullptr, nullptr);
    // position is relative to the viewer, so adding the camera's place makes the planet move along
    // with it.
    const gvector at{c.x + position[0], c.y + position[1], c.z + position[2]};
    if (g_supervisor && !SphereInFrustum(g_supervisor->GetViewFrustum(), &at, outerRadius))
        return;
    gl->PushMatrix();
    gl->IdentityMatrix();
    gl->TranslateMatrix(at);
    // Saves the matrix with only the translation. The pop after the inner shell returns to it, so
    // the outer rotation does not add to the inner one; the second pop restores the caller's
    // matrix.
    gl->PushMatrix();
    gl->RotateMatrix(innerOrientation);
    const std::pair<FXMaterial*, AtmosphereMesh*> shells[2] = {{innerFxMaterial, innerMesh}, {outerFxMaterial, outerMesh}};
    for (int i = 0; i < 2; ++i) {
        if (i == 1)
            gl->RotateMatrix(outerOrientation);
        FXMaterial* fx = shells[i].first;
        ZRPrimitive* shell = i == 0 ? innerShell : outerShell;
        gl->SetMaterial(shell->material);
        if (fx)
            fx->BeginPass(gl, 0, 0, 0);
        shells[i].second->Render(gl, 1);
        if (fx)
            fx->EndPass(gl, 0);
        gl->PopMatrix();
    }
}

// The requested list is ignored. Post and Unpost must name the same one, or the object would not
// be taken off the list it was put on.
void PlanetAtmosphere::Post(int) { ZRObject::Post(3); }

void PlanetAtmosphere::Unpost(int) { ZRObject::Unpost(3); }
