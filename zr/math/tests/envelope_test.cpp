// Keyframe envelopes: evaluation against a reference written from the segment formulas, the
// three file formats and damaged files. Files are served by a small in-memory media service.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrsysfuncs.h"
#include "zr/math/envelope.h"

namespace {

// An in-memory file service with the media layer's line reading: CR dropped, LF not stored,
// at most n characters stored, none at the end of data.
struct MemFile {
    std::string data;
    size_t pos = 0;
};

class MemoryMedia : public ZRtavlibFuncsIF {
public:
    int Exists(const char*) override { return 0; }
    MediaFile* Open(const char*, const char*, const unsigned char*) override { return nullptr; }
    MediaFile* OpenMemory(void*, uint64_t) override { return nullptr; }
    uint64_t Read(void*, uint64_t, MediaFile*) override { return 0; }
    uint64_t ReadItems(void*, uint64_t, uint64_t, MediaFile*) override { return 0; }
    int GetChar(MediaFile*) override { return -1; }
    int Seek(MediaFile*, int64_t, int) override { return -1; }
    int Close(MediaFile*) override { return 0; }
    int Eof(MediaFile*) override { return 1; }
    int64_t Tell(MediaFile*) override { return 0; }
    int UngetChar(int, MediaFile*) override { return -1; }
    char* GetLine(char* buffer, int n, MediaFile* handle) override
    {
        MemFile* f = reinterpret_cast<MemFile*>(handle);
        ++lineCalls;
        if (n == 0) return buffer;
        int stored = 0;
        bool any = false;
        while (stored < n && f->pos < f->data.size()) {
            char c = f->data[f->pos++];
            any = true;
            if (c == '\r') continue;
            if (c == '\n') break;
            buffer[stored++] = c;
            if (c == '\0') break;
        }
        buffer[stored] = '\0';
        return any ? buffer : nullptr;
    }
    int GetWord(MediaFile*) override { return 0; }
    int8_t ReadInt8(MediaFile*) override { return 0; }
    int16_t ReadInt16(MediaFile*) override { return 0; }
    int32_t ReadInt32(MediaFile*) override { return 0; }
    uint8_t ReadUInt8(MediaFile*) override { return 0; }
    uint16_t ReadUInt16(MediaFile*) override { return 0; }
    uint32_t ReadUInt32(MediaFile*) override { return 0; }
    float ReadFloat(MediaFile*) override { return 0; }

    int lineCalls = 0;
};

class CaptureLog : public GameLog {
public:
    void Write(const char* text) override { lines += text; }
    std::string lines;
};

class EnvelopeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = g_tavlibFuncs;
        g_tavlibFuncs = &media;
        savedLog = SetGameLog(&log);
    }
    void TearDown() override
    {
        g_tavlibFuncs = saved;
        SetGameLog(savedLog);
    }
    ZREnvelope Load(const std::string& text)
    {
        MemFile f{text};
        ZREnvelope e;
        e.Load(reinterpret_cast<MediaFile*>(&f));
        return e;
    }

    MemoryMedia media;
    CaptureLog log;
    ZRtavlibFuncsIF* saved = nullptr;
    GameLog* savedLog = nullptr;
};

struct Key {
    std::vector<float> values;
    float time, tension, continuity, bias;
    int linear;
};

std::string EngineFile(unsigned channels, const std::vector<Key>& keys, float minV, float maxV,
                       float offset, int endMode)
{
    std::string s = "DREN\n" + std::to_string(channels) + "\n" + std::to_string(keys.size()) + "\n";
    char buf[256];
    snprintf(buf, sizeof buf, "%.9g\n%.9g\n%.9g\n", minV, maxV, offset);
    s += buf;
    for (const Key& k : keys) {
        for (size_t i = 0; i < k.values.size(); ++i) {
            snprintf(buf, sizeof buf, "%s%.9g", i ? " " : "", k.values[i]);
            s += buf;
        }
        snprintf(buf, sizeof buf, "\n%.9g %d %.9g %.9g %.9g\n", k.time, k.linear, k.tension, k.continuity, k.bias);
        s += buf;
    }
    return s + "end " + std::to_string(endMode) + "\n";
}

