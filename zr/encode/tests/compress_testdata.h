// Test inputs and helpers shared by the compressor tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "zr/encode/lzhuf.h"

// Codes a chosen sequence of literal symbols with the LZHUF model, without the match finder:
// the result is a valid stream that decodes to exactly these bytes. Lets a test pick symbol
// frequencies that no input the match finder parses would give.
struct LzhufTestAccess {
    static std::vector<unsigned char> CodeLiterals(const std::vector<unsigned char>& text, int* longest) {
        LZHUF e;
        std::vector<unsigned char> out(text.size() * 5 + 16);
        e.m_out = out.data();
        e.m_outLeft = out.size();
        e.m_written = 0;
        *longest = 0;
        for (unsigned char c : text) {
            int len = 0;
            for (int k = e.m_prnt[c + LZHUF::T]; k != LZHUF::R; k = e.m_prnt[k]) len++;
            if (len > *longest) *longest = len;
            if (!e.EncodeChar(c)) return {};
        }
        if (e.m_putlen && !e.PutByte(uint8_t(e.m_putbuf >> 8))) return {};
        out.resize(e.m_written);
        return out;
    }
};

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
// never used sit deep in the adaptive code tree (codes of 15 or 16 bits).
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

// Literals whose counts make the adaptive tree a chain nine levels deep above the 305 symbols
// never used (each next weight just above the subtree below it: 305, 306, 307, 612, 919 ...),
// so the rare bytes at the end get codes of 17 and 18 bits; the root stays below 0x8000.
inline Bytes DeepTreeLiterals(uint32_t seed) {
    const unsigned weights[9] = {306, 307, 612, 919, 1531, 2450, 3981, 6431, 10412};
    Bytes pool;
    for (int k = 0; k < 9; k++) pool.insert(pool.end(), weights[k] - 1, static_cast<unsigned char>('A' + k));
    std::mt19937 rng(seed);
    std::shuffle(pool.begin(), pool.end(), rng);
    for (const char* p = "rare!"; *p; p++) pool.push_back(static_cast<unsigned char>(*p));
    return pool;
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
