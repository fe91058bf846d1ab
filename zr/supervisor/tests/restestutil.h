// Fixtures of the resource tests: a renderer (the recording test renderer) that makes fake
// textures and shader programs and keeps what it was given, installed into a supervisor as a
// registered driver record; and a progress ticker with a budget of ticks.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zr/display/gimage.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/effects/effectinfo.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/plugins/recordingrenderer.h"

// A shader program of the test renderer: keeps the source (or the two parts it links).
class FakeProgram : public ZRGLEffect {
public:
    explicit FakeProgram(std::string text) : source(std::move(text)) {}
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
    // The pointer is into `source`, so it stays valid only while the program lives and its text is
    // unchanged.
    const char* GetProgramName() override { return source.c_str(); }
    void DumpShaderCode(const char*) override {}
    std::string source;
};

// What NewTexture was given.
struct MadeTexture {
    int width, height, format, flags;
    // Holds the first four bytes of the image's pixels, or nothing when the image came without a
    // pixel pointer.
    std::vector<unsigned char> firstbytes;
};

// The overridden calls log their slot first and act afterwards, so a refused request still shows
// up in `slots`. The switches `refuseTextures`, `refusePrograms`, `shaderExt` and `triple` can be
// changed by a test at any time and take effect on the next call.
class ResourceRenderer : public RecordingRenderer {
public:
    ResourceRenderer() : RecordingRenderer(&ResourceRenderer::OnCall, this, "Resource ZRGL driver")
    {
        SetModes({{1280, 800, 32, 2, 0}});
        // The size is filled in directly, so the renderer has one before any display mode is set.
        m_width = 1280;
        m_height = 800;
        s_last = this;
    }
    ~ResourceRenderer() override
    {
        // Members of this class are destroyed before the base destructor runs; a slot reported
        // from there would be pushed into a dead `slots` vector.
        m_record = nullptr;
        // A renderer created later may already have taken `s_last`, and that one must stay
        // registered.
        if (s_last == this)
            s_last = nullptr;
    }
    static void OnCall(int slot, void* user) { static_cast<ResourceRenderer*>(user)->slots.push_back(slot); }
    int Count(int slot) const
    {
        int n = 0;
        // The comparison adds 0 or 1: with slots 3, 5, 3, Count(3) gives 2.
        for (int s : slots)
            n += s == slot;
        return n;
    }

    ZRGLTexture* NewTexture(GImage* image, int flags) override
    {
        Record(kNewTexture);
        if (refuseTextures)
            return nullptr;
        MadeTexture made{image->width, image->height, image->format, flags, {}};
        // A non-null pixel pointer must have at least four readable bytes behind it, whatever the
        // image size.
        if (image->ptr)
            made.firstbytes.assign(static_cast<unsigned char*>(image->ptr),
                                   static_cast<unsigned char*>(image->ptr) + 4);
        // Pushing first makes the size at least 1, so the first texture gets the address of
        // `handles[1]`. Clearing `textures` restarts the numbering, and earlier addresses are then
        // handed out again. The array has room for indices up to 4095.
        textures.push_back(made);
        // Any distinct non-null address serves as the opaque handle.
        return reinterpret_cast<ZRGLTexture*>(&handles[textures.size()]);
    }
    void DeleteTexture(ZRGLTexture* texture) override
    {
        Record(kDeleteTexture);
        // The entry in `textures` stays, so the indices used by Handle do not shift after a
        // deletion.
        deleted.push_back(texture);
    }
    const char* GetShaderFileExt() override
    {
        Record(kGetShaderFileExt);
        return shaderExt;
    }
    int IsEnabled(ZRGL_ENABLE id) override
    {
        Record(kIsEnabled);
        switch (id) {
        case ZRGL_NUMLIGHTS: return 8;
        case ZRGL_SHADOWMAPS: return 0;
        case ZRGL_SSAO: return 1;
        case ZRGL_TRIPLESCREEN: return triple;
        default: return 0;
        }
    }
    ZRGLEffect* CreateVertexProgram(const char* source, unsigned length, unsigned) override
    {
        Record(kCreateVertexProgram);
        // Exactly `length` bytes are copied, so the source needs no terminating zero.
        return Keep(std::string(source, length));
    }
    ZRGLEffect* CreatePixelProgram(const char* source, unsigned length) override
    {
        Record(kCreatePixelProgram);
        return Keep(std::string(source, length));
    }
    ZRGLEffect* CreateFullProgram(ZRGLEffect* vertex, ZRGLEffect* pixel) override
    {
        Record(kCreateFullProgram);
        if (!vertex || !pixel)
            return nullptr;
        // Parts "a" and "b" link to a program with source "a+b". The casts are unchecked: both
        // parts must be FakeProgram objects.
        return Keep(static_cast<FakeProgram*>(vertex)->source + "+" + static_cast<FakeProgram*>(pixel)->source);
    }
    ZRGLEffect* Keep(std::string text)
    {
        if (refusePrograms)
            return nullptr;
        // The renderer owns its programs until it is destroyed. Each sits in its own allocation,
        // so returned pointers survive growth of the vector.
        programs.push_back(std::make_unique<FakeProgram>(std::move(text)));
        return programs.back().get();
    }
    // Counts from 0 in order of creation: Handle(0) is the address the first NewTexture returned,
    // hence the + 1.
    ZRGLTexture* Handle(size_t i) { return reinterpret_cast<ZRGLTexture*>(&handles[i + 1]); }

