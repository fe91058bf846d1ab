// CTextDraw::LocateChar at every caret position of a 160-character wrapped text, and at a
// sample of positions and points in a 100 kB chat log laid out with word wrap. Beside them
// (counter "pillow_ns_per_caret") the time Pillow takes to measure the same prefixes with the
// TrueType font the sample bitmap font is rendered from; "ratio" is ours over Pillow's.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "zr/kernel/zrlog.h"
#include "zr/supervisor/core/driverinfo.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/plugins/recordingrenderer.h"
#include "zr/zriface/afont.h"
#include "zr/zriface/textdraw.h"

namespace {

// Both benchmarks start in SetUp, which builds the fonts, starts a supervisor on a stub renderer
// and remembers the outcome for later calls. Each then lays out a generated text in a CTextDraw,
// times its own lookups with a steady clock, and passes the mean to Report with Pillow's figure.
// The texts come from fixed data or fixed seeds, so repeated runs of a benchmark measure the same
// text. The log class drops what is written to it.
class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};

class PageRenderer : public RecordingRenderer {
public:
    PageRenderer() : RecordingRenderer(nullptr, nullptr, "Bench ZRGL driver")
    {
        m_width = 1280;
        m_height = 720;
    }
    // Hands out distinct non-null handles (16, 32, 48, ...) with no object behind them, so they
    // may be compared but not dereferenced.
    ZRGLTexture* NewTexture(GImage*, int) override { return reinterpret_cast<ZRGLTexture*>(uintptr_t(++m_n) * 16); }
    int m_n = 0;
};

// The void pointer carries the ZRGL base address, and Destroy must cast back to that same type.
void* Instantiate(void*) { return static_cast<ZRGL*>(new PageRenderer); }
void Destroy(void* d) { delete static_cast<ZRGL*>(d); }
DriverInfo s_info = {"Bench ZRGL driver", ZRExpectedDriverVersion(ZRDRIVER_RENDERER), 0, ZRDRIVER_RENDERER, 1,
                     &Instantiate, &Destroy, nullptr};
DriverInfo* s_list[2] = {&s_info, nullptr};

std::string g_dir;

// The sample fonts in a scratch folder and a supervisor with a renderer; false without
// the Debian Python and Pillow.
bool SetUp()
{
    // -1 is not tried yet, 0 failed, 1 ready.
    static int ok = -1;
    if (ok >= 0)
        return ok == 1;
    // Set before the work, so each early return below is remembered as a failure and not retried.
    ok = 0;
    static QuietLog log;
    SetGameLog(&log);
    // mkdtemp overwrites the X's in place, so this must be a writable array.
    char tmpl[] = "/tmp/benchtextXXXXXX";
    if (!mkdtemp(tmpl))
        return false;
    g_dir = tmpl;
    const std::string cmd = "src='" + g_dir + "' bash -c 'set -euo pipefail; source " + std::string(KR_SOURCE_DIR) +
                            "/data/parts/50-widgets.sh' >/dev/null 2>&1";
    // The working directory changes for the whole process, before the supervisor is made; g_dir is
    // absolute and stays valid.
    if (system(cmd.c_str()) != 0 || chdir(g_dir.c_str()) != 0)
        return false;
    auto* sup = new ZRSupervisor(nullptr, nullptr);
    sup->RegisterDrivers(s_list, nullptr);
    sup->SetVideoDriver(&s_info);
    ok = AFont::GetDefaultFont()->m_sets.empty() ? 0 : 1;
    return ok == 1;
}

std::string Sentence160()
{
    std::string s =
        "Docking clearance granted: proceed to bay seven, hold your speed under forty and keep your "
        "shields up until the tractor beam has locked on. Welcome to the station!";
    // The sentence has 163 characters, so this cuts the last three; the dots would only fill a
    // shorter one.
    s.resize(160, '.');
    return s;
}

std::string ChatLog(size_t bytes)
{
    static const char* const names[] = {"Vex", "Orla", "Kaito", "Brann"};
    static const char* const words[] = {"anyone", "selling", "ore", "near", "the", "gate", "convoy", "leaves",
                                        "in", "five", "minutes", "watch", "out", "for", "pirates", "well-armed"};
    std::mt19937 rng(7);
    std::string s;
    while (s.size() < bytes) {
        s += names[rng() % 4];
        s += ": ";
        // The literal is split because a hex escape takes in all hex digits after it: joined, the
        // f's and c's would become part of \x7f.
        if (rng() % 5 == 0)
            s += "\x7f" "ffcc00";
        // 3 to 16 words.
        const int n = 3 + int(rng() % 14);
        for (int i = 0; i < n; i++) {
            s += words[rng() % 16];
            s += ' ';
        }
        if (s.back() == ' ')
            s.pop_back();
        if (rng() % 5 == 0)
            s += "\x7fo";
        s += '\n';
    }
    // The last message may be cut anywhere, even inside a code.
    s.resize(bytes);
    return s;
}

