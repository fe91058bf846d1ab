// Shader source sections and the macro text of the variants.
#include "zr/zrgl/glcore4/glslsource.h"

#include <string_view>

namespace {

// Cuts one dialect's section out of a combined shader text and builds the macro lines that go in
// front of it. FindGLSLSection gives offsets and a version line, and GLSLNeedsFogVariant reads the
// same text from those offsets to tell whether a fogged build is wanted. The string builders then
// return the text for one variant. They keep no state, but fragment and fogged must agree across
// the calls for one shader, since the preamble and the varying lines complete each other's macros.
struct Marker {
    const char* start;
    const char* end;
    const char* version;
};

constexpr Marker kVertexMarkers[] = {
    {"//!!GLSLvs1.5", "//end !!GLSLvs1.5", "#version 150\n"},
    {"//!!GLSLESvs1.0", "//end !!GLSLESvs1.0", "#version 100\n"},
    {"//!!GLSLvs3.0", "//end !!GLSLvs3.0", "#version 330\n"},
    {"//!!GLSLESvs3.0", "//end !!GLSLESvs3.0", "#version 330\n"},
};
constexpr Marker kFragmentMarkers[] = {
    {"//!!GLSLfs1.5", "//end !!GLSLfs1.5", "#version 150\n"},
    {"//!!GLSLESfs1.0", "//end !!GLSLESfs1.0", "#version 100\n"},
    {"//!!GLSLfs3.0", "//end !!GLSLfs3.0", "#version 330\n"},
    {"//!!GLSLESfs3.0", "//end !!GLSLESfs3.0", "#version 330\n"},
};

}  // namespace

GLSLSection FindGLSLSection(const char* text, size_t length, bool fragment)
{
    GLSLSection s;
    if (!text)
        return s;
    const std::string_view all(text, length);
    for (const Marker& m : fragment ? kFragmentMarkers : kVertexMarkers) {
        const size_t start = all.find(m.start);
        if (start == std::string_view::npos)
            continue;
        // The first start marker found decides; a missing end marker is no section.
        const size_t end = all.find(m.end, start);
        if (end == std::string_view::npos)
            return s;
        s.found = true;
        // The range begins at the start marker itself, which GLSL reads as a comment, and stops
        // just before the end marker.
        s.start = start;
        s.end = end;
        s.version = m.version;
        return s;
    }
    return s;
}

bool GLSLNeedsFogVariant(const char* text, size_t length, const GLSLSection& section, bool fragment)
{
    if (!section.found)
        return false;
    if (!fragment && section.start == 0)
        return true;
    // The search runs on past section.end, so a fog macro in a later section counts too.
    const std::string_view rest(text + section.start, length - section.start);
    return rest.find("DOFOG") != std::string_view::npos ||
           rest.find(fragment ? "uniform_fogcolor" : "uniform_foginfo") != std::string_view::npos;
}

std::string GLSLPreamble(bool fragment, bool fogged)
{
    std::string p = fragment ? "precision highp float;\n#define OPENGLES\n#define FRAGMENT_SHADER\n"
                             : "#define OPENGLES\n#define VERTEX_SHADER\n";
    if (fogged)
        p += "#define DOFOG\n#define CALCFOGVALUE\n";
    p += "#define saturate(x) clamp((x),0.0,1.0)\n";
    if (fogged) {
        p += "#define uniform_foginfo uniform vec4 foginfo;\n"
             "#define calcfog_spec varying_specularcolor.a = saturate((foginfo.z-length(positionV))*foginfo.w);\n"
             "#define calcfog_nospec varying_fog = saturate((foginfo.z-length(positionV))*foginfo.w);\n"
             "#define uniform_fogcolor uniform lowp vec4 FogColor;\n"
             "#define mix2(a,b,t) mix((a),(b),(t))\n"
             "#define AddFog_spec(c) mix(FogColor.rgb, (c), varying_specularcolor.a)\n"
             "#define AddFog_nospec(c) mix(FogColor.rgb, (c), varying_fog)\n";
    } else {
        // The fog macros still exist here but expand to nothing, or to their argument, so one
        // shader source compiles in both variants.
        p += "#define varying_fog_nospec\n"
             "#define uniform_foginfo\n"
             "#define calcfog_spec\n"
             "#define calcfog_nospec\n"
             "#define uniform_fogcolor\n"
             "#define mix2(a,b,t) mix((a),(b),(t))\n"
             "#define AddFog_spec(c) (c)\n"
             "#define AddFog_nospec(c) (c)\n";
    }
    return p;
}

std::string GLSLVaryings(bool fragment, bool fogged, bool es100)
{
    const std::string q = es100 ? "varying" : fragment ? "in" : "out";
    // Without fog no alpha is needed, so three components do; varying_fog_nospec is already
    // defined empty by the preamble.
    if (!fogged)
        return "#define varying_fog_spec " + q + " lowp vec3 varying_specularcolor;\n";
    return "#define varying_fog_spec " + q + " lowp vec4 varying_specularcolor;\n#define varying_fog_nospec " + q +
           " lowp float varying_fog;\n";
}

std::string GLSLTextureModeLines(bool separateAlpha)
{
    if (separateAlpha)
        return "#define USE_SEPARATE_ALPHA_TEXTURE\n"
               "#define SeparateAlpha(x) uniform sampler2D x;\n"
               "#define SetSeparateAlpha(color, sampler, uv) color.a = texture2D(sampler, uv).r;\n"
               "#define DecompressNormal(n) n.xyz = (n.xyz-0.5)*2.0;\n"
               "#define Normalize(n) n.xyz = normalize(n.xyz);\n";
    // The normal's x and y come from alpha and green and z is rebuilt from unit length: a = g =
    // 0.5 gives x = y = 0 and z = 1.
    return "#define SeparateAlpha(x)\n"
           "#define SetSeparateAlpha(color, sampler, uv)\n"
           "#define DecompressNormal(n) n.xy = (n.ag*2.0) - 1.0; n.z = sqrt(1.0-(dot(n.xy, n.xy)));\n"
           "#define Normalize(n)\n";
}
