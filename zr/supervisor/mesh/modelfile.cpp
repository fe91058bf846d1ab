/*
 * Parses model files held in memory into plain structures, for a chunked FORM layout and for four
 * older layouts that start with a text header. ReadForm walks the top-level chunks, gives each a
 * Cursor bounded to its bytes and collects errors, so one bad material or object does not stop the
 * rest. For the older layouts ReadOldHeader comes first; its result and the same bytes go to
 * FindOldObject, and BuildOldFaces turns face lists into indexed primitives. Arrays copied from
 * the data are sized only after their count is checked against the bytes left.
 */
#include "zr/supervisor/mesh/modelfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace modelfile {
namespace {

// A bounded reader over [pos, end) of a byte block.
struct Cursor {
    // pos and end are offsets from the start of the whole block, so a sub-cursor shares data and
    // narrows just the range. A Cursor passed by value leaves its caller's position alone; one
    // passed by reference lets the caller go on where the reader stopped.
    const uint8_t* data;
    size_t pos;
    size_t end;

    size_t Left() const { return end > pos ? end - pos : 0; }
    // Assembles little-endian bytes, so 01 02 00 00 reads as 513 whatever the host's byte order. A
    // failed read moves nothing and leaves v as it was.
    bool U32(uint32_t& v)
    {
        if (Left() < 4)
            return false;
        v = uint32_t(data[pos]) | uint32_t(data[pos + 1]) << 8 | uint32_t(data[pos + 2]) << 16 |
            uint32_t(data[pos + 3]) << 24;
        pos += 4;
        return true;
    }
    bool I32(int32_t& v)
    {
        uint32_t u;
        if (!U32(u))
            return false;
        v = int32_t(u);
        return true;
    }
    bool F32(float& f)
    {
        uint32_t u;
        if (!U32(u))
            return false;
        // Copying the bits is the defined way to view them as a float; a pointer cast would break
        // the aliasing rules.
        std::memcpy(&f, &u, 4);
        return true;
    }
    bool F64(double& d)
    {
        if (Left() < 8)
            return false;
        std::memcpy(&d, data + pos, 8);
        pos += 8;
        return true;
    }
    bool Floats(float* out, size_t n)
    {
        // A failure part way leaves the earlier floats written and pos beyond them, so the caller
        // has to give up on the record.
        for (size_t i = 0; i < n; i++)
            if (!F32(out[i]))
                return false;
        return true;
    }
    bool Skip(size_t n)
    {
        if (Left() < n)
            return false;
        pos += n;
        return true;
    }
    // id needs room for five bytes, since the terminator lets callers use strcmp on it.
    bool Id(char* id)
    {
        if (Left() < 4)
            return false;
        std::memcpy(id, data + pos, 4);
        id[4] = 0;
        pos += 4;
        return true;
    }
    // A fixed field of n bytes holding a NUL-terminated name (at most n - 1 characters kept).
    bool Fixed(std::string& s, size_t n)
    {
        if (Left() < n)
            return false;
        const char* p = reinterpret_cast<const char*>(data + pos);
        // The field's last byte is not taken as text, so 32 bytes yield up to 31 characters, while
        // pos still passes the full 32.
        s.assign(p, strnlen(p, n - 1));
        pos += n;
        return true;
    }
    // A padded name: NUL-terminated, stored in an even number of bytes; the first limit
    // characters kept.
    bool Padded(std::string& s, size_t limit)
    {
        const char* p = reinterpret_cast<const char*>(data + pos);
        const size_t len = strnlen(p, Left());
        if (len == Left())
            return false;  // no terminator inside the chunk
        // "ab" and its NUL make 3 bytes and take up 4; "abc" takes exactly 4. The limit shortens
        // just the kept text: a 300-character name with limit 254 still moves pos by 302.
        size_t used = len + 1;
        if (used & 1)
            used++;
        if (used > Left())
            return false;
        s.assign(p, std::min(len, limit));
        pos += used;
        return true;
    }
    // The rest up to end as a name (stops at a NUL).
    std::string Rest()
    {
        const char* p = reinterpret_cast<const char*>(data + pos);
        std::string s(p, strnlen(p, Left()));
        pos = end;
        return s;
    }
};

bool ReadNode(Cursor c, bool padded, Node& node)
{
    if (padded ? !c.Padded(node.name, 127) : !c.Fixed(node.name, 32))
        return false;
    if (!c.Floats(node.position, 3) || !c.Floats(node.orientation, 4) || !c.I32(node.type))
        return false;
    float* q = node.orientation;
    // The quaternion is scaled to unit length, so (0, 0, 0, 2) becomes (0, 0, 0, 1). One of zero
    // or non-finite length is kept as read, because dividing by it would give no usable rotation.
    const double len = std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2] +
                                 double(q[3]) * q[3]);
    if (len > 0 && std::isfinite(len))
        for (int i = 0; i < 4; i++)
            q[i] = float(q[i] / len);
    // Whatever follows the known fields is kept as raw bytes.
    node.extra.assign(c.data + c.pos, c.data + c.end);
    return true;
}