    std::vector<int> slots;
    std::vector<MadeTexture> textures;
    std::vector<ZRGLTexture*> deleted;
    std::vector<std::unique_ptr<FakeProgram>> programs;
    const char* shaderExt = ".test";
    bool refuseTextures = false;
    bool refusePrograms = false;
    int triple = 0;
    char handles[4096] = {};
    static ResourceRenderer* s_last;
};

inline ResourceRenderer* ResourceRenderer::s_last = nullptr;

// The cast to ZRGL* before the conversion to void* matters, because the destroy function casts the
// void* back to exactly that type.
inline void* InstantiateResourceRenderer(void*) { return static_cast<ZRGL*>(new ResourceRenderer); }
inline void DestroyResourceRenderer(void* driver) { delete static_cast<ZRGL*>(driver); }

inline DriverInfo g_resourceDriverInfo = {"Resource ZRGL driver", kZRRendererMajorVersion, 0, ZRDRIVER_RENDERER, 1,
                                          InstantiateResourceRenderer, DestroyResourceRenderer, nullptr};

// Makes the resource renderer the supervisor's driver (the supervisor had none).
inline ResourceRenderer* InstallResourceRenderer(ZRSupervisor& sup)
{
    // Static, so the null-terminated list outlives this call.
    static DriverInfo* records[] = {&g_resourceDriverInfo, nullptr};
    sup.RegisterDrivers(records, nullptr);
    if (!sup.SetVideoDriver(&g_resourceDriverInfo))
        return nullptr;
    // The downcast holds because the record selected above instantiates a ResourceRenderer.
    return static_cast<ResourceRenderer*>(sup.GetDirectVideoDriver());
}

// Answers 1 for a number of ticks, then 0; counts the ticks and keeps their lines.
class BudgetTicker : public ProgressTickerBase {
public:
    explicit BudgetTicker(int budget) : m_budget(budget) {}
    int Tick(const char* file, int line) override
    {
        // Ticks past the budget are kept too, each as "file:line".
        ticks.push_back(std::string(file) + ":" + std::to_string(line));
        // The old value is tested before the decrement: a budget of 2 answers 1, 1, 0, and a
        // budget of 0 refuses the first tick.
        return m_budget-- > 0 ? 1 : 0;
    }
    void SetTotal(int) override {}
    std::vector<std::string> ticks;

private:
    int m_budget;
};

// Installs a ticker for the lifetime of the object.
class TickerScope {
public:
    // The previous ticker is read before the new one is set. Scopes must end in reverse order of
    // creation to restore properly, and the ticker is not owned here, so it has to outlive the
    // scope.
    explicit TickerScope(ProgressTickerBase* ticker) : m_old(GetProgressTicker()) { SetProgressTicker(ticker); }
    ~TickerScope() { SetProgressTicker(m_old); }

private:
    ProgressTickerBase* m_old;
};

// An effect database whose "ShaderList" holds the given rows (shader name, vertex factory,
// fragment factory).
class ShaderListFixture : public ZREffectInfoLists {
public:
    // Only the pointers are stored; the strings must outlive the fixture, as literals do.
    std::vector<std::vector<const char*>> rows;
    // An unknown list answers -1, which keeps it distinct from a "ShaderList" with no rows, which
    // answers 0.
    int GetRowCount(const char* list) override { return std::string(list) == "ShaderList" ? int(rows.size()) : -1; }
    const char* GetRowString(const char* list, int row, int i) override
    {
        // The row is checked before it is indexed for its length, and rows may differ in length:
        // column 3 of a three-column row gives null. Negative indices are not checked, so callers
        // must pass 0 or more.
        if (std::string(list) != "ShaderList" || row >= int(rows.size()) || i >= int(rows[row].size()))
            return nullptr;
        return rows[row][i];
    }
};
