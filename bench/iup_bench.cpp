// The toolkit's hash table (string keys, set and lookup) beside std::unordered_map on the
// same keys, and the layout of a 300-element dialog.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "iup/core/iup.h"
#include "iup/core/iupdrv.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/driver/iupkr_tables.h"
#include "zr/zriface/afont.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/tests/widgettest.h"

namespace {

// Attribute-like keys: upper-case names of 3 to 14 letters, some with "_CB".
std::vector<std::string> MakeKeys(size_t n)
{
    // The fixed seed makes the key list depend on n alone, so the table and the map are measured
    // on identical keys in the same order.
    std::mt19937 rng(7);
    std::vector<std::string> keys;
    while (keys.size() < n) {
        std::string k;
        // The remainder runs from 0 to 11, giving 3 to 14 letters; the suffix below can bring a
        // key to 17 characters.
        const size_t len = 3 + rng() % 12;
        for (size_t i = 0; i < len; ++i)
            k.push_back(char('A' + rng() % 26));
        if (rng() % 4 == 0)
            k += "_CB";
        // Repeats are not filtered out. The list has exactly n entries, but n is not a promise of
        // n distinct keys.
        keys.push_back(k);
    }
    return keys;
}

void BM_ItableSetGet(benchmark::State& state)
{
    const auto keys = MakeKeys(size_t(state.range(0)));
    static char value[] = "v";
    for (auto _ : state) {
        // Creating and destroying the table belongs to the timed pass, so each pass starts empty
        // and pays for any growth while filling.
        Itable* t = iupTableCreateDefault(IUPTABLE_STRINGINDEXED);
        for (const auto& k : keys)
            iupTableSet(t, k.c_str(), value, IUP_POINTER);
        size_t found = 0;
        for (int round = 0; round < 4; ++round)
            for (const auto& k : keys)
                found += iupTableGet(t, k.c_str()) != nullptr;
        benchmark::DoNotOptimize(found);
        iupTableDestroy(t);
    }
    // Five operations per key and pass: one set and four lookups. With 400 keys that is 400 + 1600
    // = 2000 items.
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()) * 5);
}

void BM_UnorderedMapSetGet(benchmark::State& state)
{
    const auto keys = MakeKeys(size_t(state.range(0)));
    static char value[] = "v";
    for (auto _ : state) {
        std::unordered_map<std::string, char*> t;
        // Going through c_str() makes the map build a std::string from a C string for each access,
        // the same form of key the toolkit's table is given.
        for (const auto& k : keys)
            t[k.c_str()] = value;
        size_t found = 0;
        for (int round = 0; round < 4; ++round)
            for (const auto& k : keys)
                found += t.count(k.c_str());
        benchmark::DoNotOptimize(found);
    }
    // Must use the same factor as BM_ItableSetGet, or the two items-per-second figures stop being
    // comparable.
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()) * 5);
}

void BM_ItableLookup(benchmark::State& state)
{
    const auto keys = MakeKeys(size_t(state.range(0)));
    static char value[] = "v";
    // Filled once before the loop, so an iteration times a single lookup and no insertion.
    Itable* t = iupTableCreateDefault(IUPTABLE_STRINGINDEXED);
    for (const auto& k : keys)
        iupTableSet(t, k.c_str(), value, IUP_POINTER);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(iupTableGet(t, keys[i].c_str()));
        // Steps through the keys in order and wraps at the end. The remainder needs a non-empty
        // list, which the registered sizes of 50 and 400 give.
        i = (i + 1) % keys.size();
    }
    iupTableDestroy(t);
}

void BM_UnorderedMapLookup(benchmark::State& state)
{
    const auto keys = MakeKeys(size_t(state.range(0)));
    static char value[] = "v";
    std::unordered_map<std::string, char*> t;
    for (const auto& k : keys)
        t[k] = value;
    size_t i = 0;
    for (auto _ : state) {
        // A C caller holds a C string: the map's key is built from it on each lookup.
        benchmark::DoNotOptimize(t.find(keys[i].c_str()));
        i = (i + 1) % keys.size();
    }
}

// 50 rows of an hbox with a label, a text, a fill, a button and a toggle, in a vbox in a
// dialog: 302 elements.
Ihandle* MakeDialog300(int* count)
{
    Ihandle* vbox = IupVbox(nullptr);
    IupSetAttributes(vbox, "MARGIN=5x5, GAP=2");
    // Starts at 2 for the vbox and the dialog. Each row adds 6, the hbox and its five children, so
    // 50 rows give 2 + 300 = 302.
    int elements = 2;
    for (int r = 0; r < 50; ++r) {
        Ihandle* row = IupHbox(nullptr);
        IupSetAttributes(row, "GAP=4, ALIGNMENT=ACENTER");
        Ihandle* label = IupLabel("Name");
        IupSetAttributes(label, "SIZE=80x16, EXPAND=NO");
        Ihandle* text = IupText(nullptr);
        IupSetAttributes(text, "SIZE=120x20, EXPAND=HORIZONTAL");
        Ihandle* fill = IupFill();
        Ihandle* button = IupButton("OK", nullptr);
        IupSetAttributes(button, "SIZE=40x20, EXPAND=NO");
        Ihandle* toggle = IupToggle("On", nullptr);
        IupSetAttributes(toggle, "SIZE=30x20, EXPAND=NO");
        for (Ihandle* e : {label, text, fill, button, toggle})
            IupAppend(row, e);
        IupAppend(vbox, row);
        elements += 6;
    }
    Ihandle* dlg = IupDialog(vbox);
    IupSetAttributes(dlg, "SIZE=900x1400, TITLE=Bench, RESIZE=YES");
    *count = elements;
    return dlg;
}