bool FloatArray(Cursor& c, std::vector<float>& out, size_t count)
{
    // Dividing the bytes left avoids the overflow that count * 4 could have, and a count that is
    // too large fails before memory is asked for.
    if (c.Left() / 4 < count)
        return false;
    out.resize(count);
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (count)
        std::memcpy(out.data(), c.data + c.pos, count * 4);
    c.pos += count * 4;
    return true;
}

// Reads count 32-bit indices, each kept as its low 16 bits and checked below numitems.
bool IndexArray(Cursor& c, std::vector<uint16_t>& out, size_t count, int32_t numitems,
                std::string& error)
{
    if (c.Left() / 4 < count) {
        error = "index array past the end of its chunk";
        return false;
    }
    out.resize(count);
    for (size_t i = 0; i < count; i++) {
        uint32_t v = 0;
        c.U32(v);
        // The limit is tested on the low half: 0x00010005 is stored as 5 and passes when numitems
        // is 6 or more.
        out[i] = uint16_t(v & 0xffff);
        if (out[i] >= numitems) {
            error = "index " + std::to_string(out[i]) + " not below numitems " + std::to_string(numitems);
            return false;
        }
    }
    return true;
}

// The arrays follow one another as positions, normals, texture coordinates and indices, and an
// absent one takes no bytes, so the reading order must stay as it is. numitems and numindices must
// already be non-negative, because they are cast to size_t here.
bool ReadTriangleArrays(Cursor& c, Primitive& p, bool haspos, bool hasnorm, bool hasidx,
                        std::string& error)
{
    const size_t n = size_t(p.numitems);
    if ((haspos && !FloatArray(c, p.positions, n * 3)) ||
        (hasnorm && !FloatArray(c, p.normals, n * 3))) {
        error = "vertex array past the end of its chunk";
        return false;
    }
    // Flag 0x20 (a second texture set) says what mode 2 read; a type word that claims it
    // without the set would send readers of the second set past the array.
    p.typeword &= ~0x2000u;
    // Mode 2 stores four floats per vertex, two for each set. Mode 0 stores nothing and is filled
    // with zeros, so there are still two floats per vertex; the other modes read two.
    if (p.texmode == 2) {
        if (!FloatArray(c, p.texcoords, n * 4)) {
            error = "texture coordinates past the end of its chunk";
            return false;
        }
        p.typeword |= 0x2000;
    } else if (p.texmode == 0) {
        p.texcoords.assign(n * 2, 0.0f);
    } else if (!FloatArray(c, p.texcoords, n * 2)) {
        error = "texture coordinates past the end of its chunk";
        return false;
    }
    if (hasidx)
        return IndexArray(c, p.indices, size_t(p.numindices), p.numitems, error);
    return true;
}

