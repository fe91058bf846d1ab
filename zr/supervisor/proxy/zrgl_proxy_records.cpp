// The render proxy's drawing records: material copies, primitives with their arrays, the
// renderer's lights and the numbered Do channel.
#include <cstring>

#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/proxy/zrgl_proxy.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"

namespace {

// The replay casts the start of this record to a ZRMaterial, so bytes has to stay the first
// member.
struct ArgMaterial {
    unsigned char bytes[kZRMaterialCopyBytes];
    void* nullname;
};
static_assert(ZRProxyRecordSize(sizeof(ArgMaterial)) == 192);

// Head of a record of variable length: the primitive's arrays follow directly behind it, in the
// order of ArraysOf. Until the replay, the array fields of copy hold byte counts instead of
// addresses.
struct ArgPrimitive {
    ZRPrimitive copy;
    uint32_t count;
    uint32_t reserved;
};
static_assert(sizeof(ArgPrimitive) == 72);

// Vertex data stays in the buffer proxies here; only indices that the caller keeps in plain memory
// may follow this record.
struct ArgBufferPrimitive {
    ZRGLVB_Proxy* vb;
    ZRGLIB_Proxy* ib;
    ZRPrimitive copy;
    uint32_t count;
    uint32_t reserved;
};
static_assert(sizeof(ArgBufferPrimitive) == 88);

// The light values that a light record carries.
struct LightValues {
    int32_t type;
    float color[3];
    float range;
    float attenuation[3];
    float extra;
    float coneangle;
};

// Carries the light's state by value, so the caller may change its ZRLight while the record waits.
struct ArgLight {
    ZRGL_Proxy* proxy;
    int32_t slot;
    gvector position;
    quaternion orientation;
    LightValues values;
};

// Names the light by proxy slot. The driver's own index is unknown to the recording side, since it
// is assigned only when the add is replayed.
struct ArgLightSlot {
    ZRGL_Proxy* proxy;
    int32_t slot;
    int32_t on;
};

// Command, one 32-bit value, one pointer (command 16 carries both).
struct ArgDo {
    uint32_t command;
    int32_t value;
    void* pointer;
};
static_assert(ZRProxyRecordSize(sizeof(ArgDo)) == 32);

bool HasTexturedPoints(int type) { return type == 1 || type == 8; }
bool HasIndices(int type) { return type == 6 || type == 7; }
// Takes in the indexed types 6 and 7, so these carry texture coordinates and normals as well.
bool HasSurface(int type) { return type >= 4 && type <= 7; }

// Arrays of a primitive in record order, with their byte counts.
struct PrimitiveArrays {
    // The longest list is that of an indexed surface with five arrays: positions, colors, indices,
    // texcoords and normals.
    const void* src[6] = {};
    size_t bytes[6] = {};
    int n = 0;
    size_t total = 0;
    void Add(const void* p, size_t b)
    {
        src[n] = p;
        // A missing array keeps its place with a count of 0, so that entry i here still belongs to
        // field i of ArrayFields.
        bytes[n] = p ? b : 0;
        total += bytes[n];
        n++;
    }
};

// The order of the Add calls has to match ArrayFields, as the two lists are paired by index. For
// type 6 with 4 items, 6 indices, all arrays present and one texture set, the sizes are 48, 64,
// 12, 32 and 48, together 204 bytes. A negative numitems counts as 0.
PrimitiveArrays ArraysOf(const ZRPrimitive* p)
{
    PrimitiveArrays a;
    const size_t n = p->numitems > 0 ? size_t(p->numitems) : 0;
    a.Add(p->positions, n * 12);
    a.Add(p->colors, n * 16);
    if (HasTexturedPoints(p->type)) {
        a.Add(p->pointsizes, n * 4);
        a.Add(p->data.rotations, n * 4);
    } else if (HasSurface(p->type)) {
        // The top bit of numindices is masked off before the size is taken, so 0x80000006 gives 6
        // indices or 12 bytes.
        if (HasIndices(p->type))
            a.Add(p->indices, size_t(uint32_t(p->data.trianglearray.numindices) & 0x7FFFFFFFu) * 2);
        a.Add(p->texcoords, n * ((p->flags & ZRPRIM_TWOTEXSETS) ? 16 : 8));
        a.Add(p->normals, n * 12);
    }
    return a;
}

// The array fields of a primitive copy, in record order.
void** ArrayFields(ZRPrimitive& p, int* count)
{
    // The list outlives the call but is overwritten by the next call on the same thread. Being
    // thread_local, it lets one thread record while another replays. Callers cast the result back
    // to void***.
    static thread_local void** fields[6];
    int n = 0;
    fields[n++] = reinterpret_cast<void**>(&p.positions);
    fields[n++] = reinterpret_cast<void**>(&p.colors);
    if (HasTexturedPoints(p.type)) {
        fields[n++] = reinterpret_cast<void**>(&p.pointsizes);
        fields[n++] = reinterpret_cast<void**>(&p.data.rotations);
    } else if (HasSurface(p.type)) {
        if (HasIndices(p.type))
            fields[n++] = reinterpret_cast<void**>(&p.indices);
        fields[n++] = reinterpret_cast<void**>(&p.texcoords);
        fields[n++] = reinterpret_cast<void**>(&p.normals);
    }
    *count = n;
    return reinterpret_cast<void**>(fields);
}

// Turns the byte counts back into addresses by walking the data behind the record. With counts 48,
// 0 and 12, the first field gets offset 0, the second stays null and the third gets offset 48. The
// record is changed in place, so it can be replayed only once: a second pass would take the
// addresses for counts.
void ReplayPrimitive(ZRGL* d, void* a)
{
    auto* rec = static_cast<ArgPrimitive*>(a);
    unsigned char* data = reinterpret_cast<unsigned char*>(rec + 1);
    int n = 0;
    void*** fields = reinterpret_cast<void***>(ArrayFields(rec->copy, &n));
    for (int i = 0; i < n; i++) {
        size_t bytes = reinterpret_cast<uintptr_t>(*fields[i]);
        if (bytes) {
            *fields[i] = data;
            data += bytes;
        }
    }
    d->RenderPrimitive(&rec->copy, rec->count);
}

}  // namespace

