// A renderer for the scene tests: it records its slots, hands out light indices, answers a
// chosen dynamic-light count and keeps a light 0 when the test gives one.
#pragma once

#include <vector>

#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/plugins/recordingrenderer.h"

class SceneRenderer : public RecordingRenderer {
public:
    SceneRenderer() : RecordingRenderer(Note, this, "Scene ZRGL driver") {}
    // The base destructor reports its slot after these members are gone: not to us.
    ~SceneRenderer() override { m_record = nullptr; }
    static void Note(int slot, void* user) { static_cast<SceneRenderer*>(user)->slots.push_back(slot); }

    int AddLight(ZRLight* light) override
    {
        Record(kAddLight);
        if (int(lights.size()) >= maxLights)
            return -1;
        lights.push_back(light);
        return int(lights.size()) - 1;
    }
    void RemoveLight(int index) override
    {
        Record(kRemoveLight);
        removed.push_back(index);
    }
    ZRLight* GetLight(int index) override
    {
        Record(kGetLight);
        return index == 0 ? light0 : nullptr;
    }
    void UpdateLight(int index, ZRLight*) override
    {
        Record(kUpdateLight);
        updated.push_back(index);
    }
    int IsEnabled(ZRGL_ENABLE id) override
    {
        Record(kIsEnabled);
        return int(id) == 19 ? dynamicLights : 0;
    }
    int GameMsgPump(int) override
    {
        Record(kGameMsgPump);
        return pumpResult;
    }
    int RenderMsgPump(int) override
    {
        Record(kRenderMsgPump);
        return pumpResult;
    }
    // How many times a slot was called since the last Clear.
    int Count(int slot) const
    {
        int n = 0;
        for (int s : slots)
            n += s == slot;
        return n;
    }

    std::vector<int> slots;
    std::vector<ZRLight*> lights;
    std::vector<int> removed;
    std::vector<int> updated;
    ZRLight* light0 = nullptr;
    int maxLights = 8;
    int dynamicLights = 8;
    int pumpResult = 1;
};

inline void* InstantiateSceneRenderer(void*) { return static_cast<ZRGL*>(new SceneRenderer); }
inline void DestroySceneRenderer(void* driver) { delete static_cast<ZRGL*>(driver); }
inline DriverInfo g_sceneDriverInfo = {"Scene ZRGL driver", kZRRendererMajorVersion, 0, ZRDRIVER_RENDERER, 1,
                                       InstantiateSceneRenderer, DestroySceneRenderer, nullptr};

// Makes the scene renderer the supervisor's driver (the supervisor had none).
inline SceneRenderer* InstallSceneRenderer(ZRSupervisor& sup)
{
    static DriverInfo* records[] = {&g_sceneDriverInfo, nullptr};
    sup.RegisterDrivers(records, nullptr);
    if (!sup.SetVideoDriver(&g_sceneDriverInfo))
        return nullptr;
    return static_cast<SceneRenderer*>(sup.GetDirectVideoDriver());
}
