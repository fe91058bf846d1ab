// Shared fixtures of the widget and loading-screen tests: a temporary working folder, the
// sample content made by the widgets' data script, and a supervisor whose renderer is an
// in-process recording renderer that makes textures and keeps every drawn primitive.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "zr/kernel/zrlog.h"
#include "zr/supervisor/core/driverinfo.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/plugins/recordingrenderer.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"

// A fresh working folder for the object's lifetime, in the temporary folder ($TMPDIR, else
// /tmp).
class WidgetTempDir {
public:
    WidgetTempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "widtestXXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("no temporary folder from " + tmpl);
        m_path = tmpl;
        m_old = std::filesystem::current_path();
        std::filesystem::current_path(m_path);
    }
    ~WidgetTempDir()
    {
        std::filesystem::current_path(m_old);
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& Path() const { return m_path; }
    void Write(const std::filesystem::path& rel, const std::string& text) const
    {
        std::filesystem::create_directories((m_path / rel).parent_path());
        std::ofstream(m_path / rel) << text;
    }
    // Runs the widgets' sample-data script with $src = this folder; false when the system
    // lacks what it needs (the Debian Python with PIL).
    bool MakeSampleContent() const
    {
        if (system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0)
            return false;
        return RunPart("50-widgets.sh");
    }
    // The framed widgets' skin images (images/station/...).
    bool MakeSkins() const
    {
        if (system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0)
            return false;
        return RunPart("55-widgetskins.sh");
    }
    bool RunPart(const char* part) const
    {
        const std::string cmd = "src='" + m_path.string() + "' bash -c 'set -euo pipefail; source " +
                                std::string(KR_SOURCE_DIR) + "/data/parts/" + part + "'";
        return system(cmd.c_str()) == 0;
    }

private:
    std::filesystem::path m_path;
    std::filesystem::path m_old;
};

// One primitive as the renderer saw it.
struct DrawnPrimitive {
    int type = 0;
    int flags = 0;
    int numitems = 0;
    int numindices = 0;
    std::vector<float> positions;  // x, y, z per vertex
    std::vector<float> texcoords;  // u, v per vertex
    std::vector<float> colors;     // r, g, b, a per vertex (empty without colours)
    float pointsize = 0;           // the point types' size
    std::string texture;           // the material's texture map name
    unsigned materialflags = 0;
};

// A recording renderer that makes a texture handle for every image and keeps the primitives.
class CaptureRenderer : public RecordingRenderer {
public:
    CaptureRenderer() : RecordingRenderer(&CaptureRenderer::Count, this, "Capture ZRGL driver")
    {
        SetModes({{800, 600, 32, 2, 0}});
        m_width = 800;
        m_height = 600;
    }
    // The base destructor's own report would reach a finished object.
    ~CaptureRenderer() override { m_record = nullptr; }
    static void Count(int slot, void* user)
    {
        auto* self = static_cast<CaptureRenderer*>(user);
        if (slot >= 0 && slot < kSlotCount)
            self->m_calls[size_t(slot)]++;
    }
    int Calls(int slot) const { return m_calls[size_t(slot)]; }