// The replay side of the lights. It works on m_slots, which holds the driver's view of each light,
// while m_lighttable holds the caller's pointers and is used only when recording.
struct ZRGLProxyRecords {
    static void Light(ZRGL* d, void* a, bool add)
    {
        auto* rec = static_cast<ArgLight*>(a);
        ZRGL_Proxy::LightSlot& slot = rec->proxy->m_slots[rec->slot];
        // The driver is given the address of the slot's own light, never the caller's object.
        ZRLight& l = slot.light;
        l.position = rec->position;
        l.orientation = rec->orientation;
        const LightValues& v = rec->values;
        ZRLight values;
        values.type = v.type;
        std::memcpy(values.color, v.color, sizeof values.color);
        values.range = v.range;
        std::memcpy(values.attenuation, v.attenuation, sizeof values.attenuation);
        values.extra = v.extra;
        values.coneangle = v.coneangle;
        l.CopyLightValues(values);
        // The driver's index is learned here and kept in the slot. Update, Remove and EnableLight
        // depend on it, so the add has to be replayed before them.
        if (add)
            slot.driverindex = d->AddLight(&l);
        else
            d->UpdateLight(slot.driverindex, &l);
    }
    static void Add(ZRGL* d, void* a) { Light(d, a, true); }
    static void Update(ZRGL* d, void* a) { Light(d, a, false); }
    static void Remove(ZRGL* d, void* a)
    {
        auto* rec = static_cast<ArgLightSlot*>(a);
        ZRGL_Proxy::LightSlot& slot = rec->proxy->m_slots[rec->slot];
        // The driver lets go of the light before its slot is put back to default values, and -1
        // then marks the slot as having no driver light.
        d->RemoveLight(slot.driverindex);
        ZRLight fresh;
        slot.light.position = fresh.position;
        slot.light.orientation = fresh.orientation;
        slot.light.CopyLightValues(fresh);
        slot.driverindex = -1;
    }
    static void EnableLight(ZRGL* d, void* a)
    {
        auto* rec = static_cast<ArgLightSlot*>(a);
        // The driver index is looked up now and not while recording, when the matching add may
        // still have been waiting in the buffer.
        d->EnableLight(rec->proxy->m_slots[rec->slot].driverindex, rec->on);
    }
};