// Reads the common header, the fields of the type, the material name and, for PRIM, a trailing
// array. Each step must consume its exact size, since nothing marks where the next one begins.
bool ReadPrimitive(Cursor c, const char* id, Primitive& p, std::string& error)
{
    uint32_t hasmat;
    if (!c.U32(hasmat) || !c.U32(p.typeword) || !c.I32(p.numitems)) {
        error = "primitive header cut";
        return false;
    }
    p.hasmaterial = hasmat != 0;
    // Besides keeping later products such as numitems * 4 small, this bounds the zeros written for
    // texture mode 0, which no bytes in the chunk stand behind.
    if (p.numitems < 0 || p.numitems > kMaxItems) {
        error = "numitems " + std::to_string(p.numitems) + " out of range";
        return false;
    }
    bool ok = true;
    // The skipped fields matter only for reaching the material name at the right offset: 8 bytes
    // for types 0, 2 and 3, 12 for 4 and 5, and 20 for type 1, which also keeps its point size.
    switch (p.Type()) {
    case 0:
    case 2:
    case 3:
        ok = c.Skip(8);
        break;
    case 1:
        ok = c.F32(p.pointsize) && c.Skip(16);
        break;
    case 4:
    case 5:
        ok = c.Skip(12);
        break;
    case 6:
    case 7: {
        uint32_t haspos, hasnorm, mode, hasidx;
        if (!c.I32(p.numindices) || !c.U32(haspos) || !c.U32(hasnorm) || !c.U32(mode) ||
            !c.U32(hasidx)) {
            error = "triangle fields cut";
            return false;
        }
        if (p.numindices < 0) {
            error = "negative numindices";
            return false;
        }
        // Clamping while the value is unsigned turns a huge mode into 3 instead of a negative int.
        p.texmode = int(std::min<uint32_t>(mode, 3));
        if (!ReadTriangleArrays(c, p, haspos != 0, hasnorm != 0, hasidx != 0, error))
            return false;
        // The declared count is dropped when no index array was stored, so numindices agrees with
        // the empty vector.
        if (!hasidx)
            p.numindices = 0;
        break;
    }
    default:
        break;
    }
    if (!ok) {
        error = "primitive fields cut";
        return false;
    }
    if (p.hasmaterial) {
        if (std::strcmp(id, "PRI3") == 0 ? !c.Padded(p.material, 254) : !c.Fixed(p.material, 32)) {
            error = "material name cut";
            return false;
        }
    }
    // These four bytes per item are not kept; the skip just makes a chunk too short to hold them
    // fail.
    if (std::strcmp(id, "PRIM") == 0 && !c.Skip(size_t(p.numitems) * 4)) {
        error = "extra array cut";
        return false;
    }
    return true;
}

bool ReadMaterialChunk(Cursor c, const char* id, MaterialChunk& m)
{
    std::memcpy(m.id, id, 5);
    const size_t size = c.Left();
    if (!std::strcmp(id, "COLR") || !std::strcmp(id, "AMBI") || !std::strcmp(id, "SPEC"))
        return c.Floats(m.values, 4);
    if (!std::strcmp(id, "DIFF") || !std::strcmp(id, "BUMP") || !std::strcmp(id, "REFL") ||
        !std::strcmp(id, "SHAD")) {
        m.name = c.Rest();
        m.hasname = true;
        return true;
    }
    // The name is optional here: 4 bytes hold the value alone, and 5 or more leave something to
    // read as a name.
    if (!std::strcmp(id, "ILUM")) {
        if (!c.F32(m.values[0]))
            return false;
        if (size >= 5) {
            m.name = c.Rest();
            m.hasname = true;
        }
        return true;
    }
    if (!std::strcmp(id, "FLAG"))
        return c.U32(m.flags);
    return true;
}

// The list has to agree with the ids that ReadMaterialChunk reads. ReadForm uses it to pass over
// other sub-chunks without an error or an entry.
bool KnownMaterialChunk(const char* id)
{
    static const char* const ids[] = {"COLR", "AMBI", "SPEC", "DIFF", "BUMP",
                                      "REFL", "ILUM", "SHAD", "FLAG"};
    for (const char* k : ids)
        if (!std::strcmp(k, id))
            return true;
    return false;
}

// Walks the sub-chunks of [c.pos, c.end); calls f(id, sub-cursor) for each; false when a
// sub-chunk's size passes the end of its parent or f fails.
template <typename F>
bool ForSubChunks(Cursor c, std::string& error, F f)
{
    while (c.Left() > 0) {
        char id[5];
        uint32_t size;
        if (!c.Id(id) || !c.U32(size)) {
            error = "sub-chunk header cut";
            return false;
        }
        if (size > c.Left()) {
            error = std::string("sub-chunk ") + id + " passes the end of its chunk";
            return false;
        }
        Cursor sub{c.data, c.pos, c.pos + size};
        if (!f(id, sub))
            return false;
        // The step comes from the declared size, not from how far f read, and adds no padding: a
        // 10-byte sub-chunk whose header is at 0 puts the next header at 18.
        c.pos += size;
    }
    return true;
}

}  // namespace