// Pillow's time per prefix measurement of the text (ns), or 0 when it cannot run.
double PillowNsPerCaret(const std::string& text)
{
    const std::string path = g_dir + "/pillow_text.bin";
    // The temporary stream closes at the end of the statement, so the file is complete before
    // Python opens it.
    std::ofstream(path, std::ios::binary) << text;
    // About 400 prefixes at most are measured: 160 characters give n = 161, step 1 and 161
    // prefixes; 102400 give n = 102401, step 256 and 401 prefixes. Decoding as latin-1 keeps one
    // character per byte.
    const std::string cmd =
        "/usr/bin/python3 -c \"\n"
        "import sys, time\n"
        "from PIL import ImageFont\n"
        "f = ImageFont.truetype('/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf', 14)\n"
        "t = open('" + path + "', 'rb').read().decode('latin-1')\n"
        "n = len(t) + 1\n"
        "step = max(1, n // 400)\n"
        "ks = range(0, n, step)\n"
        "s = time.perf_counter()\n"
        "for k in ks: f.getlength(t[:k])\n"
        "print((time.perf_counter() - s) * 1e9 / len(ks))\n"
        "\" 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return 0;
    double ns = 0;
    // A Python failure prints no number and ends here as 0, for which Report leaves out the ratio.
    if (fscanf(p, "%lf", &ns) != 1)
        ns = 0;
    pclose(p);
    return ns;
}

void Report(benchmark::State& state, double ourNs, double pillowNs)
{
    state.counters["pillow_ns_per_caret"] = pillowNs;
    if (pillowNs > 0)
        state.counters["ratio"] = ourNs / pillowNs;
}

void BM_LocateEveryCaret160(benchmark::State& state)
{
    if (!SetUp()) {
        state.SkipWithError("the sample fonts need /usr/bin/python3 with Pillow");
        return;
    }
    const std::string text = Sentence160();
    CTextDraw draw(text.c_str(), nullptr, nullptr, 10, 10, 16);
    draw.SetSize(220, 0);
    draw.SetWordWrap(true);
    size_t carets = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Runs up to and including size(), the caret after the last character: 161 lookups a pass.
        for (int i = 0; i <= int(text.size()); i++) {
            float x, y;
            draw.GetCharPos(i, &x, &y);
            benchmark::DoNotOptimize(x);
        }
        carets += text.size() + 1;
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    state.SetItemsProcessed(int64_t(carets));
    // Static, because the library may call this function several times with growing iteration
    // counts; Python then runs once, outside the timed loop.
    static const double pillow = PillowNsPerCaret(text);
    Report(state, carets ? ns / double(carets) : 0, pillow);
}
BENCHMARK(BM_LocateEveryCaret160)->Unit(benchmark::kMicrosecond);

void BM_LocateInChatLog100k(benchmark::State& state)
{
    if (!SetUp()) {
        state.SkipWithError("the sample fonts need /usr/bin/python3 with Pillow");
        return;
    }
    const std::string text = ChatLog(100 * 1024);
    CTextDraw draw(text.c_str(), nullptr, nullptr, 0, 0, 16);
    draw.SetSize(600, 0);
    draw.SetWordWrap(true);
    std::mt19937 rng(3);
    size_t queries = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        float x, y;
        draw.GetCharPos(int(rng() % text.size()), &x, &y);
        // The point takes its y from the position just found, so lookups by index and by point
        // alternate over the whole log; hence two queries a pass.
        benchmark::DoNotOptimize(draw.CharIndexAt(float(rng() % 600), y + 3));
        queries += 2;
    }
    // The mean covers both kinds of lookup and the random number calls.
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    state.SetItemsProcessed(int64_t(queries));
    static const double pillow = PillowNsPerCaret(text);
    Report(state, queries ? ns / double(queries) : 0, pillow);
}
BENCHMARK(BM_LocateInChatLog100k)->Unit(benchmark::kMillisecond);

}  // namespace