void ZRGL_Proxy::RecordMaterialCopy(ZRMaterial* material)
{
    auto* rec = Record<ArgMaterial>(+[](ZRGL* d, void* a) { d->SetMaterial(static_cast<ZRMaterial*>(a)); });
    // Copies raw bytes without running a constructor. The texture pointers are then replaced one
    // by one below, so the copy holds handles where the original holds ZRTexture objects.
    std::memcpy(rec->bytes, material, kZRMaterialCopyBytes);
    auto* copy = reinterpret_cast<ZRMaterial*>(rec->bytes);
    for (int i = 0; i < kZRMaterialTextures; i++) {
        ZRTexture* t = material->textures[i];
        // The slot carries the texture's handle: with render proxies a proxy texture handle,
        // whose first field is the driver texture as a texture record's is.
        ZRGLTexture* handle = t ? t->GetHandle() : nullptr;
        copy->textures[i] = reinterpret_cast<ZRTexture*>(handle);
    }
    rec->nullname = nullptr;
    m_materialrecorded = true;
}

// Answers 0 when a material is set and -1 for null. Null records nothing for the driver; it only
// makes the next draw fall back on its primitive's own material.
int ZRGL_Proxy::SetMaterial(ZRMaterial* material)
{
    m_material = material;
    if (!material) {
        m_materialrecorded = false;
        return -1;
    }
    RecordMaterialCopy(material);
    return 0;
}

// A material copy lives in the buffer that holds it; a buffer that draws with a material set
// in an earlier buffer gets its own copy first, so the driver never reads a copy whose
// buffer has been reused.
void ZRGL_Proxy::RecordCurrentMaterial()
{
    if (!m_material)
        return;
    if (!m_materialrecorded)
        RecordMaterialCopy(m_material);
}

void ZRGL_Proxy::RenderPrimitive(ZRPrimitive* primitive, unsigned instances)
{
    if (!primitive)
        return;
    m_drawcalls++;
    // The primitive's own material counts only while none is set, and it then stays set for later
    // draws. The material has to be recorded ahead of the draw that uses it.
    if (!m_material)
        SetMaterial(primitive->material);
    else
        RecordCurrentMaterial();

    const PrimitiveArrays arrays = ArraysOf(primitive);
    // One block takes the head and all array data, so the caller's arrays are free to change once
    // this method returns.
    auto* rec = static_cast<ArgPrimitive*>(Append(&ReplayPrimitive, sizeof(ArgPrimitive) + arrays.total, true));
    std::memcpy(&rec->copy, primitive, sizeof(ZRPrimitive));
    // The driver draws with the material from the material record, so the caller's pointer is not
    // carried along.
    rec->copy.material = nullptr;
    rec->count = instances;
    rec->reserved = 0;
    // Every array field holds its byte count; fields this type does not use hold 0.
    ZRPrimitive& c = rec->copy;
    c.positions = nullptr;
    c.colors = nullptr;
    c.normals = nullptr;
    c.indices = nullptr;
    if (!HasTexturedPoints(c.type)) {
        c.texcoords = nullptr;
        // For indexed types data is left alone, because the copy still has to carry
        // trianglearray.numindices.
        if (!HasIndices(c.type))
            c.data.rotations = nullptr;
    } else {
        c.data.rotations = nullptr;
    }
    int n = 0;
    // Stores each size in the field where ReplayPrimitive expects it and packs the arrays without
    // gaps. The type in the copy must not change in between, or the replay would walk a different
    // list of fields.
    void*** fields = reinterpret_cast<void***>(ArrayFields(c, &n));
    unsigned char* out = reinterpret_cast<unsigned char*>(rec + 1);
    for (int i = 0; i < n; i++) {
        *fields[i] = reinterpret_cast<void*>(uintptr_t(arrays.bytes[i]));
        if (arrays.bytes[i]) {
            std::memcpy(out, arrays.src[i], arrays.bytes[i]);
            out += arrays.bytes[i];
        }
    }
}

