// Envelope files read through the real media layer: a plain file and an in-memory entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "zr/archive/media.h"
#include "zr/math/envelope.h"

namespace {

// One channel and three keys, then minimum 0, maximum 1 and time offset 0. Each key is a value
// line followed by time, linear flag, tension, continuity and bias; the zero flags make the
// segments splines.
const char kJoystickCurve[] =
    "DREN\r\n1\r\n3\r\n0\r\n1\r\n0\r\n"
    "0\r\n0 0 0 0 0\r\n"
    "0.2\r\n0.5 0 0 0 0\r\n"
    "1\r\n1 0 0 0 0\r\n"
    "end 0\r\n";

}  // namespace

TEST(EnvelopeMedia, LoadsFromAPlainFileAndAnEntry)
{
    // The service pointer is global, so it is put back at the end for tests that run later in the
    // same process.
    ZRtavlibFuncsIF* saved = g_tavlibFuncs;
    InstallMediaService();
    char path[] = "/tmp/kr_envelope_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The − 1 leaves out the literal's terminating NUL, so the file holds text only.
    ASSERT_EQ(write(fd, kJoystickCurve, sizeof kJoystickCurve - 1), static_cast<ssize_t>(sizeof kJoystickCurve - 1));
    close(fd);

    MediaFile* f = MediaOpen(path, "rb", nullptr);
    ASSERT_NE(f, nullptr);
    ZREnvelope e;
    e.Load(f);
    MediaClose(f);
    unlink(path);
    ASSERT_EQ(e.KeyCount(), 3u);
    EXPECT_EQ(e.maxValue, 1.0f);
    EXPECT_EQ(e.Evaluate(0.5f), e.output[0]);
    // A spline through (0, 0), (0.5, 0.2), (1, 1): rising, and the keys are hit.
    EXPECT_NEAR(e.Evaluate(0.5f), 0.2f, 1e-6f);
    EXPECT_NEAR(e.Evaluate(1.0f), 1.0f, 1e-6f);
    EXPECT_GT(e.Evaluate(0.75f), 0.2f);
    EXPECT_LT(e.Evaluate(0.75f), 1.0f);

    InsertMediaFile("envelope/test.mot", kJoystickCurve, sizeof kJoystickCurve - 1);
    MediaFile* g = MediaOpen("envelope/test.mot", "rb", nullptr);
    ASSERT_NE(g, nullptr);
    ZREnvelope h;
    h.Load(g);
    MediaClose(g);
    RemoveMediaFile("envelope/test.mot");
    EXPECT_EQ(h.KeyCount(), 3u);
    // Both envelopes come from the same bytes, so exact equality is expected. The step 0.125 is
    // exact in binary, so t reaches 1 and the last key is compared too.
    for (float t = 0; t <= 1; t += 0.125f) EXPECT_EQ(h.Evaluate(t), e.Evaluate(t));
    g_tavlibFuncs = saved;
}