bool ReadProgressive(const uint8_t* data, size_t size, bool padded, Progressive& out, std::string& error)
{
    out = Progressive();
    out.padded = padded;
    Cursor c{data, 0, size};
    int32_t n;
    // The divisor is the least space a name can take, so 100 bytes left admit at most 50 padded
    // names or 3 fixed ones.
    if (!c.I32(n) || n < 0 || size_t(n) > c.Left() / (padded ? 2 : 32)) {
        error = "material count out of range";
        return false;
    }
    for (int32_t i = 0; i < n; i++) {
        std::string name;
        if (padded ? !c.Padded(name, 254) : !c.Fixed(name, 32)) {
            error = "material name cut";
            return false;
        }
        out.materials.push_back(std::move(name));
    }
    float last = 0;
    const bool ok = ForSubChunks(c, error, [&](const char* id, Cursor ecol) {
        if (std::strcmp(id, "ECOL"))
            return true;
        Collapse rec;
        int32_t k;
        if (!ecol.I32(k) || k < 0 || !ecol.F32(rec.error)) {
            error = "collapse header out of range";
            return false;
        }
        // Errors never fall along the records: 0.1, 0.05, 0.3 is stored as 0.1, 0.1, 0.3. The test
        // is negated because a comparison with NaN is false.
        if (!(rec.error >= last))  // also lifts a negative or NaN error
            rec.error = last;
        last = rec.error;
        int32_t seen = 0;
        const bool inner = ForSubChunks(ecol, error, [&](const char* tid, Cursor t) {
            if (std::strcmp(tid, "TRIC"))
                return true;
            Collapse::Change ch;
            int32_t tc, cc;
            // A triangle is four integers, 16 bytes. With tc held to what is left, the loop below
            // can ignore the results of its reads.
            if (!t.U32(ch.primitive) || !t.I32(ch.vertex) || !t.I32(tc) || tc < 0 ||
                size_t(tc) > t.Left() / 16) {
                error = "triangle count out of range";
                return false;
            }
            if (ch.primitive >= out.materials.size()) {
                error = "primitive index not below the material count";
                return false;
            }
            ch.triangles.resize(size_t(tc) * 4);
            for (auto& v : ch.triangles)
                t.I32(v);
            // Moves come in pairs of 8 bytes, so 20 bytes left admit two.
            if (!t.I32(cc) || cc < 0 || size_t(cc) > t.Left() / 8) {
                error = "change count out of range";
                return false;
            }
            ch.moves.resize(size_t(cc) * 2);
            for (auto& v : ch.moves)
                t.I32(v);
            // Changes beyond the declared k are checked but not stored: with k = 2 and three TRIC
            // chunks, two are kept. Fewer than k fails the whole description.
            if (seen++ < k)
                rec.changes.push_back(std::move(ch));
            return true;
        });
        if (!inner)
            return false;
        if (seen < k) {
            error = "fewer changes than the collapse counts";
            return false;
        }
        out.records.push_back(std::move(rec));
        return true;
    });
    if (!ok)
        return false;
    // Set only after a full read. An earlier failure can leave part of the materials and records
    // in out, which ReadForm discards.
    out.present = true;
    return true;
}

bool IsForm(const uint8_t* data, size_t size)
{
    // The length test comes first so that memcmp has four bytes to read. The form type is left to
    // ReadForm.
    return size >= 4 && std::memcmp(data, "FORM", 4) == 0;
}