std::string Ramp(int endMode, float offset = 0.0f, float minV = 0.0f, float maxV = 0.0f)
{
    return EngineFile(1, {{{0}, 0, 0, 0, 0, 1}, {{1}, 10, 0, 0, 0, 1}}, minV, maxV, offset, endMode);
}

// The Kochanek-Bartels segment as a reference, in double, straight from the formulas.
double ReferenceTCB(const std::vector<Key>& k, double c, unsigned m)
{
    const size_t n = k.size();
    if (c > k[n - 1].time) c = k[n - 1].time;
    size_t i = 0;
    while (i < n && !(c <= k[i].time)) ++i;
    size_t f = i ? i - 1 : 0, f0 = f ? f - 1 : 0, C = i + 1;
    double h = k[i].time - k[f].time;
    double o = h != 0 ? (c - k[f].time) / h : 0;
    double P0 = k[f0].values[m], P1 = k[f].values[m], P2 = k[i].values[m];
    if (k[i].linear == 1) return P1 + (P2 - P1) * o;
    double h2 = 3 * o * o - 2 * o * o * o, h1 = 1 - h2, h3 = o * o * o - 2 * o * o + o, h4 = o * o * o - o * o;
    const Key& a = k[f];
    const Key& b = k[i];
    double Af = (1 - a.tension) * (1 + a.continuity) * (1 + a.bias);
    double Bf = (1 - a.tension) * (1 - a.continuity) * (1 - a.bias);
    double Ai = (1 - b.tension) * (1 - b.continuity) * (1 + b.bias);
    double Bi = (1 - b.tension) * (1 + b.continuity) * (1 - b.bias);
    double T1 = f != 0 ? (h / (b.time - k[f0].time)) * (Af * (P1 - P0) + Bf * (P2 - P1)) : 0.5 * (Af + Bf) * (P2 - P1);
    double T2 = C >= n ? 0.5 * (Ai + Bi) * (P2 - P1)
                       : (h / (k[C].time - a.time)) * (Ai * (P2 - P1) + Bi * (k[C].values[m] - P2));
    return h1 * P1 + h2 * P2 + h3 * T1 + h4 * T2;
}

}  // namespace

TEST_F(EnvelopeTest, LinearRampAndEndModes)
{
    ZREnvelope hold = Load(Ramp(0));
    ASSERT_EQ(hold.KeyCount(), 2u);
    EXPECT_FLOAT_EQ(hold.Evaluate(5), 0.5f);
    EXPECT_EQ(hold.lastTime, 5.0f);
    EXPECT_EQ(hold.output[0], 0.5f);
    EXPECT_EQ(hold.Evaluate(-3), 0.0f);  // before the first key
    EXPECT_EQ(hold.Evaluate(12), 1.0f);
    EXPECT_FLOAT_EQ(Load(Ramp(1)).Evaluate(12), 0.2f);
    EXPECT_FLOAT_EQ(Load(Ramp(1)).Evaluate(35), 0.5f);
    EXPECT_FLOAT_EQ(Load(Ramp(3)).Evaluate(12), 0.8f);
    EXPECT_FLOAT_EQ(Load(Ramp(3)).Evaluate(27), 0.7f);
    // Reset: the clamped minimum goes to every channel, the result is 0.
    ZREnvelope reset = Load(Ramp(2, 0.0f, 0.25f, 0.75f));
    EXPECT_EQ(reset.Evaluate(12), 0.0f);
    EXPECT_EQ(reset.output[0], 0.25f);
    ZREnvelope capped = Load(Ramp(2, 0.0f, 0.5f, 0.3f));
    capped.Evaluate(12);
    EXPECT_EQ(capped.output[0], 0.3f);
    ZREnvelope negative = Load(Ramp(2, 0.0f, -1.0f, 5.0f));
    negative.Evaluate(12);
    EXPECT_EQ(negative.output[0], 0.0f);
    // The offset is added to the time; the reset case stores the offset time.
    ZREnvelope offset = Load(Ramp(2, 3.0f));
    EXPECT_EQ(offset.Evaluate(9), 0.0f);
    EXPECT_EQ(offset.lastTime, 12.0f);
    ZREnvelope offsetHold = Load(Ramp(0, 3.0f));
    EXPECT_FLOAT_EQ(offsetHold.Evaluate(2), 0.5f);
    EXPECT_EQ(offsetHold.lastTime, 2.0f);
}