void ZRGL_Proxy::RenderPrimitive(ZRGLVB* vb, ZRGLIB* ib, ZRPrimitive* primitive, unsigned instances)
{
    // With neither buffer the arrays must come from the primitive itself, which is the other
    // overload's work.
    if (!vb && !ib) {
        RenderPrimitive(primitive, instances);
        return;
    }
    if (!vb)
        ZRGLProxyUnsupported(__LINE__);
    if (!primitive)
        return;
    m_drawcalls++;
    if (!m_material)
        SetMaterial(primitive->material);
    else
        RecordCurrentMaterial();

    // Indices travel with the record only for an indexed type without an index buffer; otherwise
    // no bytes are added.
    size_t indexbytes = 0;
    if (HasIndices(primitive->type) && !ib && primitive->indices)
        indexbytes = size_t(uint32_t(primitive->data.trianglearray.numindices) & 0x7FFFFFFFu) * 2;
    auto* rec = static_cast<ArgBufferPrimitive*>(Append(
        +[](ZRGL* d, void* a) {
            auto* r = static_cast<ArgBufferPrimitive*>(a);
            // The driver buffer is checked at replay because it is created by an earlier record.
            // If the driver gave none, the draw is skipped.
            if (!r->vb->driverbuffer)
                return;
            // An index buffer's cpucopy is filled only when the driver made no buffer for it, so
            // this is null in the usual case and the driver buffer passed below supplies the
            // indices.
            if (r->ib)
                r->copy.indices = static_cast<uint16_t*>(r->ib->cpucopy);
            else if (r->copy.indices)
                r->copy.indices = reinterpret_cast<uint16_t*>(r + 1);
            d->RenderPrimitive(r->vb->driverbuffer, r->ib ? r->ib->driverbuffer : nullptr, &r->copy, r->count);
            if (r->ib)
                r->copy.indices = nullptr;
        },
        sizeof(ArgBufferPrimitive) + indexbytes, true));
    rec->vb = static_cast<ZRGLVB_Proxy*>(vb);
    rec->ib = static_cast<ZRGLIB_Proxy*>(ib);
    // Starts from zero instead of copying the primitive, so no pointer to the caller's arrays gets
    // into the record.
    std::memset(&rec->copy, 0, sizeof rec->copy);
    rec->copy.type = primitive->type;
    rec->copy.flags = primitive->flags;
    rec->copy.zero = primitive->zero;
    rec->copy.numitems = primitive->numitems;
    if (HasIndices(primitive->type))
        rec->copy.data.trianglearray.numindices = primitive->data.trianglearray.numindices;
    rec->count = instances;
    rec->reserved = 0;
    if (indexbytes) {
        std::memcpy(rec + 1, primitive->indices, indexbytes);
        // The value 1 is never used as an address: the replay puts the address behind the record
        // in its place before the driver sees the copy.
        rec->copy.indices = reinterpret_cast<uint16_t*>(uintptr_t(1));  // marks copied indices
    }
}

// ---- Lights ----

void ZRGL_Proxy::RecordLight(int slot, ZRLight* light, bool add)
{
    auto* rec = Record<ArgLight>(add ? &ZRGLProxyRecords::Add : &ZRGLProxyRecords::Update);
    rec->proxy = this;
    rec->slot = slot;
    // The world transform is taken while recording, so a light that moves afterwards needs a new
    // record.
    light->GetWorldTransform(&rec->position, &rec->orientation);
    LightValues& v = rec->values;
    v.type = light->type;
    std::memcpy(v.color, light->color, sizeof v.color);
    v.range = light->range;
    std::memcpy(v.attenuation, light->attenuation, sizeof v.attenuation);
    v.extra = light->extra;
    v.coneangle = light->coneangle;
}

// Takes the first free slot and returns its number, which the other light methods expect as index.
// Answers -1 for null or a full table. Adding the same light twice takes two slots.
int ZRGL_Proxy::AddLight(ZRLight* light)
{
    if (!light)
        return -1;
    for (int i = 0; i < kZRProxyLights; i++) {
        if (!m_lighttable[i]) {
            m_lighttable[i] = light;
            RecordLight(i, light, true);
            return i;
        }
    }
    return -1;
}

void ZRGL_Proxy::UpdateLight(int index, ZRLight* light)
{
    if (index < 0 || index >= kZRProxyLights || !m_lighttable[index] || !light)
        return;
    RecordLight(index, light, false);
}

void ZRGL_Proxy::RemoveLight(int index)
{
    if (index < 0 || index >= kZRProxyLights || !m_lighttable[index])
        return;
    // The slot is free for AddLight at once, though the driver has yet to remove the old light.
    // This works because the removal is recorded ahead of any later add to the same slot.
    m_lighttable[index] = nullptr;
    auto* rec = Record<ArgLightSlot>(&ZRGLProxyRecords::Remove);
    rec->proxy = this;
    rec->slot = index;
}