Form ReadForm(const uint8_t* data, size_t size)
{
    Form form;
    Cursor c{data, 0, size};
    char id[5];
    uint32_t formlen;
    // One id buffer serves both comparisons because the operands run left to right: FORM is
    // compared before the form type is read over it.
    if (!c.Id(id) || std::strcmp(id, "FORM") || !c.U32(formlen) || !c.Id(id) || std::strcmp(id, "HXM1"))
        return form;
    form.valid = true;
    // The length includes the 4-byte form type just read: 32 leaves 28, which one chunk of 20
    // bytes and its 8-byte header bring to 0. In signed 64 bits left can go below 0, and the loop
    // then runs on to the end of the data.
    int64_t left = int64_t(formlen) - 4;
    while (left != 0 && c.Left() > 0) {
        uint32_t csize;
        if (!c.Id(id) || !c.U32(csize)) {
            form.errors.push_back("chunk header cut");
            break;
        }
        left -= int64_t(csize) + 8;
        // The next header cannot be located after such a chunk, so the walk ends with what was
        // read before it.
        if (csize > c.Left()) {
            form.errors.push_back(std::string("chunk ") + id + " passes the end of the file");
            break;
        }
        Cursor chunk{data, c.pos, c.pos + csize};
        // Moving on before the chunk is parsed lets the error paths below continue with the next
        // header.
        c.pos += csize;
        const bool mat1 = !std::strcmp(id, "MAT1"), mat2 = !std::strcmp(id, "MAT2");
        const bool gobj = !std::strcmp(id, "GOBJ"), gob2 = !std::strcmp(id, "GOB2");
        if (mat1 || mat2) {
            Material m;
            std::string error;
            if (mat1 ? !chunk.Fixed(m.name, 32) : !chunk.Padded(m.name, 254)) {
                form.errors.push_back("material name cut");
                continue;
            }
            const bool ok = ForSubChunks(chunk, error, [&](const char* sid, Cursor sub) {
                if (!KnownMaterialChunk(sid))
                    return true;
                MaterialChunk mc;
                if (!ReadMaterialChunk(sub, sid, mc)) {
                    error = std::string("material sub-chunk ") + sid + " cut";
                    return false;
                }
                m.chunks.push_back(std::move(mc));
                return true;
            });
            // A material with an error is left out, whereas an object with one is still stored,
            // marked failed and holding the parts read before it.
            if (!ok) {
                form.errors.push_back("material " + m.name + ": " + error);
                continue;
            }
            // The size before push_back is the index of the new entry. order keeps the file's
            // sequence across the two separate lists.
            form.order.push_back({FormChunk::MATERIAL, form.materials.size()});
            form.materials.push_back(std::move(m));
        } else if (gobj || gob2) {
            Object o;
            if (gobj ? !chunk.Fixed(o.name, 32) : !chunk.Padded(o.name, 127)) {
                o.failed = true;
                o.error = "object name cut";
            } else {
                const bool ok = ForSubChunks(chunk, o.error, [&](const char* sid, Cursor sub) {
                    const std::string s = sid;
                    if (s == "INFO") {
                        o.hasmesh = true;
                        o.hasinfo = true;
                        if (!sub.F32(o.radius) || !sub.F32(o.sqradius)) {
                            o.error = "INFO cut";
                            return false;
                        }
                    } else if (s == "HIER" || s == "HIE2") {
                        o.hasmesh = true;
                        Node n;
                        if (!ReadNode(sub, s == "HIE2", n)) {
                            o.error = "hierarchy node cut";
                            return false;
                        }
                        o.nodes.push_back(std::move(n));
                    } else if (s == "PRIM" || s == "PRI2" || s == "PRI3") {
                        o.hasmesh = true;
                        Primitive p;
                        if (!ReadPrimitive(sub, sid, p, o.error))
                            return false;
                        o.primitives.push_back(std::move(p));
                    } else if (s == "PMSH" || s == "PMH2") {
                        o.hasmesh = true;
                        Progressive pm;
                        std::string perr;
                        // A failed description is reported but does not fail the object, which
                        // keeps the nodes and primitives read so far.
                        if (ReadProgressive(sub.data + sub.pos, sub.Left(), s == "PMH2", pm, perr)) {
                            // The mesh built so far gives only its radii to the progressive one.
                            o.progressive = std::move(pm);
                            o.progressivedropped = false;
                            o.nodes.clear();
                            o.primitives.clear();
                        } else {
                            o.progressive = Progressive();
                            o.progressivedropped = true;
                            form.errors.push_back("object " + o.name + ": description dropped: " + perr);
                        }
                    }
                    return true;
                });
                o.failed = !ok;
            }
            if (o.failed)
                form.errors.push_back("object " + o.name + ": " + o.error);
            form.order.push_back({FormChunk::OBJECT, form.objects.size()});
            form.objects.push_back(std::move(o));
        }
    }
    return form;
}

// ---- Old format ---------------------------------------------------------------------------

