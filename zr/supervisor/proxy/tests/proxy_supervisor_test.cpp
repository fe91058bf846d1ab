// The supervisor with render proxies: creating and attaching them, recording on a game
// thread while the render thread replays, a run-time renderer switch through the proxy, and
// shutdown with proxies.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/restestutil.h"
#include "zr/supervisor/tests/testutil.h"
#include "zr/supervisor/effects/zreffect.h"
#include "zr/supervisor/proxy/zrgl_proxy.h"
#include "zr/supervisor/tests/proxyreplay.h"

namespace {

DriverInfo* FindDriver(const ZRSupervisor& sup, const char* name)
{
    for (DriverInfo* d : sup.GetDriverList())
        if (std::strcmp(d->name, name) == 0)
            return d;
    return nullptr;
}

void OnKey(int key, int pressed, unsigned, void* user)
{
    static_cast<std::vector<int>*>(user)->push_back(pressed ? key : -key);
}

}  // namespace

TEST(ZRSupervisorProxy, CreateSwitchAndShutDownWithProxies)
{
    TempWorkDir dir;
    dir.AddPlugin("drv_alpha");
    dir.AddPlugin("drv_beta");
    auto sup = std::make_unique<ZRSupervisor>("Alpha ZRGL driver", nullptr);
    ASSERT_EQ(sup->OpenWindow("proxy test"), 1);
    ZRGL* alpha = sup->GetDirectVideoDriver();
    ASSERT_NE(alpha, nullptr);
    ASSERT_EQ(alpha->GetMode(), 0);
    EXPECT_EQ(sup->GetProxy(0), nullptr);

    sup->CreateRenderProxies();
    ZRGL_Proxy* first = sup->GetProxy(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(sup->GetVideoDriver(), first);
    for (int i = 0; i < 4; i++) {
        ASSERT_NE(sup->GetProxy(i), nullptr);
        EXPECT_EQ(sup->GetProxy(i)->GetDriver(), alpha);
        EXPECT_EQ(sup->GetProxy(i)->m_width, alpha->m_width);
        // The view settings are the driver's from the start (not the proxy's reset values).
        EXPECT_EQ(sup->GetProxy(i)->GetFOV(), alpha->GetFOV());
        EXPECT_EQ(sup->GetProxy(i)->GetNearZClip(), alpha->GetNearZClip());
        EXPECT_EQ(sup->GetProxy(i)->GetFarZClip(), alpha->GetFarZClip());
    }
    // The first proxy was attached last: it has the driver's input callbacks.
    EXPECT_EQ(alpha->m_keyuser, first);
    // The load callbacks stay the supervisor's.
    EXPECT_EQ(alpha->m_loadtexturesuser, sup.get());

    // The render loop on this thread's partner; the game thread records and switches.
    std::atomic<bool> stop{false};
    std::thread render([&] { ReplayUntil(first, stop); });
    int switched = -1;
    ZRGL* beta = nullptr;
    std::vector<int> keys;
    std::thread game([&] {
        sup->AttachEffectsToProxy();
        sup->KeyCallback(&OnKey, &keys);
        ZRGL* gl = sup->GetVideoDriver();
        gl->BeginScene();
        gl->CLS(3);
        gl->EndScene();
        gl->Flip();
        switched = sup->SetVideoDriver(FindDriver(*sup, "Beta ZRGL driver"));
        beta = sup->GetDirectVideoDriver();
        gl = sup->GetVideoDriver();
        gl->BeginScene();
        gl->EndScene();
        gl->Flip();
        gl->CloseDisp();  // everything replayed on the new driver
    });
    game.join();
    stop = true;
    render.join();

    EXPECT_EQ(switched, 1);
    EXPECT_STREQ(sup->GetVideoDriverName(), "Beta ZRGL driver");
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(sup->GetVideoDriver(), first);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(sup->GetProxy(i)->GetDriver(), beta);
    EXPECT_EQ(beta->m_keyuser, first);
    EXPECT_EQ(beta->m_loadtexturesuser, sup.get());
    // The display mode was set on the new driver (mode 0 asks for 800x600) and copied into
    // the proxies' state.
    EXPECT_EQ(beta->m_width, 800);
    EXPECT_EQ(first->m_width, 800);
    EXPECT_EQ(sup->GetProxy(3)->m_height, 600);
    // The restored state reached the proxy: the key callback is the host's.
    EXPECT_EQ(first->m_keyuser, &keys);

    // Key events that the new driver reports on the render thread reach the game's pump.
    std::thread([&] { beta->m_keyfunc(65, 1, 0, beta->m_keyuser); }).join();
    EXPECT_EQ(first->GameMsgPump(0), 1);
    EXPECT_EQ(keys, std::vector<int>{65});

    // Shutdown destroys the driver and deletes the proxies.
    sup.reset();
    EXPECT_EQ(g_supervisor, nullptr);
}

TEST(ZRSupervisorProxy, ReloadRequestsFromTheRenderThreadRunOnTheGamePump)
{
    TempWorkDir dir;
    dir.AddPlugin("drv_alpha");
    ZRSupervisor sup("Alpha ZRGL driver", nullptr);
    ASSERT_EQ(sup.OpenWindow("reload"), 1);
    sup.CreateRenderProxies();
    ZRGL* driver = sup.GetDirectVideoDriver();
    int unmanaged = 0;
    sup.LoadUnmanagedResourcesCallback([](void* u) { ++*static_cast<int*>(u); }, &unmanaged);
    // The driver calls its load callbacks on the render thread: only a request is set.
    std::thread([&] { driver->m_loadunmanagedfunc(driver->m_loadunmanageduser); }).join();
    EXPECT_EQ(unmanaged, 0);
    EXPECT_EQ(sup.GetProxy(0)->GameMsgPump(0), 1);
    EXPECT_EQ(unmanaged, 1);
    EXPECT_EQ(sup.GetProxy(0)->GameMsgPump(0), 1);
    EXPECT_EQ(unmanaged, 1);
}

namespace {

// Two test drivers whose programs name them, and one shader with both kinds of effect.
class DriverSwitch : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir.AddPlugin("drv_alpha");
        m_dir.AddPlugin("drv_beta");
        std::filesystem::create_directory(m_dir.Path() / "shaders");
        m_dir.WriteFile("shaders/a.cg", "a-src");
        m_list.rows = {{"shaders/a.cg", "GenericVPClassFactory", "GenericFPClassFactory"}};
        SetEffectInfoLists(&m_list);
        m_sup = std::make_unique<ZRSupervisor>("Alpha ZRGL driver", nullptr);
        ASSERT_EQ(m_sup->OpenWindow("switch"), 1);
        ASSERT_EQ(m_sup->CompileShaders(), 1);
        ASSERT_EQ(m_sup->GetEffectCount(), 3u);
    }
    void TearDown() override
    {
        m_sup.reset();
        SetEffectInfoLists(nullptr);
    }
    // The name of the driver program behind each effect (through a proxy wrapper if there
    // is one): vertex, fragment, full.
    std::vector<std::string> Programs(bool wrapped)
    {
        std::vector<std::string> names;
        for (ZREffect* e : {m_sup->FindEffect("shaders/a.cg", ZREFFECT_VERTEX),
                            m_sup->FindEffect("shaders/a.cg", ZREFFECT_FRAGMENT),
                            m_sup->FindEffect("shaders/a.cgshaders/a.cg", ZREFFECT_FULL)}) {
            if (!e || !e->program) {
                names.push_back("(none)");
                continue;
            }
            auto* wrapper = dynamic_cast<ZRGLEffect_Proxy*>(e->program);
            EXPECT_EQ(wrapper != nullptr, wrapped);
            ZRGLEffect* program = wrapper ? wrapper->program : e->program;
            names.push_back(program ? program->GetProgramName() : "(none)");
        }
        return names;
    }

    TempWorkDir m_dir;
    ShaderListFixture m_list;
    std::unique_ptr<ZRSupervisor> m_sup;
};

