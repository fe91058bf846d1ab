// A test renderer for the render-proxy tests: it records every call (slot and thread) and
// keeps copies of the arguments that the proxy must carry across (primitives with their
// arrays, matrices, lights, materials, textures, buffers).
#pragma once

#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "zr/display/gimage.h"
#include "zr/supervisor/tests/plugins/recordingrenderer.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/mesh/zrprimitive.h"

struct CapturedCall {
    int slot;
    std::thread::id thread;
};

// The vectors own copies, so a test can still compare them after the primitive's own arrays have
// been freed or reused. An empty vector stands for a null array, or for one that RenderPrimitive
// does not read for that type.
struct CapturedPrimitive {
    int type, flags, numitems, numindices;
    unsigned instances;
    std::vector<float> positions, colors, texcoords, normals;
    std::vector<uint16_t> indices;
    bool materialnull;
};

// A driver vertex or index buffer of the test renderer.
class TestVB : public ZRGLVB {
public:
    // The vector starts zeroed, so bytes that were not written read back as 0.
    explicit TestVB(unsigned bytes) : data(bytes) {}
    unsigned GetFVF() override { return 0; }
    int BufferSubData(unsigned, unsigned, const void*) override { return 0; }
    int BufferData(unsigned, const void*, unsigned) override { return 0; }
    // Hands out a pointer straight into data, so what the caller writes shows there at once and
    // Unlock has nothing to copy back. A range past the end returns 0 and leaves out untouched.
    int Lock(unsigned offset, unsigned bytes, void** out, unsigned) override
    {
        if (offset + bytes > data.size())
            return 0;
        *out = data.data() + offset;
        return 1;
    }
    int Unlock() override { return 1; }
    unsigned GetID() const override { return 7; }
    std::vector<unsigned char> data;
};

class CapturingRenderer : public RecordingRenderer {
public:
    CapturingRenderer() : RecordingRenderer(&CapturingRenderer::OnCall, this) { SetModes({{640, 480, 32, 2, 0}}); }
    // The base destructor reports its slot after these members are gone: not to us.
    ~CapturingRenderer() override { m_record = nullptr; }

    // Static because the base takes a plain function with a user pointer, which is this renderer.
    // Calls may arrive from the recording and the render thread at once, hence the lock around the
    // list.
    static void OnCall(int slot, void* user)
    {
        auto* self = static_cast<CapturingRenderer*>(user);
        std::lock_guard<std::mutex> guard(self->m_lock);
        self->calls.push_back({slot, std::this_thread::get_id()});
    }