void OpenToolkit()
{
    // The tables are created before the other services start, and CloseToolkit destroys them after
    // those have finished; a new service belongs between the two.
    iupkrCreateTables();
    iupNamesInit();
    iupFuncInit();
    iupLexInit();
    iupCpiInit();
    iupGlobalsInit();
}

void CloseToolkit()
{
    iupGlobalsFinish();
    iupNamesFinish();
    iupLexFinish();
    iupCpiFinish();
    iupFuncFinish();
    iupkrDestroyTables();
}

void BM_Layout300(benchmark::State& state)
{
    OpenToolkit();
    int elements = 0;
    Ihandle* dlg = MakeDialog300(&elements);
    // The dialog is never mapped here, so this measures the layout computation without any widgets
    // being created.
    for (auto _ : state)
        benchmark::DoNotOptimize(iupLayoutCompute(dlg));
    state.counters["elements"] = elements;
    IupDestroy(dlg);
    CloseToolkit();
}

// The widgets' fonts and textures: the sample content in a temporary folder and a supervisor
// on a recording renderer, for the whole run.
bool OpenWidgets()
{
    // These objects are created on the first call and kept until the process ends, so both widget
    // benchmarks share them.
    static WidgetTempDir* dir = nullptr;
    static CaptureSupervisor* sup = nullptr;
    static QuietLog* quiet = nullptr;
    if (!dir) {
        quiet = new QuietLog;
        dir = new WidgetTempDir;
        // On failure dir stays set while sup stays null, so later calls skip the setup and return
        // false again without a retry.
        if (!dir->MakeSampleContent())
            return false;
        sup = new CaptureSupervisor;
    }
    return sup != nullptr;
}

// Mapping the 300-element dialog onto widgets (and destroying them again, outside the
// timing), and a refresh of the mapped dialog: layout and relayout of every widget.
void BM_Map300(benchmark::State& state)
{
    // Checked before the toolkit is opened, so the early return has nothing to undo.
    if (!OpenWidgets()) {
        state.SkipWithError("the sample content needs /usr/bin/python3 with PIL");
        return;
    }
    OpenToolkit();
    InitDialogLists();
    const IupDriver* previous = iupkrInstallDriver();
    int elements = 0;
    // Each pass maps a freshly built dialog, with building and destroying kept off the clock. A
    // change that moves either outside the paused stretches would mix it into the mapping time.
    for (auto _ : state) {
        state.PauseTiming();
        Ihandle* dlg = MakeDialog300(&elements);
        state.ResumeTiming();
        IupMap(dlg);
        state.PauseTiming();
        IupDestroy(dlg);
        state.ResumeTiming();
    }
    state.counters["elements"] = elements;
    // The earlier driver comes back only after the last dialog is destroyed, so every dialog is
    // torn down under the driver that mapped it.
    iupdrvInstall(previous);
    FreeDialogLists();
    CloseToolkit();
    AFont::ReleaseDefaultFont();
}

void BM_Refresh300(benchmark::State& state)
{
    if (!OpenWidgets()) {
        state.SkipWithError("the sample content needs /usr/bin/python3 with PIL");
        return;
    }
    OpenToolkit();
    InitDialogLists();
    const IupDriver* previous = iupkrInstallDriver();
    int elements = 0;
    Ihandle* dlg = MakeDialog300(&elements);
    // Mapped once, off the clock; the loop then refreshes the same live widgets again and again.
    IupMap(dlg);
    for (auto _ : state)
        IupRefresh(dlg);
    state.counters["elements"] = elements;
    // The dialog has to go first, while its driver, the dialog lists and the toolkit's tables are
    // still in place.
    IupDestroy(dlg);
    iupdrvInstall(previous);
    FreeDialogLists();
    CloseToolkit();
    AFont::ReleaseDefaultFont();
}

}  // namespace

// Each table benchmark is registered with the same sizes as its map counterpart, so results pair
// up by argument.
BENCHMARK(BM_ItableSetGet)->Arg(16)->Arg(50)->Arg(400);
BENCHMARK(BM_UnorderedMapSetGet)->Arg(16)->Arg(50)->Arg(400);
BENCHMARK(BM_ItableLookup)->Arg(50)->Arg(400);
BENCHMARK(BM_UnorderedMapLookup)->Arg(50)->Arg(400);
BENCHMARK(BM_Layout300);
BENCHMARK(BM_Map300);
BENCHMARK(BM_Refresh300);
