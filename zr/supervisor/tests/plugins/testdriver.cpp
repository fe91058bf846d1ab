// A test plug-in with one driver record described by the build:
// TD_NAME, TD_TYPE (5 renderer, 1 sound), TD_MAJOR, TD_MINOR, TD_PRIORITY, TD_USABLE
// (0 unusable, 1 usable, 2 a usable renderer that refuses every display mode).
// It reports "instantiate <name> <ref>" (ref: 1 when the event-handler reference was null),
// "destroy <name>" and "sysfuncs <name> <ok>" (ok: 1 when all three service pointers were
// given) through the host's log service. Its renderer makes shader programs that name the
// driver, and like a real driver it calls its load callbacks whenever a display mode was set
// (its resources are new then).
#include <memory>
#include <string>
#include <vector>

#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/core/driverinfo.h"
#include "zr/supervisor/tests/plugins/recordingrenderer.h"
#include "zr/supervisor/core/zrsounddriver.h"

namespace {

ZRSysFuncs* s_sys = nullptr;

void Report(const char* what)
{
    if (s_sys && s_sys->log)
        s_sys->log->Printf("%s %s\n", what, TD_NAME);
}

class TestSoundDriver : public ZRSoundDriver {
public:
    operator int() const override { return TD_USABLE; }
    int InitSound(zr_snd_fmt, int, SoundCallback*) override { return 0; }
    void CloseSound() override {}
    void BeginPainting() override {}
    void* GetBuffer() override { return nullptr; }
    int GetChannelSize() override { return 2; }
    int GetBufferSize() override { return 0; }
    int GetNumChannels() override { return 2; }
    int GetCurrentPosition() override { return 0; }
    void EndPainting() override {}
};

// A program of this driver: its name is the driver's name and the source it was made from
// ("<driver>:<source>", a linked pair "<driver>:<vertex>+<fragment>").
class NamedProgram : public ZRGLEffect {
public:
    explicit NamedProgram(std::string text) : name(std::move(text)) {}
    int SetData(ZRGLBindIter*, const void*, unsigned, ZRGL*, int) override { return 0; }
    int SetIData(ZRGLBindIter*, const void*, unsigned, ZRGL*, int) override { return 0; }
    int SetVector4(ZRGLBindIter*, const float*, ZRGL*, int) override { return 0; }
    int SetVector3(ZRGLBindIter*, const float*, ZRGL*, int) override { return 0; }
    int SetVector2(ZRGLBindIter*, const float*, ZRGL*, int) override { return 0; }
    int SetVector1(ZRGLBindIter*, const float*, ZRGL*, int) override { return 0; }
    int SetMatrix(ZRGLBindIter*, const float*, ZRGL*, int) override { return 0; }
    int SetTexture(ZRGLBindIter*, const ZRGLTexture*, int, ZRGL*) override { return 0; }
    int SetConstantBuffer(ZRGLBindIter*, ZRGLCB*, ZRGL*) override { return 0; }
    int GetBindByName(const char*, ZRGLBindIter*) override { return 0; }
    void FreeBindIter(ZRGLBindIter*) override {}
    int IsBindValid(ZRGLBindIter*, ZRGL*) override { return 0; }
    const char* GetProgramName() override { return name.c_str(); }
    void DumpShaderCode(const char*) override {}
    std::string name;
    std::string source;
};

class TestRenderer : public RecordingRenderer {
public:
    TestRenderer() : RecordingRenderer(nullptr, nullptr, TD_NAME) {}
    int SetMode(int mode, const char* title) override
    {
        const int ok = RecordingRenderer::SetMode(mode, title);
        if (ok && m_loadtexturesfunc)
            m_loadtexturesfunc(m_loadtexturesuser);
        if (ok && m_loadunmanagedfunc)
            m_loadunmanagedfunc(m_loadunmanageduser);
        return ok;
    }
    ZRGLEffect* CreateVertexProgram(const char* source, unsigned length, unsigned) override
    {
        return Make(std::string(source, length));
    }
    ZRGLEffect* CreatePixelProgram(const char* source, unsigned length) override
    {
        return Make(std::string(source, length));
    }
    ZRGLEffect* CreateFullProgram(ZRGLEffect* vertex, ZRGLEffect* pixel) override
    {
        // Only this driver's own programs link.
        auto* v = Own(vertex);
        auto* p = Own(pixel);
        return v && p ? Make(v->source + "+" + p->source) : nullptr;
    }

private:
    ZRGLEffect* Make(std::string source)
    {
        auto program = std::make_unique<NamedProgram>(std::string(TD_NAME) + ":" + source);
        program->source = std::move(source);
        m_programs.push_back(std::move(program));
        return m_programs.back().get();
    }
    NamedProgram* Own(ZRGLEffect* program)
    {
        for (auto& p : m_programs)
            if (p.get() == program)
                return p.get();
        return nullptr;
    }
    std::vector<std::unique_ptr<NamedProgram>> m_programs;
};

void* Instantiate(void* eventref)
{
    if (s_sys && s_sys->log)
        s_sys->log->Printf("instantiate %s %d\n", TD_NAME, eventref == nullptr ? 1 : 0);
    if (TD_TYPE == ZRDRIVER_SOUND)
        return static_cast<ZRSoundDriver*>(new TestSoundDriver);
    auto* renderer = new TestRenderer;
    renderer->SetModes({{640, 480, 32, 2, 0}, {800, 600, 32, 2, 0}, {1024, 768, 32, 2, 0}});
    renderer->m_usable = TD_USABLE != 0;
    if (TD_USABLE == 2)
        renderer->m_refused = {0, 1, 2};
    return static_cast<ZRGL*>(renderer);
}

void Destroy(void* driver)
{
    Report("destroy");
    if (TD_TYPE == ZRDRIVER_SOUND)
        delete static_cast<ZRSoundDriver*>(driver);
    else
        delete static_cast<ZRGL*>(driver);
}

void SysFuncs(ZRSysFuncs* funcs)
{
    s_sys = funcs;
    if (s_sys && s_sys->log)
        s_sys->log->Printf("sysfuncs %s %d\n", TD_NAME, (funcs->ini && funcs->log && funcs->tavlib) ? 1 : 0);
}

DriverInfo s_info = {TD_NAME, TD_MAJOR, TD_MINOR, TD_TYPE, TD_PRIORITY, Instantiate, Destroy, SysFuncs};
DriverInfo* s_list[] = {&s_info, nullptr};

}  // namespace

ZR_EXPORT_GETDRIVERS { return s_list; }
