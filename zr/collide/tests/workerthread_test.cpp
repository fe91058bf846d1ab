/*
 * Drives the worker template through a small job type: push jobs, raise go, wait for done, then
 * pop results. The tests read what the worker wrote only after a done signal or a join, which is
 * why the sinks and the start counter are plain ints.
 */
#include "zr/collide/workerthread.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

struct Job {
    int value = 0;
    int* sink = nullptr;  // written by the worker, read by the owner after done
};

struct Squarer : ZRWorkerThread<Job, Job, 8> {
    int started = 0;
    ~Squarer() override { Stop(); }
    void OnStart() override { ++started; }
    bool Process(const Job& job, Job& result) override
    {
        // The sink is written even for jobs without a result, which proves that those ran as well.
        if (job.sink) *job.sink = job.value * 10;
        result.value = job.value * job.value;
        return job.value % 3 != 0;  // multiples of 3 give no result
    }
};

}  // namespace

TEST(ZRWorkerThread, RoundsOfJobsAndResults)
{
    Squarer w;
    w.Start();
    std::vector<int> sinks(7);
    // Seven jobs a round in a ring of 8 slots shift the starting slot each time, so the
    // wrap-around is hit at every position.
    for (int round = 0; round < 50; ++round) {
        for (int i = 1; i <= 7; ++i) ASSERT_TRUE(w.PushJob({i + round, &sinks[i - 1]}));
        EXPECT_TRUE(w.InputFull());  // 8 slots, one stays empty
        EXPECT_FALSE(w.PushJob({99, nullptr}));
        w.RunJobs();
        EXPECT_EQ(w.PendingJobs(), 0u);
        std::vector<int> got;
        Job r;
        while (w.PopResult(r)) got.push_back(r.value);
        std::vector<int> expect;
        // One worker and first-in, first-out rings keep the results in push order.
        for (int i = 1; i <= 7; ++i)
            if ((i + round) % 3 != 0) expect.push_back((i + round) * (i + round));
        EXPECT_EQ(got, expect);
        for (int i = 1; i <= 7; ++i) EXPECT_EQ(sinks[i - 1], (i + round) * 10);
    }
    w.Stop();
    EXPECT_FALSE(w.Running());
    EXPECT_EQ(w.started, 1);
}

TEST(ZRWorkerThread, GoWithoutJobsAndRestart)
{
    Squarer w;
    w.Start();
    w.RunJobs();  // an empty round still answers done
    Job r;
    EXPECT_FALSE(w.PopResult(r));
    w.Stop();
    w.Start();
    w.PushJob({2, nullptr});
    w.RunJobs();
    ASSERT_TRUE(w.PopResult(r));
    EXPECT_EQ(r.value, 4);
    // OnStart runs once per Start, so a restart counts again.
    EXPECT_EQ(w.started, 2);
}

TEST(ZRWorkerThread, SeveralWorkersInTurn)
{
    std::vector<Squarer> pool(4);
    for (auto& w : pool) w.Start();
    // Each worker gets 5 jobs, below the 7 a ring can hold.
    for (int i = 1; i <= 20; ++i) pool[i % 4].PushJob({i, nullptr});
    // All are released before any wait, so they can run side by side; a done flag stays set until
    // its WaitDone.
    for (auto& w : pool) w.RaiseGo();
    for (auto& w : pool) w.WaitDone();
    int count = 0;
    Job r;
    for (auto& w : pool)
        while (w.PopResult(r)) ++count;
    EXPECT_EQ(count, 20 - 6);  // 3, 6, ... 18 give nothing
    for (auto& w : pool) w.Stop();
}
