// The plug-in through the program's own loader: the supervisor scans a drivers folder that
// holds glcore4.so, registers and selects it, and the driver opens its window with the
// program's settings and log services.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

// Needed ahead of the GL headers so that glext.h declares functions such as glIsProgram, which the
// reload test calls directly.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "zr/supervisor/effects/effectinfo.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/effects/zreffect.h"

// A file that can't be opened gives an empty string, so the searches on the result fail as
// ordinary expectations.
static std::string Slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(GL4Loader, SupervisorLoadsSelectsAndDrivesThePlugin)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "no X display (the CTest command runs this under xvfb-run)";
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/glcore4loaderXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ASSERT_EQ(mkdir("drivers", 0755), 0);
    // The link is the only entry in the new drivers folder, which is why exactly one library is
    // expected below.
    ASSERT_EQ(symlink(GLCORE4_MODULE, "drivers/glcore4.so"), 0);
    {
        // The inner block closes the file before the supervisor reads it. The vsync value of 42 is
        // out of range on purpose; the option check further down expects 19.
        std::ofstream cfg("config.ini");
        cfg << "[gl4]\nwindowmode=1\nxsize=800\nysize=600\nvsync=42\n";
    }
    {
        // The supervisor gets its own block because the log and settings checks after it rely on
        // its destructor having run.
        ZRSupervisor sup(nullptr, nullptr);
        ASSERT_EQ(sup.GetLibraries().size(), 1u);
        ASSERT_STREQ(sup.GetVideoDriverName(), "OpenGL 4 ZRGL driver");
        ZRGL* gl = sup.GetDirectVideoDriver();
        ASSERT_NE(gl, nullptr);
        ASSERT_TRUE(int(*gl));
        const ZRGLDispInfo* di = gl->GetDispInfo();
        ASSERT_GE(di->nummodes, 1);
        // The size from config.ini shows up as the last mode of the list, so the last index is the
        // one passed to SetMode. The count check before it keeps that index from being -1.
        ASSERT_STREQ(di->modenames[di->nummodes - 1], "800x600 32bpp (Custom)");
        ASSERT_EQ(gl->SetMode(di->nummodes - 1, "glcore4 loader"), 1);
        // Red differs from green and blue here, so the bytes 255, 255, 0 read back below also
        // prove the BGR order.
        gl->SetClearColor(0.0f, 1.0f, 1.0f, 1.0f);
        gl->CLS(ZRGL_CLEAR_COLOR);
        unsigned pitch = 0;
        const unsigned char* px = static_cast<const unsigned char*>(gl->GetBuffer(pitch));
        ASSERT_NE(px, nullptr);
        // 800 pixels of 4 bytes each, with no padding between rows.
        EXPECT_EQ(pitch, 3200u);
        EXPECT_EQ(px[0], 255);  // B
        EXPECT_EQ(px[1], 255);  // G
        EXPECT_EQ(px[2], 0);    // R
        EXPECT_EQ(gl->Flip(), 1);
        EXPECT_EQ(gl->RenderMsgPump(0), 1);
        // The clamped setting, as the option list shows it.
        DLLoptions* o = gl->GetOptions();
        // VSync is looked up as the fourth option from the end, so the count is asserted before
        // indexing.
        ASSERT_GE(o->numoptions, 10);
        EXPECT_STREQ(o->options[o->numoptions - 4].name, "VSync");
        EXPECT_EQ(o->options[o->numoptions - 4].selected, 19);
    }
    const std::string info = Slurp("glcore4info.log");
    // Searching backwards from position 0 can match only at the start, so this tests that the log
    // begins with the line.
    EXPECT_EQ(info.rfind("Attempting to start OpenGL 4 driver.\n", 0), 0u);
    EXPECT_NE(info.find("GLFW initialized.\n"), std::string::npos);
    EXPECT_NE(info.find("framebuffer res is 800x600\n"), std::string::npos);
    EXPECT_NE(info.find("total memused = "), std::string::npos);
    // The destructor wrote the window mode back through the program's settings service.
    EXPECT_NE(Slurp("config.ini").find("windowmode=1"), std::string::npos);
    // The old directory is restored before the temporary one is deleted, since the process would
    // otherwise stand in a removed folder.
    ASSERT_EQ(chdir(old), 0);
    const std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
}

