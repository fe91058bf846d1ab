// The two model-file formats read into plain records: the chunked "FORM"/"HXM1" files and the
// older ".hxm" files with a text header. Nothing here touches the supervisor: the mesh
// reader (loadhxm.cpp) turns these records into materials and meshes. Every count, size,
// index and name is checked against the bytes of its chunk and of the file; a damaged
// object or material is reported as failed, never read past its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace modelfile {

// Primitive records hold at most this many vertices (their indices are 16 bits).
inline constexpr int32_t kMaxItems = 65535;

// ---- The chunked format ---------------------------------------------------------------

// One material sub-chunk, its values read by id.
struct MaterialChunk {
    char id[5] = {};
    float values[4] = {};  // COLR, AMBI: r, g, b, a; SPEC: r, g, b, power; ILUM: level
    uint32_t flags = 0;    // FLAG: the value as stored
    std::string name;      // DIFF, BUMP, REFL, SHAD, ILUM (size 5 or more): the name
    bool hasname = false;
};

struct Material {
    std::string name;
    std::vector<MaterialChunk> chunks;  // in file order; unknown ids left out
};

struct Node {
    std::string name;
    float position[3] = {};
    float orientation[4] = {0, 0, 0, 1};  // x, y, z, w, normalised
    int32_t type = 0;
    std::vector<uint8_t> extra;  // the bytes after the type (empty when none)
};

struct Primitive {
    uint32_t typeword = 0;  // low byte the type code, second byte the flags (0x20 added for mode 2)
    int32_t numitems = 0;
    int32_t numindices = 0;
    bool hasmaterial = false;
    std::string material;
    float pointsize = 0;  // type 1
    std::vector<float> positions;  // 3 per vertex (types 6, 7 when present)
    std::vector<float> normals;    // 3 per vertex when present
    std::vector<float> texcoords;  // types 6, 7: 2 per vertex (4 for mode 2; zeros for mode 0)
    std::vector<uint16_t> indices;
    int texmode = 0;
    uint8_t Type() const { return uint8_t(typeword & 0xff); }
    uint8_t Flags() const { return uint8_t((typeword >> 8) & 0xff); }
};

// A progressive-mesh description ("PMSH", "PMH2"): its material names and collapse records.
struct Collapse {
    float error = 0;  // raised to be non-decreasing over the records
    struct Change {
        uint32_t primitive = 0;  // index into the description's materials
        int32_t vertex = 0;
        std::vector<int32_t> triangles;  // 4 per removed triangle: index position, a, b, c
        std::vector<int32_t> moves;      // 2 per changed index: index position, new vertex
    };
    std::vector<Change> changes;
};

struct Progressive {
    bool present = false;  // a description was read whole (a damaged one is dropped)
    bool padded = false;   // "PMH2"
    std::vector<std::string> materials;
    std::vector<Collapse> records;
};

struct Object {
    std::string name;
    bool hasmesh = false;  // some sub-chunk needed a mesh
    bool hasinfo = false;
    float radius = 0, sqradius = 0;
    std::vector<Node> nodes;
    std::vector<Primitive> primitives;
    Progressive progressive;  // the last whole description of the object
    bool progressivedropped = false;  // a damaged description was left out
    bool failed = false;               // damaged: not to be registered
    std::string error;
};

// One top-level chunk of a form, in file order.
struct FormChunk {
    enum Kind { MATERIAL, OBJECT } kind;
    size_t index;  // into materials or objects
};

struct Form {
    bool valid = false;  // "FORM" and form type "HXM1"
    std::vector<Material> materials;
    std::vector<Object> objects;
    std::vector<FormChunk> order;
    std::vector<std::string> errors;  // one line per damaged chunk
};

// Reads a description chunk's data (padded: "PMH2"). False when a count is negative or passes
// its chunk, or a change names a primitive at or past the material count.
bool ReadProgressive(const uint8_t* data, size_t size, bool padded, Progressive& out, std::string& error);

// True when the data starts with "FORM".
bool IsForm(const uint8_t* data, size_t size);
// Reads the whole form. Damaged materials are left out (with a line in errors); damaged
// objects are kept with failed set; a chunk whose size passes the end of the file ends the
// form.
Form ReadForm(const uint8_t* data, size_t size);

// ---- The old format ---------------------------------------------------------------------

enum class OldVersion { NONE, TEST2, TEST3, TEST4, TEST4B };

struct OldMaterial {
    float rgb[3] = {};
    float transparency = 0;
    float illumination = 0;
    std::string texture;  // Test4b, Test4, Test3 (first 32 characters)
    std::string illummap; // Test4b
    std::string text;     // Test2: the 32-byte text
};

struct OldFace {
    int32_t position[3];
    int32_t texcoord[3];
    int32_t material;
    float normal[3][3];
};

struct OldObject {
    std::string name;
    // Test4b, Test4: primitive records
    struct Prim {
        int32_t material = 0;
        Primitive prim;  // typeword, numitems, numindices and the arrays (type 6)
    };
    std::vector<Prim> prims;
    // Test3, Test2
    std::vector<float> positions;  // 3 per vertex
    std::vector<float> texcoords;  // u, v per record
    std::vector<OldFace> faces;
};

struct OldFile {
    OldVersion version = OldVersion::NONE;
    std::vector<std::pair<std::string, uint32_t>> directory;
    std::vector<OldMaterial> materials;
    size_t recordstart = 0;  // offset after the material table
    std::string error;       // set when the header, directory or material table is damaged
};

// Reads the header, directory and material table.
OldFile ReadOldHeader(const uint8_t* data, size_t size);
// Scans the records from the directory entry of name (Test4b, Test4: the last entry of that
// name; none: nothing found) or from the end of the material table (Test3, Test2) for the
// object record of that name. True with obj filled when found and whole; false with error set
// when damaged or not found (error empty).
bool FindOldObject(const OldFile& file, const uint8_t* data, size_t size, const char* name,
                   OldObject& obj, std::string& error);

// Builds the type-6 primitives of a Test3/Test2 object from its faces: faces sorted by
// material index, one primitive per run; textured[m] tells whether material m has a texture
// map (the vertex key then includes the texture-coordinate index). Fails (error set) on an
// index outside the object's arrays or the material table, or more than kMaxItems vertices in
// a primitive.
bool BuildOldFaces(const OldObject& obj, const std::vector<bool>& textured,
                   std::vector<OldObject::Prim>& out, std::string& error);

}  // namespace modelfile