TEST_F(EnvelopeTest, TwoKeySplineWithZeroTCBIsLinear)
{
    ZREnvelope e = Load(EngineFile(1, {{{2}, 0, 0, 0, 0, 0}, {{6}, 4, 0, 0, 0, 0}}, 0, 0, 0, 0));
    ASSERT_EQ(e.keys[1].spline, 1);
    for (float t = 0; t <= 4; t += 0.25f) EXPECT_NEAR(e.Evaluate(t), 2 + t, 1e-5f) << t;
}

TEST_F(EnvelopeTest, SplineSegmentsMatchTheReference)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> uni(-1.0f, 1.0f);
    for (int rep = 0; rep < 50; ++rep) {
        const unsigned channels = 1 + rep % 3;
        std::vector<Key> keys;
        float time = uni(rng);
        int count = 2 + rep % 6;
        for (int k = 0; k < count; ++k) {
            Key key;
            for (unsigned m = 0; m < channels; ++m) key.values.push_back(uni(rng) * 10);
            key.time = time;
            time += 0.5f + std::fabs(uni(rng)) * 3;
            key.tension = uni(rng) * 0.9f;
            key.continuity = uni(rng) * 0.9f;
            key.bias = uni(rng) * 0.9f;
            key.linear = (k % 4 == 3) ? 1 : 0;
            keys.push_back(key);
        }
        ZREnvelope e = Load(EngineFile(channels, keys, 0, 0, 0, 0));
        ASSERT_EQ(e.KeyCount(), keys.size());
        ASSERT_EQ(e.channels, channels);
        for (float t = keys.front().time - 1; t < time + 1; t += 0.173f) {
            float first = e.Evaluate(t);
            EXPECT_EQ(first, e.output[0]);
            for (unsigned m = 0; m < channels; ++m)
                EXPECT_NEAR(e.output[m], ReferenceTCB(keys, t, m), 1e-3) << rep << ' ' << t << ' ' << m;
        }
        // Interpolating: every key's values are hit at its time.
        for (size_t k = 0; k < keys.size(); ++k) {
            e.Evaluate(keys[k].time);
            for (unsigned m = 0; m < channels; ++m) EXPECT_NEAR(e.output[m], keys[k].values[m], 1e-4f);
        }
        // A copy evaluates exactly like its source.
        ZREnvelope copy(e);
        ZREnvelope assigned;
        assigned = e;
        for (float t = keys.front().time; t < time; t += 0.31f) {
            float want = e.Evaluate(t);
            EXPECT_EQ(copy.Evaluate(t), want);
            EXPECT_EQ(assigned.Evaluate(t), want);
        }
    }
}

TEST_F(EnvelopeTest, NoKeysAndOneKey)
{
    ZREnvelope none(3, 0.5f, 2.0f);
    none.lastTime = 7;
    EXPECT_EQ(none.Evaluate(1), 0.5f);
    for (int m = 0; m < 3; ++m) EXPECT_EQ(none.output[m], 0.5f);
    EXPECT_EQ(none.lastTime, 7.0f);
    EXPECT_EQ(none.GetMinValue(0), 0.5f);
    EXPECT_EQ(none.GetMaxValue(0), 2.0f);
    ZREnvelope cleared(2, 1.0f, 1.0f);
    cleared.Clear();
    EXPECT_EQ(cleared.output, nullptr);
    EXPECT_EQ(cleared.Evaluate(1), 1.0f);  // nothing to write into

    ZREnvelope one = Load(EngineFile(2, {{{3, 4}, 5, 0, 0, 0, 0}}, 0.1f, 0.2f, 0, 2));
    for (float t : {-10.0f, 5.0f}) {
        EXPECT_EQ(one.Evaluate(t), 3.0f);
        EXPECT_EQ(one.output[1], 4.0f);
    }
    EXPECT_EQ(one.Evaluate(6), 0.0f);  // past the key in the reset mode
    EXPECT_EQ(one.output[0], 0.1f);
    EXPECT_EQ(one.output[1], 0.1f);
}

