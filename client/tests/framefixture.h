// A supervisor without plug-ins whose renderer records the operations the frame drawing
// calls, with the arguments that matter (clears, switches), in a temporary working folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/plugins/recordingrenderer.h"

// One recorded operation: its slot and up to two integer arguments.
struct FrameOp {
    int slot;
    int a = 0;
    int b = 0;
    bool operator==(const FrameOp& o) const { return slot == o.slot && a == o.a && b == o.b; }
};

class FrameRenderer : public RecordingRenderer {
public:
    FrameRenderer() : RecordingRenderer(&FrameRenderer::Note, this, "Frame test ZRGL driver") {}
    // The base's destructor reports its slot after this part is gone: nothing is noted then.
    ~FrameRenderer() override { m_record = nullptr; }
    static void Note(int slot, void* user)
    {
        auto* self = static_cast<FrameRenderer*>(user);
        // The operations with arguments are noted by their overrides.
        if (slot != kCLS && slot != kEnable && slot != kIsEnabled)
            self->ops.push_back({slot});
    }
    int BeginScene() override
    {
        Record(kBeginScene);
        return beginAnswer;
    }
    int CLS(int buffers) override
    {
        ops.push_back({kCLS, buffers});
        return 1;
    }
    void Enable(ZRGL_ENABLE id, int value) override
    {
        ops.push_back({kEnable, int(id), value});
        switches[id] = value;
    }
    int IsEnabled(ZRGL_ENABLE id) override
    {
        ops.push_back({kIsEnabled, int(id)});
        return switches[id];
    }
    // The slots of the recorded operations, only those of the given slots.
    std::vector<int> Slots(const std::vector<int>& keep) const
    {
        std::vector<int> out;
        for (const FrameOp& op : ops)
            for (int k : keep)
                if (op.slot == k) {
                    out.push_back(op.slot);
                    break;
                }
        return out;
    }
    // The recorded operations of one slot.
    std::vector<FrameOp> Of(int slot) const
    {
        std::vector<FrameOp> out;
        for (const FrameOp& op : ops)
            if (op.slot == slot)
                out.push_back(op);
        return out;
    }
    int Count(int slot) const { return int(Of(slot).size()); }

    std::vector<FrameOp> ops;
    int beginAnswer = 1;
    int switches[32] = {};
};

namespace framefixture {
inline FrameRenderer* s_next = nullptr;
inline void* Make(void*) { return static_cast<ZRGL*>(s_next); }
inline void Destroy(void* p) { delete static_cast<ZRGL*>(p); }
inline DriverInfo s_info = {"Frame test ZRGL driver", 138, 0, ZRDRIVER_RENDERER, 1, Make, Destroy, nullptr};
inline DriverInfo* s_list[] = {&s_info, nullptr};
}  // namespace framefixture

// The working folder, the supervisor and its renderer (window size 1280 by 720).
struct FrameFixture : testing::Test {
    FrameFixture()
    {
        char tmpl[] = "/tmp/frmtestXXXXXX";
        m_dir = mkdtemp(tmpl);
        m_oldcwd = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
        sup = new ZRSupervisor(nullptr, nullptr);
        framefixture::s_next = gl = new FrameRenderer;
        sup->RegisterDrivers(framefixture::s_list, nullptr);
        sup->SetVideoDriver(&framefixture::s_info);
        gl->m_width = 1280;
        gl->m_height = 720;
        gl->ops.clear();
    }
    ~FrameFixture() override
    {
        delete sup;
        std::filesystem::current_path(m_oldcwd);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        g_vrMode = 0;
        g_fakeVRMode = 0;
    }
    ZRSupervisor* sup = nullptr;
    FrameRenderer* gl = nullptr;

private:
    std::filesystem::path m_dir, m_oldcwd;
};