    // The slots called on the given thread, in order.
    std::vector<int> SlotsOn(std::thread::id thread)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<int> out;
        for (const CapturedCall& c : calls)
            if (c.thread == thread)
                out.push_back(c.slot);
        return out;
    }
    // Empties the call list only; captured primitives, lights, matrices and the light counter
    // carry on from before.
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        calls.clear();
    }

    void SetFOV(float v) override { Record(kSetFOV); fovs.push_back(v); }
    void SetMatrix(const zrmatrix& m) override
    {
        Record(kSetMatrix);
        std::vector<float> copy(&m[0][0], &m[0][0] + 16);
        matrices.push_back(copy);
    }
    // Puts the four inputs on the diagonal, so a test can read from the result which values were
    // passed: fov 0.5, aspect 0.75, near 1 and far 100 give the diagonal 0.5, 0.75, 1, 100.
    void ProjectionMatrix(zrmatrix& out, float fov, float aspect, float n, float f) override
    {
        Record(kProjectionMatrix);
        identitymat(out);
        out[0][0] = fov;
        out[1][1] = aspect;
        out[2][2] = n;
        out[3][3] = f;
    }
    int IsEnabled(ZRGL_ENABLE id) override
    {
        Record(kIsEnabled);
        return id == ZRGL_RTFLIP ? rtflip : 0;
    }
    const char* QueryInfo(const char* key) override
    {
        Record(kQueryInfo);
        // Null for the other keys lets a test see how the proxy's query cache treats a missing
        // answer.
        return std::strcmp(key, "GL_RENDERER") == 0 ? "Test GL" : nullptr;
    }
    int SetMaterial(ZRMaterial* m) override
    {
        Record(kSetMaterial);
        // The fields the drivers read (a proxy's copy ends after the flags and a null name).
        ZRMaterial copy;
        // The copy stops before refcount, so that field keeps what the constructor of the local
        // material gave it. The cast to void pointer tells the compiler that the raw write over a
        // class object is intended.
        std::memcpy(static_cast<void*>(&copy), m, offsetof(ZRMaterial, refcount));
        materials.push_back(copy);
        return 0;
    }
    void RenderPrimitive(ZRPrimitive* p, unsigned instances) override
    {
        Record(kRenderPrimitive);
        // Value-initialised, so numindices stays 0 for the types that carry no indices.
        CapturedPrimitive c{};
        c.type = p->type;
        c.flags = p->flags;
        c.numitems = p->numitems;
        c.instances = instances;
        c.materialnull = p->material == nullptr;
        size_t n = size_t(p->numitems);
        if (p->positions)
            c.positions.assign(p->positions, p->positions + 3 * n);
        if (p->colors)
            c.colors.assign(p->colors, p->colors + 4 * n);
        // Texture coordinates and normals are looked at for types 4 to 7 only. Flag 0x20 means
        // four floats per vertex instead of two: 10 vertices give 40 floats with it and 20
        // without.
        if (p->type >= 4 && p->type <= 7) {
            if (p->texcoords) {
                c.texcoords.resize(((p->flags & 0x20) ? 4 : 2) * n);
                std::memcpy(c.texcoords.data(), p->texcoords, c.texcoords.size() * 4);
            }
            if (p->normals) {
                c.normals.resize(3 * n);
                std::memcpy(c.normals.data(), p->normals, c.normals.size() * 4);
            }
        }
        // Only types 6 and 7 are indexed; the count comes from the triangle array data, not from
        // numitems.
        if (p->type == 6 || p->type == 7) {
            c.numindices = p->data.trianglearray.numindices;
            if (p->indices)
                c.indices.assign(p->indices, p->indices + c.numindices);
        }
        primitives.push_back(std::move(c));
    }
    void RenderPrimitive(ZRGLVB* vb, ZRGLIB* ib, ZRPrimitive* p, unsigned instances) override
    {
        Record(kRenderPrimitiveBuffers);
        // The buffers are kept as bare pointers for identity checks, while the indices are copied,
        // or left empty when the primitive has none.
        buffered.push_back({vb, ib, p->indices ? std::vector<uint16_t>(p->indices, p->indices + p->data.trianglearray.numindices)
                                               : std::vector<uint16_t>{}, instances});
    }
    int AddLight(ZRLight* l) override
    {
        Record(kAddLight);
        // For an added light the index is the event's place in this list, not the light's number:
        // the first call stores 0 but returns 40. Update and remove events store the number the
        // caller passed.
        lightevents.push_back({'A', int(lightevents.size()), l->position, l->color[0], l->invsincone, l});
        return nextlight++;
    }
    void UpdateLight(int index, ZRLight* l) override
    {
        Record(kUpdateLight);
        lightevents.push_back({'U', index, l->position, l->color[0], l->invsincone, l});
    }
    void RemoveLight(int index) override
    {
        Record(kRemoveLight);
        lightevents.push_back({'R', index, {}, 0, 0, nullptr});
    }
    ZRGLTexture* NewTexture(GImage* image, int) override
    {
        Record(kNewTexture);
        // Keeps the address of the pixels, not their contents, so it serves only to compare
        // pointers.
        texturepixels.push_back(image->ptr);
        // A width of 0 becomes 99, a mark by which a test can see that the driver wrote into the
        // image.
        image->width = image->width ? image->width : 99;
        // An invented handle, 0x1001 for the first texture and 0x1002 for the next. It is there to
        // be compared and must not be dereferenced.
        return reinterpret_cast<ZRGLTexture*>(uintptr_t(0x1000 + texturepixels.size()));
    }
    void DeleteTexture(ZRGLTexture* t) override
    {
        Record(kDeleteTexture);
        deleted.push_back(t);
    }
    ZRGLVB* CreateVertexBuffer(unsigned count, unsigned stride, unsigned, unsigned) override
    {
        Record(kCreateVertexBuffer);
        // Buffer creation fails with null until a test sets makebuffers, so both outcomes can be
        // tried.
        return makebuffers ? new TestVB(count * stride) : nullptr;
    }
    void DestroyVertexBuffer(ZRGLVB* b) override
    {
        Record(kDestroyVertexBuffer);
        delete b;
    }
    int RenderMsgPump(int) override
    {
        Record(kRenderMsgPump);
        return pumpanswer;
    }
    int Do(unsigned c, void* d) override
    {
        Record(kDo);
        dos.push_back({c, d});
        return 0;
    }

    // Position, red and invsin are copied at the time of the call; the pointer shows which light
    // object was passed and may be stale later.
    struct LightEvent {
        char kind;
        int index;
        gvector position;
        float red;
        float invsin;
        ZRLight* pointer;
    };
    struct Buffered {
        ZRGLVB* vb;
        ZRGLIB* ib;
        std::vector<uint16_t> indices;
        unsigned instances;
    };

    // Guards calls alone. The other lists are written without it, so read them once the thread
    // that makes the calls has finished its work.
    std::mutex m_lock;
    std::vector<CapturedCall> calls;
    std::vector<float> fovs;
    std::vector<std::vector<float>> matrices;
    std::vector<ZRMaterial> materials;
    std::vector<CapturedPrimitive> primitives;
    std::vector<Buffered> buffered;
    std::vector<LightEvent> lightevents;
    std::vector<void*> texturepixels;
    std::vector<ZRGLTexture*> deleted;
    std::vector<std::pair<unsigned, void*>> dos;
    // Starts away from 0 so that driver light numbers differ from the proxy's own slot numbers and
    // a mix-up shows.
    int nextlight = 40;
    int rtflip = 0;
    int pumpanswer = 1;
    bool makebuffers = false;
};
