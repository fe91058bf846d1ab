// A 200 x 10 matrix filled from Lua through iup.MatrixSetCell (the binding, the cell setter,
// the labels, colours and column widths) beside a plain loop that puts labels with the same
// texts into a list box of the same shape directly. The ratio of the two is the cost of the
// control over the bare widget.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "commonlua/luastate.h"
#include "iup/iuplua5/iupkr_ui.h"
#include "iup/iuplua5/iuplua.h"
#include "zr/zriface/tests/widgettest.h"
#include "zr/zriface/zricon.h"
#include "zr/zriface/zrlistbox.h"

namespace {

constexpr int kLines = 200, kColumns = 10;

// Fonts and textures for the labels: the sample content and a recording renderer, kept for
// the whole run.
bool OpenWidgets()
{
    static WidgetTempDir* dir = nullptr;
    static CaptureSupervisor* sup = nullptr;
    if (!dir) {
        new QuietLog;
        dir = new WidgetTempDir;
        if (!dir->MakeSampleContent())
            return false;
        sup = new CaptureSupervisor;
    }
    return sup != nullptr;
}

void BM_MatrixFillFromLua(benchmark::State& state)
{
    if (!OpenWidgets()) {
        state.SkipWithError("the sample content needs /usr/bin/python3 with PIL");
        return;
    }
    InstallLuaUserInterface();
    lua_State* L = CreateLuaState();
    g_luaState = L;
    luaL_dostring(L, "function fill() "
                     "  local m = iup.Matrix() "
                     "  iup.SetAttribute(m, 'NUMCOL', '10') iup.SetAttribute(m, 'NUMLIN', '200') "
                     "  for l = 1, 200 do for c = 1, 10 do iup.MatrixSetCell(m, l, c, 'cell ' .. l .. ':' .. c) end end "
                     "  return m "
                     "end");
    for (auto _ : state) {
        lua_getglobal(L, "fill");
        lua_pcall(L, 0, 1, 0);
        state.PauseTiming();
        lua_getglobal(L, "iup");
        lua_getfield(L, -1, "Destroy");
        lua_pushvalue(L, -3);
        lua_pcall(L, 1, 0, 0);
        lua_settop(L, 0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines * kColumns);
    CloseLuaState(L);
    g_luaState = nullptr;
    SetLuaUIToolkit(LuaUIToolkit{nullptr, nullptr});
}
BENCHMARK(BM_MatrixFillFromLua)->Unit(benchmark::kMillisecond);

void BM_ListBoxFillPlain(benchmark::State& state)
{
    if (!OpenWidgets()) {
        state.SkipWithError("the sample content needs /usr/bin/python3 with PIL");
        return;
    }
    for (auto _ : state) {
        auto* box = new ZRListBox(nullptr, nullptr);
        for (int c = 1; c <= kColumns; ++c)
            box->InsertColumn(c, nullptr, 100);
        std::vector<ZRLabel*> labels;
        labels.reserve(size_t(kLines * (kColumns + 1)));
        for (int l = 1; l <= kLines; ++l) {
            auto* title = new ZRLabel("", nullptr, nullptr);
            labels.push_back(title);
            box->AddRow(title);
            for (int c = 1; c <= kColumns; ++c) {
                const std::string text = "cell " + std::to_string(l) + ":" + std::to_string(c);
                auto* label = new ZRLabel(text.c_str(), nullptr, nullptr);
                labels.push_back(label);
                box->SetCell(label, l - 1, c);
            }
        }
        state.PauseTiming();
        box->RemoveAllRows();
        for (ZRLabel* label : labels)
            delete label;
        delete box;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines * kColumns);
}
BENCHMARK(BM_ListBoxFillPlain)->Unit(benchmark::kMillisecond);

}  // namespace