void ZRGL_Proxy::EnableLight(int index, int on)
{
    if (index < 0 || index >= kZRProxyLights || !m_lighttable[index])
        return;
    auto* rec = Record<ArgLightSlot>(&ZRGLProxyRecords::EnableLight);
    rec->proxy = this;
    rec->slot = index;
    rec->on = on;
}

ZRLight* ZRGL_Proxy::GetLight(int index)
{
    return (index >= 0 && index < kZRProxyLights) ? m_lighttable[index] : nullptr;
}

int ZRGL_Proxy::BeginScene()
{
    // Each held light is sent again at the start of a scene, so changes to a ZRLight reach the
    // driver even if UpdateLight was not called.
    for (int i = 0; i < kZRProxyLights; i++)
        if (m_lighttable[i])
            RecordLight(i, m_lighttable[i], false);
    Append(+[](ZRGL* d, void*) { d->BeginScene(); }, 0);
    // Draw calls are counted per scene, from here on.
    m_drawcalls = 0;
    return 1;
}

// ---- Do ----

int ZRGL_Proxy::Do(unsigned command, void* data)
{
    // Returns the new record so that each case can fill in its value or pointer. The replay
    // lambdas capture nothing, as + makes them plain function pointers; what they need has to
    // travel in the ArgDo.
    auto record = [&](ZRProxyReplayFunc replay) {
        ArgDo* a = Record<ArgDo>(replay);
        a->command = command;
        return a;
    };
    switch (command) {
    case 0:
        // The integer is read now, so the caller's variable need not outlive the call; null data
        // sends 0.
        record(+[](ZRGL* d, void* p) { d->Do(0, &static_cast<ArgDo*>(p)->value); })->value =
            data ? *static_cast<int32_t*>(data) : 0;
        return 1;
    case 1: case 12: case 13: case 14: case 17:
        // Only the address is recorded and it is read at replay, so what data points to has to
        // stay valid until then.
        record(+[](ZRGL* d, void* p) {
            auto* a = static_cast<ArgDo*>(p);
            d->Do(a->command, a->pointer ? *static_cast<void**>(a->pointer) : nullptr);
        })->pointer = data;
        return 0;
    case 2:
        ZRGLProxyUnsupported(__LINE__);
    case 3:
        // Acts at once on the calling side and leaves no record of its own.
        Flush();
        return 1;
    case 4: case 8: case 9:
        record(+[](ZRGL* d, void* p) {
            auto* a = static_cast<ArgDo*>(p);
            d->Do(a->command, &a->value);
        });
        return 1;
    case 5: case 6: case 19:
        // The head-mounted display layer's render-thread steps do nothing in this system.
        record(+[](ZRGL*, void*) {});
        return 1;
    case 7:
        record(+[](ZRGL*, void*) {})->pointer = data;
        return 0;
    case 10:
        // Kept in the proxy and handed back by command 11; the driver takes no part in either.
        m_keptpointer = data;
        return 1;
    case 11:
        if (data)
            *static_cast<void**>(data) = m_keptpointer;
        return 1;
    case 15:
        record(+[](ZRGL* d, void* p) {
            auto* a = static_cast<ArgDo*>(p);
            // The two further words of the block are not carried; they are 0.
            void* block[3] = {a->pointer ? *static_cast<void**>(a->pointer) : nullptr, nullptr, nullptr};
            d->Do(15, block);
        })->pointer = data;
        return 0;
    case 16: {
        ArgDo* a = record(+[](ZRGL*, void*) {});
        if (data) {
            void** pair = static_cast<void**>(data);
            // The first pointer of the pair is read now and its integer stored; the second is kept
            // as an address.
            a->value = pair[0] ? *static_cast<int32_t*>(pair[0]) : 0;
            a->pointer = pair[1];
        }
        return 1;
    }
    case 20:
        record(+[](ZRGL*, void*) {})->pointer = data;
        return 1;
    default:
        // The driver gets the address of the record's own pointer field, one level above the
        // pointer the caller passed.
        record(+[](ZRGL* d, void* p) {
            auto* a = static_cast<ArgDo*>(p);
            d->Do(a->command, &a->pointer);
        })->pointer = data;
        return 0;
    }
}
