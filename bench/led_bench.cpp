// A dialog-description file of a dialog around a vbox of 2,000 rows (a label and a button
// with attributes each, every button named), loaded and destroyed, beside luaL_loadstring of
// the same tree written as a Lua table constructor (compiled only, as the description is only
// read).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <lua.hpp>
#include <string>

#include "iup/core/ilex.h"
#include "iup/core/iup.h"
#include "iup/driver/iupkr_open.h"
#include "iup/driver/iupkr_tables.h"

namespace {

// Writes one dialog tree out as two texts and times a parser on each: the description goes through
// a temporary file to IupLoad, the Lua table straight from memory to luaL_loadstring. Both
// builders take their row count from kRows, so a change to a row in one text has to be made in the
// other to keep the trees alike. BM_LedLoad creates the tables before it opens the toolkit and
// shuts the two down in reverse order.
constexpr int kRows = 2000;

std::string LedText()
{
    // BM_LedLoad looks the dialog up under the name dlg to destroy it, so the two must agree.
    std::string text = "# generated\ndlg = dialog[TITLE=\"Big\", SIZE=400x300](vbox[GAP=2](\n";
    for (int i = 0; i < kRows; ++i) {
        // Row 7 begins hbox(label("Row 7"), b7 = button[ and ends ("Go 7", act7)). The ] inside
        // the quoted TIP must not end the attribute list, so the reader has to honour quotes.
        text += "  hbox(label(\"Row " + std::to_string(i) + "\"), b" + std::to_string(i) +
                " = button[FGCOLOR=\"16 16 16\", TIP=\"press ] here\"](\"Go " + std::to_string(i) + "\", act" +
                std::to_string(i) + "))";
        // Row 1999 is the last and gets no comma, because i + 1 then equals kRows.
        text += i + 1 < kRows ? ",\n" : "\n";
    }
    return text + "))\n";
}

std::string LuaText()
{
    std::string text = "return { kind = 'dialog', TITLE = 'Big', SIZE = '400x300', { kind = 'vbox', GAP = 2,\n";
    for (int i = 0; i < kRows; ++i)
        text += "  { kind = 'hbox', { kind = 'label', 'Row " + std::to_string(i) +
                "' }, { kind = 'button', name = 'b" + std::to_string(i) +
                "', FGCOLOR = '16 16 16', TIP = 'press ] here', 'Go " + std::to_string(i) + "', 'act" +
                std::to_string(i) + "' } },\n";
    // Lua accepts a comma after the last table field, so the rows above need no special last case.
    return text + "} }\n";
}

void BM_LedLoad(benchmark::State& state)
{
    iupkrCreateTables();
    IupOpen();
    // The process id keeps two runs at the same time from writing the same file.
    const std::string path = "/tmp/bench_led_" + std::to_string(getpid()) + ".led";
    const std::string text = LedText();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    for (auto _ : state) {
        // IupLoad returns null on success and an error text otherwise, so a non-null result is the
        // failure.
        if (IupLoad(path.c_str())) {
            state.SkipWithError("load failed");
            break;
        }
        state.PauseTiming();
        // Each load defines dlg and the button names again; destroying the tree first keeps trees
        // from piling up across iterations.
        IupDestroy(IupGetHandle("dlg"));
        state.ResumeTiming();
    }
    // The two texts differ in length, so compare the times of the two benchmarks rather than their
    // byte rates.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    std::remove(path.c_str());
    IupClose();
    iupkrDestroyTables();
}
BENCHMARK(BM_LedLoad)->Unit(benchmark::kMillisecond);

void BM_LuaLoadString(benchmark::State& state)
{
    lua_State* L = luaL_newstate();
    const std::string text = LuaText();
    for (auto _ : state) {
        // On failure Lua leaves the message on top of the stack, where the next line reads it.
        if (luaL_loadstring(L, text.c_str()) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        // Drops the compiled chunk without running it, so the stack does not grow.
        lua_pop(L, 1);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    lua_close(L);
}
BENCHMARK(BM_LuaLoadString)->Unit(benchmark::kMillisecond);

}  // namespace
