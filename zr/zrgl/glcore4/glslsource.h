// The shader source files of this renderer: finding a dialect's section and the text put in
// front of it for each variant. Plain functions of the text (no GL).
#pragma once

#include <cstddef>
#include <string>

// A section found in a source: [start, end) within the text, the version line it is
// compiled with. found is false when no start marker (or its end marker) is there.
struct GLSLSection {
    bool found = false;
    size_t start = 0, end = 0;
    const char* version = nullptr;
};

inline constexpr size_t kGLSLMaxSection = 65535;

// The first of the kind's markers found in the text wins; the end marker is searched from
// the start marker on.
GLSLSection FindGLSLSection(const char* text, size_t length, bool fragment);

// Whether a section needs a fogged variant: the text from the section's start to the end
// contains "DOFOG" or the kind's fog uniform macro; a vertex section at the very start of
// the text always does.
bool GLSLNeedsFogVariant(const char* text, size_t length, const GLSLSection& section, bool fragment);

// The strings before the section: the preamble, the varying lines and (fragment shaders)
// the texture-mode lines, for the fog-less (fogged false) or fogged variant.
std::string GLSLPreamble(bool fragment, bool fogged);
std::string GLSLVaryings(bool fragment, bool fogged, bool es100);
std::string GLSLTextureModeLines(bool separateAlpha);