namespace {

class OneShader : public ZREffectInfoLists {
public:
    int GetRowCount(const char* list) override { return std::string(list) == "ShaderList" ? 1 : -1; }
    const char* GetRowString(const char* list, int row, int i) override
    {
        static const char* cols[] = {"shaders/t.cg", "GenericVPClassFactory", "GenericFPClassFactory"};
        // The && chain binds tighter than the conditional, so a column is returned only if list,
        // row and column all match; anything else gives null.
        return std::string(list) == "ShaderList" && row == 0 && i < 3 ? cols[i] : nullptr;
    }
};

// Both stages sit in one file, each between its own start and end markers. The uniforms mvp and
// tint both feed an output.
const char* kShaderFile = R"(//!!GLSLvs1.5
in vec3 input_position;
uniform mat4 mvp;
void main() { gl_Position = mvp * vec4(input_position, 1.0); }
//end !!GLSLvs1.5
//!!GLSLfs1.5
uniform vec4 tint;
out vec4 fragColor;
void main() { fragColor = tint; }
//end !!GLSLfs1.5
)";

// The GL program that drawing with an effect's full program uses.
GLint ProgramInUse(ZRGL* gl, ZREffect* full)
{
    // Invalidating first keeps the result from resting on a program bound earlier. The name then
    // comes from GL itself, so the window's context must be current on the calling thread; 0 means
    // that no program is in use.
    gl->InvalidateProgram(full->program);
    gl->UseFullProgram(full->program);
    GLint p = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &p);
    return p;
}

}  // namespace

TEST(GL4Loader, AnOptionsChangeThatReloadsTheContextLeavesLivePrograms)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "no X display (the CTest command runs this under xvfb-run)";
    char tmpl[] = "/tmp/glcore4loaderXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ASSERT_EQ(mkdir("drivers", 0755), 0);
    ASSERT_EQ(mkdir("shaders", 0755), 0);
    ASSERT_EQ(symlink(GLCORE4_MODULE, "drivers/glcore4.so"), 0);
    std::ofstream("config.ini") << "[gl4]\nwindowmode=1\nxsize=800\nysize=600\n";
    std::ofstream("shaders/t.cg.glcore4") << kShaderFile;
    OneShader list;
    // The supervisor reads its shader rows through this global pointer, so it is set before the
    // supervisor is built. The list is declared outside the inner block and so outlives it.
    SetEffectInfoLists(&list);
    {
        ZRSupervisor sup(nullptr, nullptr);
        ZRGL* gl = sup.GetDirectVideoDriver();
        ASSERT_NE(gl, nullptr);
        ASSERT_EQ(sup.OpenWindow("reload"), 1);
        ASSERT_EQ(sup.CompileShaders(), 1);
        ZREffect* vs = sup.FindEffect("shaders/t.cg", ZREFFECT_VERTEX);
        ZREffect* fs = sup.FindEffect("shaders/t.cg", ZREFFECT_FRAGMENT);
        ZREffect* full = sup.FindFullEffect(vs, fs);
        ASSERT_TRUE(vs && fs && full && full->program);
        const GLint before = ProgramInUse(gl, full);
        // A zero here would mean that nothing was bound, and the comparison after the reload would
        // prove nothing.
        ASSERT_NE(before, 0);

        // A texture-resolution change re-creates the context's resources: the driver's
        // programs are destroyed and the effects get new ones.
        DLLoptions* o = gl->GetOptions();
        // Moves to the next of five values and wraps round, 2 to 3 or 4 to 0, so the selection
        // differs from the current one and SetOptions has a real change to apply.
        o->options[5].selected = (o->options[5].selected + 1) % 5;
        gl->SetOptions(o);
        // The effect pointers found before the change are used again: the effects stay and only
        // their programs are replaced. ProgramInUse passes the program on, so it must not be null.
        ASSERT_NE(full->program, nullptr);
        ASSERT_NE(vs->program, nullptr);
        const GLint after = ProgramInUse(gl, full);
        EXPECT_NE(after, 0);
        EXPECT_TRUE(glIsProgram(GLuint(after)));
        // GL may hand out a freed name again, so the old name counts as left over only if it
        // differs from the new one. With 3 before and 3 after the check passes; with 3 before and
        // 7 after, 3 must no longer be a program.
        EXPECT_FALSE(glIsProgram(GLuint(before)) && before != after);
    }
    // Clears the global pointer after the supervisor is gone and before the local list goes out of
    // scope.
    SetEffectInfoLists(nullptr);
    ASSERT_EQ(chdir(old), 0);
    const std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
}