const std::vector<std::string> kAlphaPrograms = {"Alpha ZRGL driver:a-src", "Alpha ZRGL driver:a-src",
                                                 "Alpha ZRGL driver:a-src+a-src"};
const std::vector<std::string> kBetaPrograms = {"Beta ZRGL driver:a-src", "Beta ZRGL driver:a-src",
                                                "Beta ZRGL driver:a-src+a-src"};

}  // namespace

TEST_F(DriverSwitch, ADirectSwitchLeavesEveryEffectWithTheNewDriversPrograms)
{
    EXPECT_EQ(Programs(false), kAlphaPrograms);
    ASSERT_EQ(m_sup->SetVideoDriver(FindDriver(*m_sup, "Beta ZRGL driver")), 1);
    EXPECT_EQ(Programs(false), kBetaPrograms);
    EXPECT_EQ(m_sup->GetEffectCount(), 3u);
}

TEST_F(DriverSwitch, AProxiedSwitchLeavesEveryEffectWithTheNewDriversProgramsWrapped)
{
    m_sup->CreateRenderProxies();
    ZRGL_Proxy* first = m_sup->GetProxy(0);
    std::atomic<bool> stop{false};
    std::thread render([&] { ReplayUntil(first, stop); });
    std::vector<std::string> attached, switched;
    int ok = -1;
    std::thread game([&] {
        m_sup->AttachEffectsToProxy();
        attached = Programs(true);
        ok = m_sup->SetVideoDriver(FindDriver(*m_sup, "Beta ZRGL driver"));
        // The new driver's programs were made on the render thread; the game thread wraps
        // them when it takes the texture-reload request.
        first->GameMsgPump(0);
        switched = Programs(true);
        first->CloseDisp();
    });
    game.join();
    stop = true;
    render.join();
    EXPECT_EQ(attached, kAlphaPrograms);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(switched, kBetaPrograms);
}
