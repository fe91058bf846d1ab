// Test inputs and helpers shared by the compressor tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace compress_test {

using Bytes = std::vector<unsigned char>;

// Uniform random bytes; with noZero the bytes are 1-255.
inline Bytes RandomBytes(size_t n, uint32_t seed, bool noZero = false) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = noZero ? static_cast<unsigned char>(1 + rng() % 255) : static_cast<unsigned char>(rng());
    return out;
}

// Word salad with spaces and line breaks: many matches, no zero bytes.
inline Bytes TextBytes(size_t n, uint32_t seed) {
    static const char* const words[] = {
        "the", "ship", "docks", "at", "station", "sector", "cargo", "missile", "beam", "trade",
        "pilot", "engine", "shield", "nav", "point", "convoy", "asteroid", "mining", "laser",
        "faction", "of", "and", "to", "with", "hull", "warp", "gate", "fleet", "ore", "credits"};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        s += words[rng() % (sizeof words / sizeof *words)];
        s += (rng() % 11 == 0) ? ".\n" : " ";
    }
    s.resize(n);
    return Bytes(s.begin(), s.end());
}

// Runs of one byte whose lengths follow a skewed distribution, each after a random byte, then
// every byte value once: the match-length symbols get Fibonacci-like weights, so the symbols
// never used sit deep in the adaptive code tree (codes of 16 bits, the most a byte pair holds).
inline Bytes SkewedBytes(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<double> w;
    for (double x = 1; w.size() < 20; x *= 1.618) w.push_back(x);
    std::discrete_distribution<int> pick(w.begin(), w.end());
    Bytes out;
    for (int i = 0; i < 20000; i++) {
        out.push_back(static_cast<unsigned char>(1 + rng() % 255));
        out.insert(out.end(), size_t(3 + pick(rng)), 'a');
    }
    for (int c = 1; c < 256; c++) out.push_back(static_cast<unsigned char>(c));
    return out;
}

inline Bytes ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const Bytes& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

inline bool HaveProgram(const std::string& check) {
    return std::system((check + " >/dev/null 2>&1").c_str()) == 0;
}

// A scratch directory that lives as long as the object.
class ScratchDir {
public:
    ScratchDir() {
        char tmpl[] = "/tmp/kr-compress-XXXXXX";
        const char* dir = mkdtemp(tmpl);
        path_ = dir ? dir : "";
    }
    ~ScratchDir() {
        if (!path_.empty()) std::filesystem::remove_all(path_);
    }
    bool ok() const { return !path_.empty(); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace compress_test