OldFile ReadOldHeader(const uint8_t* data, size_t size)
{
    OldFile f;
    Cursor c{data, 0, size};
    std::string header;
    if (!c.Fixed(header, 32))
        return f;
    if (header == "HXM Test4b")
        f.version = OldVersion::TEST4B;
    else if (header == "HXM Test4")
        f.version = OldVersion::TEST4;
    else if (header == "HXM Test3")
        f.version = OldVersion::TEST3;
    else if (header == "HXM Test2")
        f.version = OldVersion::TEST2;
    else
        return f;
    const bool t4 = f.version == OldVersion::TEST4B || f.version == OldVersion::TEST4;
    if (t4) {
        int32_t count;
        // A directory entry is a 32-byte name and a 4-byte offset. Checking the count against 36
        // bytes each means the reads in the loop cannot fail.
        if (!c.I32(count) || count < 0 || size_t(count) > c.Left() / 36) {
            f.error = "directory count out of range";
            return f;
        }
        for (int32_t i = 0; i < count; i++) {
            std::string name;
            uint32_t off;
            c.Fixed(name, 32);
            c.U32(off);
            f.directory.emplace_back(name, off);
        }
    }
    int32_t mcount;
    // Of the 180 bytes, five floats take 20, two names 64 each, and the last 32 are passed over.
    // The 52 are the same five floats and a 32-byte name; the 32 are text alone.
    const size_t recsize = f.version == OldVersion::TEST4B ? 180 : f.version == OldVersion::TEST2 ? 32 : 52;
    if (!c.I32(mcount) || mcount < 0 || size_t(mcount) > c.Left() / recsize) {
        f.error = "material count out of range";
        return f;
    }
    for (int32_t i = 0; i < mcount; i++) {
        OldMaterial m;
        Cursor r{data, c.pos, c.pos + recsize};
        if (f.version == OldVersion::TEST2) {
            r.Fixed(m.text, 32);
        } else {
            r.Floats(m.rgb, 3);
            r.F32(m.transparency);
            r.F32(m.illumination);
            if (f.version == OldVersion::TEST4B) {
                // Fixed keeps one character less than its size, so 33 is what gives 32. t is a
                // copy, so r.pos stays at the first name and the second begins 64 bytes further
                // on.
                Cursor t{data, r.pos, r.pos + 33};  // first 32 characters of a 64-byte field
                t.Fixed(m.texture, 33);
                Cursor t2{data, r.pos + 64, r.pos + 64 + 33};
                t2.Fixed(m.illummap, 33);
            } else {
                Cursor t{data, r.pos, r.pos + 32};
                // a full 32-byte field without a terminator keeps all 32 characters
                const char* p = reinterpret_cast<const char*>(data + r.pos);
                m.texture.assign(p, strnlen(p, 32));
                (void)t;
            }
        }
        c.pos += recsize;
        f.materials.push_back(std::move(m));
    }
    // FindOldObject starts its search here for Test2 and Test3, which have no directory.
    f.recordstart = c.pos;
    return f;
}

