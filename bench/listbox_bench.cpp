// Adding 1,000 and 10,000 rows of two cells to a list box and laying them out (counter
// "per_row", seconds), and a pointer move over a filled list.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "zr/kernel/zrlog.h"
#include "zr/zriface/zrlistbox.h"

namespace {

// Fills a ZRListBox with ready-made cell windows, then times either the filling or a pointer
// moving over the result. Both benchmarks go through Fill, which expects a second column to exist
// and two windows for each row. The windows belong to Cells and the list is handed raw pointers,
// so in both benchmarks the list is destroyed before them. Log output during the row benchmark
// goes to a log that drops it.
class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};

struct Cells {
    explicit Cells(int rows)
    {
        // Row i uses windows 2i and 2i + 1, so 1,000 rows need 2,000 windows.
        for (int i = 0; i < 2 * rows; i++) {
            windows.push_back(std::make_unique<ZRWnd>(nullptr, nullptr));
            windows.back()->SetSize(90, 18);
        }
    }
    // Holding pointers keeps each window at a fixed address while the vector grows.
    std::vector<std::unique_ptr<ZRWnd>> windows;
};

void Fill(ZRListBox& list, Cells& cells, int rows)
{
    for (int i = 0; i < rows; i++) {
        const int r = list.AddRow(cells.windows[size_t(2 * i)].get());
        // The second cell goes to the row index AddRow returned, in column 1, which both callers
        // insert before filling.
        list.SetCell(cells.windows[size_t(2 * i + 1)].get(), r, 1);
    }
    // Layout is requested once, after the last row.
    list.UpdateLayout();
}

void BM_AddRows(benchmark::State& state)
{
    // SetGameLog gets the address and nothing here resets it, so the log is static to outlive this
    // function.
    static QuietLog log;
    SetGameLog(&log);
    const int rows = int(state.range(0));
    ZRWnd root(nullptr, nullptr);
    root.SetSize(1280, 720);
    for (auto _ : state) {
        state.PauseTiming();
        Cells cells(rows);
        auto list = std::make_unique<ZRListBox>(nullptr, &root);
        list->SetPos(10, 10);
        list->SetSize(400, 300);
        list->SetColumnWidth(0, 100);
        list->InsertColumn(1, nullptr, 100);
        state.ResumeTiming();
        Fill(*list, cells, rows);
        state.PauseTiming();
        // The list must go while the windows it was given still exist; cells is destroyed at the
        // end of the loop body.
        list.reset();
        state.ResumeTiming();
    }
    // Seconds per row (shown with its SI prefix, "n" for nanoseconds).
    state.counters["per_row"] = benchmark::Counter(
        double(rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AddRows)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_MouseMove(benchmark::State& state)
{
    const int rows = int(state.range(0));
    ZRWnd root(nullptr, nullptr);
    root.SetSize(1280, 720);
    Cells cells(rows);
    ZRListBox list(nullptr, &root);
    list.SetPos(10, 10);
    list.SetSize(400, 300);
    list.SetColumnWidth(0, 100);
    list.InsertColumn(1, nullptr, 100);
    Fill(list, cells, rows);
    float y = 20;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.OnMouseMove(0, 150, y));
        benchmark::DoNotOptimize(list.RowFromPoint(150, y));
        // y climbs from 20 by 7 to 293 and then returns to 20, which stays inside the list's span
        // of 10 to 310.
        y = y > 290 ? 20 : y + 7;
    }
}
BENCHMARK(BM_MouseMove)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
