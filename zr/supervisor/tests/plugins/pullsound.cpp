// A sound driver plug-in for the mixer tests: a pull driver without a device.
#include <thread>

#include "zr/supervisor/core/driverinfo.h"
#include "zr/supervisor/tests/plugins/pullsound.h"
#include "zr/supervisor/core/zrsounddriver.h"

namespace {

class PullSoundDriver : public ZRSoundDriver {
public:
    // Joining here matters because destroying a joinable std::thread terminates the program.
    ~PullSoundDriver() override { StopThread(); }
    operator int() const override { return 1; }
    int InitSound(zr_snd_fmt format, int rate, SoundCallback* callback) override
    {
        m_control.initFormat = format;
        m_control.initRate = rate;
        ++m_control.initCalls;
        m_control.callback = callback;
        return m_control.initResult;
    }
    void CloseSound() override
    {
        // The thread is joined first, so no background pull is still inside the callback when this
        // returns.
        StopThread();
        ++m_control.closeCalls;
        m_control.callback = nullptr;
    }
    // One pull of the control block's request.
    void BeginPainting() override
    {
        m_control.answerCount = 0;
        if (!m_control.callback)
            return;
        int done = 0;
        while (done < m_control.request) {
            // Each stereo frame takes two samples: after 100 frames the next pull writes at pcm +
            // 200. A null pcm is passed on as null.
            int16_t* out = m_control.pcm ? m_control.pcm + 2 * done : nullptr;
            const int got = m_control.callback->FillBuffer(out, zr_snd_fmt(m_control.format),
                                                           m_control.request - done, m_control.channels);
            // Answers after the 64th are dropped while the pull goes on. The zero or negative
            // answer that ends it is stored too when there is room.
            if (m_control.answerCount < 64)
                m_control.answers[m_control.answerCount++] = got;
            if (got <= 0)
                break;
            done += got;
        }
    }
    void* GetBuffer() override { return &m_control; }
    int GetChannelSize() override { return 2; }
    int GetBufferSize() override { return 0; }
    int GetNumChannels() override { return 2; }
    int GetCurrentPosition() override { return 0; }
    // Starts the background pulls.
    void EndPainting() override
    {
        // A second call while the thread exists changes nothing, and after CloseSound a new
        // InitSound must supply the callback first.
        if (m_thread.joinable() || !m_control.callback)
            return;
        // StopThread leaves the flag set, so it has to be cleared before the new thread tests it.
        m_stop = false;
        SoundCallback* callback = m_control.callback;
        m_thread = std::thread([this, callback] {
            int16_t block[2 * 512];
            while (!m_stop) {
                int done = 0;
                while (done < 512) {
                    const int got = callback->FillBuffer(block + 2 * done, ZR_SND_S16, 512 - done, 2);
                    if (got <= 0)
                        break;
                    done += got;
                }
                // Only the frame count is kept; the samples in block are overwritten by the next
                // pass.
                m_control.threadFrames += done;
                std::this_thread::yield();
            }
        });
    }

private:
    void StopThread()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    PullSoundControl m_control;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

// The pointer becomes void* as a ZRSoundDriver*, the same type that Destroy casts it back to.
void* Instantiate(void*) { return static_cast<ZRSoundDriver*>(new PullSoundDriver); }
void Destroy(void* driver) { delete static_cast<ZRSoundDriver*>(driver); }
void SysFuncs(ZRSysFuncs*) {}

DriverInfo s_info = {"Pull test sound driver", kZRSoundMajorVersion, 1, ZRDRIVER_SOUND, 5, Instantiate, Destroy, SysFuncs};
DriverInfo* s_list[] = {&s_info, nullptr};

}  // namespace

ZR_EXPORT_GETDRIVERS { return s_list; }