namespace {

bool SkipTracks(Cursor& c)
{
    // A zero type ends the list. With its type word a track takes 28 bytes for type 2, 24 for type
    // 1 and 12 otherwise, so each turn uses up data or fails, and the loop must end.
    for (;;) {
        int32_t type;
        if (!c.I32(type))
            return false;
        if (type == 0)
            return true;
        if (!c.Skip(8))
            return false;
        if (type == 2 && !c.Skip(16))
            return false;
        if (type == 1 && !c.Skip(12))
            return false;
    }
}

bool ReadOld4Object(Cursor& c, const OldFile& file, OldObject& o, std::string& error)
{
    // The tracks carry no total length, so they have to be walked to find the first primitive
    // record.
    if (!c.Fixed(o.name, 32) || !c.Skip(32 + 12 + 16 + 12) || !SkipTracks(c)) {
        error = "object header cut";
        return false;
    }
    for (;;) {
        // The eight words are material, type word, item count, index count, then flags for
        // positions, normals, texture coordinates and indices.
        int32_t f[8];
        for (int i = 0; i < 8; i++)
            if (!c.I32(f[i])) {
                error = "primitive record cut";
                return false;
            }
        // The end mark sits in the second word and is tested after the read, so it too must fill a
        // whole 32-byte record.
        if (uint32_t(f[1]) == 0xFFFFFFFFu)
            return true;
        OldObject::Prim pr;
        pr.material = f[0];
        pr.prim.typeword = uint32_t(f[1]) & ~0x2000u;  // these records never hold a second texture set
        pr.prim.numitems = f[2];
        pr.prim.numindices = f[3];
        if (pr.material < 0 || size_t(pr.material) >= file.materials.size()) {
            error = "material index out of range";
            return false;
        }
        if (pr.prim.numitems < 0 || pr.prim.numitems > kMaxItems || pr.prim.numindices < 0) {
            error = "primitive counts out of range";
            return false;
        }
        // Only type 6 is followed by arrays. Without texture coordinates the vector stays empty
        // here, while ReadTriangleArrays would write zeros.
        if (pr.prim.Type() == 6) {
            const size_t n = size_t(pr.prim.numitems);
            pr.prim.texmode = f[6] ? 1 : 0;
            if ((f[4] && !FloatArray(c, pr.prim.positions, n * 3)) ||
                (f[5] && !FloatArray(c, pr.prim.normals, n * 3)) ||
                (f[6] && !FloatArray(c, pr.prim.texcoords, n * 2))) {
                error = "vertex array past the end of the file";
                return false;
            }
            if (f[7] && !IndexArray(c, pr.prim.indices, size_t(pr.prim.numindices), pr.prim.numitems, error))
                return false;
            if (!f[7])
                pr.prim.numindices = 0;
        }
        o.prims.push_back(std::move(pr));
    }
}

bool ReadOld3Object(Cursor& c, OldObject& o, std::string& error)
{
    if (!c.Fixed(o.name, 32) || !c.Skip(32 + 12 + 16 + 12) || !SkipTracks(c)) {
        error = "object header cut";
        return false;
    }
    int32_t v;
    if (!c.I32(v) || v < 0 || size_t(v) > c.Left() / 12 || !FloatArray(c, o.positions, size_t(v) * 3)) {
        error = "vertex count out of range";
        return false;
    }
    int32_t t;
    if (!c.I32(t) || t < 0 || size_t(t) > c.Left() / 12) {
        error = "texture-coordinate count out of range";
        return false;
    }
    o.texcoords.resize(size_t(t) * 2);
    for (int32_t i = 0; i < t; i++) {
        c.F32(o.texcoords[size_t(i) * 2]);
        c.F32(o.texcoords[size_t(i) * 2 + 1]);
        // A texture coordinate takes 12 bytes in the file, and its last 4 are dropped.
        c.Skip(4);
    }
    int32_t fc;
    // A face takes 104 bytes: six indices and a material in 28, nine doubles in 72, and 4 passed
    // over. The indices are stored unchecked; FindOldObject checks them once the name matches.
    if (!c.I32(fc) || fc < 0 || size_t(fc) > c.Left() / 104) {
        error = "face count out of range";
        return false;
    }
    o.faces.resize(size_t(fc));
    for (auto& f : o.faces) {
        for (int i = 0; i < 3; i++)
            c.I32(f.position[i]);
        for (int i = 0; i < 3; i++)
            c.I32(f.texcoord[i]);
        c.I32(f.material);
        for (int i = 0; i < 3; i++)
            for (int k = 0; k < 3; k++) {
                double d;
                c.F64(d);
                f.normal[i][k] = float(d);
            }
        c.Skip(4);
    }
    return true;
}

}  // namespace

bool FindOldObject(const OldFile& file, const uint8_t* data, size_t size, const char* name,
                   OldObject& obj, std::string& error)
{
    // A false return with an empty error means the object was not found or the header was not
    // accepted; a message means the data read was cut or out of range.
    error.clear();
    if (file.version == OldVersion::NONE || !file.error.empty())
        return false;
    const bool t4 = file.version == OldVersion::TEST4B || file.version == OldVersion::TEST4;
    Cursor c{data, file.recordstart, size};
    if (t4) {
        bool found = false;
        uint32_t off = 0;
        // The loop does not stop at a match, so with duplicate names the last entry decides.
        for (auto& e : file.directory)
            if (e.first == name) {
                found = true;
                off = e.second;
            }
        if (!found)
            return false;
        if (off > size) {
            error = "directory offset outside the file";
            return false;
        }
        c.pos = off;
    }
    for (;;) {
        int32_t kind;
        if (!c.I32(kind))
            return false;
        // Other words are stepped over four bytes at a time until an object mark comes up.
        if (kind != 1)
            continue;
        OldObject o;
        const bool ok = t4 ? ReadOld4Object(c, file, o, error) : ReadOld3Object(c, o, error);
        // A record does not state its length, so after a failed read the start of the next object
        // is unknown.
        if (!ok)
            return false;
        if (o.name == name) {
            // Test4 objects had their indices checked while being read. For the rest, texture
            // indices are checked only when the object has coordinates.
            if (!t4) {
                const size_t v = o.positions.size() / 3, t = o.texcoords.size() / 2;
                for (auto& f : o.faces)
                    for (int i = 0; i < 3; i++)
                        if (f.position[i] < 0 || size_t(f.position[i]) >= v ||
                            (t > 0 && (f.texcoord[i] < 0 || size_t(f.texcoord[i]) >= t)) ||
                            f.material < 0 || size_t(f.material) >= file.materials.size()) {
                            error = "face index out of range";
                            return false;
                        }
            }
            obj = std::move(o);
            return true;
        }
        if (t4)
            return false;  // the directory pointed at another object
    }
}

