// Ours against a peer in one process: every benchmark iteration is one round that times a
// batch of our calls and a batch of the peer's back to back (which goes first alternates from
// round to round), and the counters report the median over the rounds of ours / peer
// ("x_peer", lower is better) and the median time of one call of each.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace peerrounds {

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    const size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + ptrdiff_t(mid), v.end());
    double m = v[mid];
    if (v.size() % 2 == 0)
        m = (m + *std::max_element(v.begin(), v.begin() + ptrdiff_t(mid))) / 2;
    return m;
}

template <class F>
double TimeBatch(F& f, int batch)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < batch; i++)
        f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// batch: calls of each side per round, enough for a round to outlast the clock's grain.
template <class Ours, class Peer>
void Run(benchmark::State& state, int batch, Ours ours, Peer peer)
{
    // One untimed call of each warms caches and lazy set-ups.
    ours();
    peer();
    std::vector<double> ratios, oursTimes, peerTimes;
    bool oursFirst = true;
    for (auto _ : state) {
        double o, p;
        if (oursFirst) {
            o = TimeBatch(ours, batch);
            p = TimeBatch(peer, batch);
        } else {
            p = TimeBatch(peer, batch);
            o = TimeBatch(ours, batch);
        }
        oursFirst = !oursFirst;
        if (p > 0)
            ratios.push_back(o / p);
        oursTimes.push_back(o / batch);
        peerTimes.push_back(p / batch);
    }
    state.counters["x_peer"] = Median(ratios);
    state.counters["ours_ns"] = Median(oursTimes) * 1e9;
    state.counters["peer_ns"] = Median(peerTimes) * 1e9;
    state.SetItemsProcessed(state.iterations() * batch);
}

}  // namespace peerrounds