TEST_F(EnvelopeTest, KeyQueries)
{
    ZREnvelope e = Load(EngineFile(2, {{{1, -4}, 0, 0, 0, 0, 1}, {{5, 2}, 2, 0, 0, 0, 1}, {{-3, 0}, 6, 0, 0, 0, 1}},
                                   -9, 9, 0, 0));
    EXPECT_EQ(e.GetMinValue(0), -3.0f);
    EXPECT_EQ(e.GetMaxValue(0), 5.0f);
    EXPECT_EQ(e.GetMinValue(1), -4.0f);
    EXPECT_EQ(e.GetMaxValue(1), 2.0f);
    EXPECT_EQ(e.GetMinValue(2), -9.0f);
    EXPECT_EQ(e.GetMaxValue(2), 9.0f);
    EXPECT_EQ(e.FindKeyAtOrAfter(1), &e.keys[1]);
    EXPECT_EQ(e.FindKeyAtOrAfter(7), nullptr);
    EXPECT_EQ(e.FindKeyAtOrBefore(4), &e.keys[0]);  // the first key in order, not the nearest
    EXPECT_EQ(e.FindKeyAtOrBefore(-1), nullptr);
    // "At or before" answers the first such key, so a range that starts after key 0 finds nothing.
    EXPECT_EQ(e.FindKeyInRange(1, 3), nullptr);
    EXPECT_EQ(e.FindKeyInRange(2.5f, 5), nullptr);
    EXPECT_EQ(e.FindKeyInRange(7, 9), nullptr);
    EXPECT_EQ(e.FindKeyInRange(0, 6), &e.keys[0]);  // mid 3: p = key 0 (first at or before)
    EXPECT_EQ(e.FindKeyInRange(-1, 1), &e.keys[0]);
    ZREnvelope empty;
    EXPECT_EQ(empty.FindKeyInRange(0, 1), nullptr);
}

TEST_F(EnvelopeTest, EngineFormatDetails)
{
    // End mode: only 1, 2 and 3 are taken.
    EXPECT_EQ(Load(Ramp(7)).endMode, 0);
    EXPECT_EQ(Load(Ramp(3)).endMode, 3);
    EXPECT_EQ(Load(Ramp(-1)).endMode, 0);
    std::string noEnd = Ramp(1);
    noEnd.resize(noEnd.rfind("end"));
    EXPECT_EQ(Load(noEnd).endMode, 0);
    EXPECT_EQ(Load(noEnd).KeyCount(), 2u);
    // Settings, CR LF line ends, extra and missing values on a key line.
    ZREnvelope e = Load("DREN\r\n3\r\n2\r\n-1.5\r\n2.5\r\n0.25\r\n1 2 3 4 5\r\n0 0 0 0 0\r\n"
                        "7\r\n1 1 0 0 0\r\nend 1\r\n");
    ASSERT_EQ(e.KeyCount(), 2u);
    EXPECT_EQ(e.minValue, -1.5f);
    EXPECT_EQ(e.maxValue, 2.5f);
    EXPECT_EQ(e.timeOffset, 0.25f);
    EXPECT_EQ(e.endMode, 1);
    EXPECT_EQ(e.KeyValue(0, 2), 3.0f);
    EXPECT_EQ(e.KeyValue(1, 0), 7.0f);
    EXPECT_EQ(e.KeyValue(1, 1), 0.0f);  // not supplied: zero
    EXPECT_EQ(e.keys[0].spline, 1);
    EXPECT_EQ(e.keys[1].spline, 0);
    EXPECT_EQ(e.keys[1].time, 1.0f);
    // An unparsable parameter line keeps the previous key's fields; an empty value line sets nothing.
    ZREnvelope p = Load("DREN\n1\n2\n0\n0\n0\n4\n2 1 0.5 0.25 0.125\n\nnonsense\nend 0\n");
    ASSERT_EQ(p.KeyCount(), 2u);
    EXPECT_EQ(p.keys[1].time, 2.0f);
    EXPECT_EQ(p.keys[1].tension, 0.5f);
    EXPECT_EQ(p.keys[1].bias, 0.125f);
    EXPECT_EQ(p.keys[1].spline, 0);
    EXPECT_EQ(p.KeyValue(1, 0), 0.0f);
}