bool BuildOldFaces(const OldObject& obj, const std::vector<bool>& textured,
                   std::vector<OldObject::Prim>& out, std::string& error)
{
    std::vector<const OldFace*> faces;
    for (auto& f : obj.faces)
        faces.push_back(&f);
    // Sorting pointers leaves obj as it is and brings faces of one material together, so each run
    // becomes one primitive. The stable sort keeps file order within a run.
    std::stable_sort(faces.begin(), faces.end(),
                     [](const OldFace* a, const OldFace* b) { return a->material < b->material; });
    const size_t v = obj.positions.size() / 3, t = obj.texcoords.size() / 2;
    size_t i = 0;
    while (i < faces.size()) {
        const int32_t mat = faces[i]->material;
        if (mat < 0 || size_t(mat) >= textured.size()) {
            error = "face material out of range";
            return false;
        }
        const bool tex = textured[size_t(mat)];
        OldObject::Prim pr;
        pr.material = mat;
        pr.prim.typeword = 6;
        pr.prim.texmode = 1;
        // A new map for each material makes vertex numbers restart at 0 in each primitive.
        std::map<int64_t, uint16_t> seen;
        for (; i < faces.size() && faces[i]->material == mat; i++) {
            const OldFace& f = *faces[i];
            for (int k = 0; k < 3; k++) {
                const int32_t pi = f.position[k], ti = f.texcoord[k];
                if (pi < 0 || size_t(pi) >= v || (t > 0 && (ti < 0 || size_t(ti) >= t))) {
                    error = "face index out of range";
                    return false;
                }
                // Textured corners are merged on both indices, position 5 with coordinate 2 giving
                // key 131077; untextured ones on position alone. A merged vertex keeps the normal
                // of the corner that created it.
                const int64_t key = tex ? int64_t(ti) * 65536 + pi : pi;
                auto it = seen.find(key);
                if (it == seen.end()) {
                    // Tested before the cast below, because a number past 16 bits would wrap round
                    // to an earlier vertex.
                    if (pr.prim.numitems >= kMaxItems) {
                        error = "more than 65535 corners in one primitive";
                        return false;
                    }
                    const uint16_t n = uint16_t(pr.prim.numitems++);
                    it = seen.emplace(key, n).first;
                    for (int a = 0; a < 3; a++)
                        pr.prim.positions.push_back(obj.positions[size_t(pi) * 3 + a]);
                    const int32_t tt = tex ? ti : 0;
                    // Both coordinates are flipped: (0.25, 1) becomes (0.75, 0). Untextured
                    // vertices share the object's first coordinate, and an object without
                    // coordinates gets zeros, so there are two floats per vertex in each case.
                    if (t > 0 && tex) {
                        pr.prim.texcoords.push_back(1.0f - obj.texcoords[size_t(tt) * 2]);
                        pr.prim.texcoords.push_back(1.0f - obj.texcoords[size_t(tt) * 2 + 1]);
                    } else if (t > 0) {
                        pr.prim.texcoords.push_back(1.0f - obj.texcoords[0]);
                        pr.prim.texcoords.push_back(1.0f - obj.texcoords[1]);
                    } else {
                        pr.prim.texcoords.push_back(0);
                        pr.prim.texcoords.push_back(0);
                    }
                    for (int a = 0; a < 3; a++)
                        pr.prim.normals.push_back(f.normal[k][a]);
                }
                pr.prim.indices.push_back(it->second);
            }
        }
        pr.prim.numindices = int32_t(pr.prim.indices.size());
        out.push_back(std::move(pr));
    }
    return true;
}

}  // namespace modelfile
