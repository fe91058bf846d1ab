// The driver's built-in material programs: the classic lit/unlit material model in GLSL,
// four sets (with or without fog, with or without a separate alpha texture), and the choice
// of one program for a material and a primitive.
#pragma once

#include <cstdint>
#include <string>

struct ZRMaterial;
struct ZRPrimitive;

inline constexpr int kGL4MatPrograms = 22;      // fragment programs of a plain set
inline constexpr int kGL4MatProgramsETC1 = 23;  // with the separate-alpha program
inline constexpr int kGL4MatUniforms = 20;

// Uniform names of a material program, in binding-record order.
extern const char* const kGL4MatUniformNames[kGL4MatUniforms];
// Indices into a binding record.
enum GL4MatUniform : int {
    kUMvp, kUMv, kUTexmat, kUDiffuse, kUSpecular, kUIllum, kULight0V, kULight0C, kULight1V, kULight1C,
    kUAmbient, kUFoginfo, kULightO, kUSomeColor, kUFogColor, kUTex0, kUTex0a, kUTex1, kUTex2, kUTex3
};

// Uniform locations of one program (-1 absent).
struct GL4Bindings {
    int loc[kGL4MatUniforms];
};

// The last values sent to one program; all bytes 0xff until the first send.
struct GL4BindingsDup {
    float texmat[16];
    float diffuse[4], specular[4], illum[4];
    float light0v[3], light0c[3], light1v[3], light1c[3];
    float ambient[4], foginfo[4];
    float lightO[3];
    float somecolor[4], fogcolor[4];
};

// One shader set: its texts and, once built, its programs and records.
struct GL4ShaderSet {
    bool fog = false;
    bool etc1 = false;
    int count = 0;                      // fragment programs (22 or 23); 2 × count GL programs
    unsigned* materiallist = nullptr;   // lit i, unlit count + i
    GL4Bindings* bindinglist = nullptr;
    GL4BindingsDup* bindingdatalist = nullptr;
};

// The shader texts of a set. The fragment text carries the 73-character prefix.
std::string GL4MatVertexText(bool lit, bool fog);
std::string GL4MatFragmentText(int index, bool fog);
const char* GL4MatProgramName(int index);
// The fragment-text prefix: version, precision and the mix2 macro.
extern const char kGL4MatFragmentPrefix[];

// The inputs of a program choice besides the material and the primitive.
struct GL4ChoiceState {
    bool bump = false, illum = false, env = false;  // ZRGL_ENABLE 0, 1, 2
    bool etc1 = false;
    unsigned statebits = 0;        // the current SetState bits
    unsigned vbfvf = 0;            // the vertex buffer's format (0 without a buffer)
    int overrideshader = -1;
    int count = kGL4MatPrograms;   // n of the set in use
};

// The program index (0 to 2n-1) for a material and a primitive.
int GL4ChooseProgramIndex(const ZRMaterial* m, const ZRPrimitive* p, const GL4ChoiceState& s);