    ZRGLTexture* NewTexture(GImage*, int) override
    {
        Record(kNewTexture);
        return reinterpret_cast<ZRGLTexture*>(uintptr_t(++m_textures) * 16);
    }
    void DeleteTexture(ZRGLTexture*) override { Record(kDeleteTexture); }
    int BeginScene() override
    {
        Record(kBeginScene);
        return 1;
    }
    int SetMaterial(ZRMaterial* m) override
    {
        Record(kSetMaterial);
        m_material = m;
        return 0;
    }
    void RenderPrimitive(ZRPrimitive* p, unsigned) override
    {
        Record(kRenderPrimitive);
        DrawnPrimitive d;
        d.type = p->type;
        d.flags = p->flags;
        d.numitems = p->numitems;
        if (p->type == ZRPRIM_TRIANGLES)
            d.numindices = p->data.trianglearray.numindices;
        if (p->positions)
            d.positions.assign(p->positions, p->positions + 3 * p->numitems);
        // Only types 4 to 7 carry texture coordinates; the point types keep their size there.
        if (p->type >= ZRPRIM_TRIFAN && p->type <= ZRPRIM_INDEXEDSTRIP && p->texcoords)
            d.texcoords.assign(p->texcoords, p->texcoords + 2 * p->numitems);
        if (p->type == ZRPRIM_TEXTUREDPOINTS || p->type == ZRPRIM_TEXTUREDPOINTS2)
            d.pointsize = p->pointsize;
        if (p->colors)
            d.colors.assign(p->colors, p->colors + 4 * p->numitems);
        ZRMaterial* m = m_material ? m_material : p->material;
        if (m) {
            d.materialflags = m->flags;
            if (m->textures[0] && m->textures[0]->m_name)
                d.texture = m->textures[0]->m_name;
        }
        m_drawn.push_back(d);
    }
    void SetViewport(float x, float y, float w, float h) override
    {
        Record(kSetViewport);
        m_viewport[0] = x;
        m_viewport[1] = y;
        m_viewport[2] = w;
        m_viewport[3] = h;
    }
    void GetViewport(float* out) override
    {
        Record(kGetViewport);
        for (int i = 0; i < 4; i++)
            out[i] = m_viewport[i];
    }
    const char* QueryInfo(const char* key) override
    {
        Record(kQueryInfo);
        return (key && std::string(key) == "GL_RENDERER") ? m_rendererName.c_str() : "";
    }
    int GameMsgPump(int) override
    {
        Record(kGameMsgPump);
        if (m_onPump)
            m_onPump(m_onPumpUser);
        return 1;
    }
    int RenderMsgPump(int) override
    {
        Record(kRenderMsgPump);
        return m_windowOpen ? 1 : 0;
    }

    std::vector<DrawnPrimitive> m_drawn;
    float m_viewport[4] = {0, 0, 1, 1};
    ZRMaterial* m_material = nullptr;
    std::string m_rendererName = "Capture renderer";
    bool m_windowOpen = true;
    void (*m_onPump)(void*) = nullptr;
    void* m_onPumpUser = nullptr;
    int m_textures = 0;
    int m_calls[kSlotCount] = {};
};

// A supervisor (made in the current folder, which has no drivers) whose renderer is a
// R (a CaptureRenderer or one made from it) registered in-process.
template <class R>
class SupervisorWith {
public:
    SupervisorWith()
    {
        s_last = nullptr;
        m_sup = new ZRSupervisor(nullptr, nullptr);
        m_sup->RegisterDrivers(s_list, nullptr);
        m_sup->SetVideoDriver(&s_info);
        m_gl = s_last;
    }
    ~SupervisorWith() { delete m_sup; }
    ZRSupervisor* operator->() { return m_sup; }
    ZRSupervisor* Get() { return m_sup; }
    R* Renderer() { return m_gl; }

private:
    static void* Instantiate(void*)
    {
        s_last = new R;
        return static_cast<ZRGL*>(s_last);
    }
    static void Destroy(void* driver) { delete static_cast<ZRGL*>(driver); }
    static inline R* s_last = nullptr;
    static inline DriverInfo s_info = {"Capture ZRGL driver", ZRExpectedDriverVersion(ZRDRIVER_RENDERER), 0,
                                       ZRDRIVER_RENDERER, 1, &SupervisorWith::Instantiate,
                                       &SupervisorWith::Destroy, nullptr};
    static inline DriverInfo* s_list[2] = {&s_info, nullptr};
    ZRSupervisor* m_sup;
    R* m_gl;
};

using CaptureSupervisor = SupervisorWith<CaptureRenderer>;

// Keeps the log quiet while it lives.
class QuietLog : public GameLog {
public:
    QuietLog() : m_old(SetGameLog(this)) {}
    ~QuietLog() override { SetGameLog(m_old == this ? nullptr : m_old); }
    void Write(const char*) override {}

private:
    GameLog* m_old;
};