TEST_F(EnvelopeTest, OlderFormats)
{
    // Version 2: channel 0 only, one line per key.
    ZREnvelope v2 = Load("LWEN\n2\n2\n3\n1 0 0 0 0 0\n3 2 1 0 0 0\n5 4 0 0.5 0 0\n");
    ASSERT_EQ(v2.KeyCount(), 3u);
    EXPECT_EQ(v2.channels, 2u);
    EXPECT_EQ(v2.KeyValue(2, 0), 5.0f);
    EXPECT_EQ(v2.KeyValue(2, 1), 0.0f);
    EXPECT_EQ(v2.keys[1].spline, 0);
    EXPECT_EQ(v2.keys[2].tension, 0.5f);
    EXPECT_FLOAT_EQ(v2.Evaluate(1), 2.0f);  // the linear segment to key 1
    EXPECT_EQ(v2.endMode, 0);
    EXPECT_EQ(v2.minValue, 0.0f);

    // Version 1: a value line without tokens skips the key (no parameter line), but the next
    // key's values still go to their own row.
    ZREnvelope v1 = Load("LWMO\n1\n2\n3\n1 2\n0 1 0 0 0\n   \n5 6\n4 1 0 0 0\n");
    ASSERT_EQ(v1.KeyCount(), 2u);
    EXPECT_EQ(v1.KeyValue(0, 1), 2.0f);
    EXPECT_EQ(v1.KeyValue(2, 0), 5.0f);
    EXPECT_EQ(v1.keys[1].time, 4.0f);

    // Another version: no keys at all.
    ZREnvelope v9 = Load("LWEN\n9\n1\n2\n1\n2\n");
    EXPECT_EQ(v9.KeyCount(), 0u);
    EXPECT_EQ(v9.Evaluate(3), 0.0f);
}

TEST_F(EnvelopeTest, DamagedFilesLeaveAnEmptyEnvelopeAndALogLine)
{
    const char* bad[] = {
        "DREN\n-1\n2\n0\n0\n0\n",                         // negative channel count
        "DREN\n1\n-5\n0\n0\n0\n",                         // negative key count
        "DREN\n1000000\n2\n0\n0\n0\n",                    // absurd channel count
        "DREN\n1\n2000000000\n0\n0\n0\n",                 // absurd key count
        "DREN\n1\n99999999999999999999\n0\n0\n0\n",       // beyond int
        "DREN\n1\nmany\n0\n0\n0\n",                       // no key count
        "DREN\n1\n3\n0\n0\n0\n1\n0 1 0 0 0\n",            // ends inside the keys
        "DREN\n1\n",                                      // ends in the header
        "LWEN\n2\n1\n100000000\n",                        // absurd key count
        "LWMO\n1\n-3\n2\n",                               // negative channel count
        "LWEN\n1\n1\n4\n1\n0 0 0 0 0\n",                  // ends inside the keys
        // Values that are no finite number: every evaluation would give NaN.
        "DREN\n1\n2\n0\n1\n0\nnan\n0 0 0 0 0\n1\n1 0 0 0 0\nend 0\n",   // a key's value
        "DREN\n2\n1\n0\n1\n0\n1 inf\n0 0 0 0 0\nend 0\n",              // a second channel
        "DREN\n1\n2\n0\n1\n0\n0\n0 0 0 0 0\n1\nnan 0 0 0 0\nend 0\n",   // a key's time
        "DREN\n1\n1\n0\n1\n0\n0\n0 0 -inf 0 0\nend 0\n",              // its tension
        "DREN\n1\n1\n0\n1\n0\n0\n0 0 0 0 nan\nend 0\n",               // its bias
        "DREN\n1\n1\nnan\n1\n0\n0\n0 0 0 0 0\nend 0\n",               // the minimum
        "DREN\n1\n1\n0\n1\ninf\n0\n0 0 0 0 0\nend 0\n",               // the time offset
        "LWEN\n2\n1\n1\nnan 0 0 0 0 0\n",                       // the older format's value
        "LWEN\n1\n1\n1\n1\ninf 0 0 0 0\n",                      // and its time
    };
    for (const char* text : bad) {
        log.lines.clear();
        ZREnvelope e = Load(text);
        EXPECT_EQ(e.KeyCount(), 0u) << text;
        EXPECT_EQ(e.values, nullptr) << text;
        EXPECT_NE(log.lines.find("bad envelope file"), std::string::npos) << text;
        EXPECT_EQ(e.Evaluate(1), 0.0f);
    }
    // Unknown or missing first word: empty, without complaint.
    for (const char* text : {"", "XXXX\n1\n", "\n", "dren\n"}) {
        ZREnvelope e = Load(text);
        EXPECT_EQ(e.KeyCount(), 0u);
        EXPECT_EQ(e.values, nullptr);
    }
    // A load replaces what was there.
    ZREnvelope e = Load(Ramp(0));
    MemFile f{"nothing"};
    e.Load(reinterpret_cast<MediaFile*>(&f));
    EXPECT_EQ(e.KeyCount(), 0u);
    // Lines are read with the 1023-character limit; longer ones continue as the next line: the
    // value line's last characters are read as the key's line. (A line of 1500 digits would be
    // a number no float holds, refused as infinite.)
    const std::string longLine = "5" + std::string(1022, ' ') + "7 0 0 0 0";
    ZREnvelope l = Load("DREN\n1\n1\n0\n0\n0\n" + longLine + "\nend 0\n");
    ASSERT_EQ(l.KeyCount(), 1u);
    EXPECT_EQ(l.KeyValue(0, 0), 5.0f);
    EXPECT_EQ(l.keys[0].time, 7.0f);
}

TEST_F(EnvelopeTest, TruncatedAndMutatedFilesAreReadSafely)
{
    std::vector<Key> keys = {{{0, 1}, 0, 0.1f, 0.2f, 0.3f, 0}, {{1, 2}, 1, 0, 0, 0, 0},
                             {{3, 0}, 2, 0, 0, 0, 1}, {{2, 2}, 4, -0.5f, 0, 0, 0}};
    const std::string files[] = {EngineFile(2, keys, 0, 1, 0, 3),
                                 "LWMO\n1\n2\n3\n1 2\n0 1 0 0 0\n   \n5 6\n4 1 0 0 0\n",
                                 "LWEN\n2\n2\n3\n1 0 0 0 0 0\n3 2 1 0 0 0\n5 4 0 0.5 0 0\n"};
    std::mt19937 rng(17);
    for (const std::string& file : files) {
        for (size_t len = 0; len <= file.size(); ++len) {
            ZREnvelope e = Load(file.substr(0, len));
            for (float t = -1; t < 6; t += 0.5f) e.Evaluate(t);
        }
        for (int rep = 0; rep < 3000; ++rep) {
            std::string m = file;
            for (int k = 0; k < 3; ++k) m[rng() % m.size()] = "0123456789-. \nxe"[rng() % 16];
            ZREnvelope e = Load(m);
            ASSERT_LE(e.channels, static_cast<uint32_t>(ZREnvelope::kMaxChannels));
            for (float t = -1; t < 6; t += 0.5f) e.Evaluate(t);
        }
    }
}

TEST_F(EnvelopeTest, UnknownEndModeAndOddTimesStayInsideTheKeys)
{
    ZREnvelope e = Load(Ramp(0));
    e.endMode = 9;  // not one of the four: the time is left as it is
    EXPECT_FLOAT_EQ(e.Evaluate(20), 2.0f);
    EXPECT_TRUE(std::isnan(e.Evaluate(std::nanf(""))));
    // Keys at one time: repeat and oscillate divide by a zero span.
    ZREnvelope flat = Load(EngineFile(1, {{{4}, 1, 0, 0, 0, 0}, {{6}, 1, 0, 0, 0, 0}}, 0, 0, 0, 1));
    flat.Evaluate(3);
    flat.endMode = 3;
    flat.Evaluate(3);
}

TEST(SharedEnvelope, CountedCellsOfThePool)
{
    ZRSharedEnvelope* a = nullptr;
    AllocEnvelope(&a);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->refs, 1);
    EXPECT_EQ(a->envelope.channels, 0u);
    EXPECT_EQ(a->envelope.KeyCount(), 0u);
    a->refs++;             // a second holder
    ReleaseEnvelope(a);    // the first lets go: still alive
    EXPECT_EQ(a->refs, 1);
    ReleaseEnvelope(a);    // the last: the cell goes back to the pool
    ZRSharedEnvelope* b = nullptr;
    AllocEnvelope(&b);
    EXPECT_EQ(b->refs, 1);
    ReleaseEnvelope(b);
    ReleaseEnvelope(nullptr);
}
