// enctables: makes the EncodeBuffer code tables from frequency dumps.
//
//   enctables [--max-length N] [--tables N] [--check] FREQUENCIES OUTPUT.cpp
//
// FREQUENCIES is a dump in the form DumpEncodeFrequencies writes:
//   frequency table 5 (ASCII):
//   20: 812|21:   3|...          (eight "byte:count" entries a line, all-zero lines left out)
// For each table the tool builds an optimal prefix code over all 256 byte values whose codes
// are at most N bits long (25 by default; package-merge), with every byte that was never seen
// counted once so that it still gets a code. The codes are canonical (shorter codes first, equal
// lengths in byte order). It writes the lengths, the left-aligned codes and the 510-entry decode
// tree of every table as C++ source. With --check it compares instead of writing and exits 1
// when OUTPUT differs.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Table {
    std::string name;
    std::array<uint64_t, 256> counts{};
    bool present = false;
};

[[noreturn]] void Fail(const std::string& why) {
    fprintf(stderr, "enctables: %s\n", why.c_str());
    exit(2);
}

std::vector<Table> ReadDump(const char* path, int tables) {
    std::ifstream in(path);
    if (!in) Fail(std::string("cannot open ") + path);
    std::vector<Table> out(tables);
    for (int t = 0; t < tables; ++t) out[t].name = "table " + std::to_string(t);
    int current = -1;
    std::string line;
    int lineno = 0;
    while (std::getline(in, line)) {
        ++lineno;
        if (line.empty()) continue;
        int number;
        char name[64];
        if (sscanf(line.c_str(), "frequency table %d (%63[^)]):", &number, name) == 2) {
            if (number < 0 || number >= tables) Fail("table number out of range on line " + std::to_string(lineno));
            current = number;
            out[current].name = name;
            out[current].present = true;
            continue;
        }
        if (current < 0) Fail("counts before a table header on line " + std::to_string(lineno));
        std::stringstream entries(line);
        std::string entry;
        while (std::getline(entries, entry, '|')) {
            unsigned byte;
            long long count;
            if (sscanf(entry.c_str(), "%x:%lld", &byte, &count) != 2 || byte > 255)
                Fail("bad entry '" + entry + "' on line " + std::to_string(lineno));
            // The dump prints 32-bit counters as signed numbers.
            if (count < 0) count += 4294967296LL;
            out[current].counts[byte] = static_cast<uint64_t>(count);
        }
    }
    return out;
}

// Optimal code lengths no longer than maxlen (package-merge).
std::array<int, 256> CodeLengths(const std::array<uint64_t, 256>& counts, int maxlen) {
    struct Item {
        uint64_t weight;
        std::array<uint8_t, 256> uses;  // how often each byte occurs in this item
    };
    std::vector<Item> leaves;
    for (int s = 0; s < 256; ++s) {
        Item item{counts[s] ? counts[s] : 1, {}};
        item.uses[s] = 1;
        leaves.push_back(item);
    }
    std::vector<int> order(256);
    for (int s = 0; s < 256; ++s) order[s] = s;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return leaves[a].weight < leaves[b].weight; });
    std::vector<Item> sorted;
    for (int s : order) sorted.push_back(leaves[s]);

    std::vector<Item> list = sorted;
    for (int level = 1; level < maxlen; ++level) {
        std::vector<Item> packages;
        for (size_t i = 0; i + 1 < list.size(); i += 2) {
            Item p{list[i].weight + list[i + 1].weight, {}};
            for (int s = 0; s < 256; ++s) p.uses[s] = static_cast<uint8_t>(list[i].uses[s] + list[i + 1].uses[s]);
            packages.push_back(p);
        }
        std::vector<Item> merged;
        size_t a = 0, b = 0;
        while (a < sorted.size() || b < packages.size()) {
            if (b == packages.size() || (a < sorted.size() && sorted[a].weight <= packages[b].weight))
                merged.push_back(sorted[a++]);
            else
                merged.push_back(packages[b++]);
        }
        list.swap(merged);
    }
    std::array<int, 256> lengths{};
    for (size_t i = 0; i < 2 * 256 - 2; ++i)
        for (int s = 0; s < 256; ++s) lengths[s] += list[i].uses[s];
    return lengths;
}

struct Code {
    std::array<int, 256> lengths;
    std::array<uint32_t, 256> codes;
    std::array<uint16_t, 510> tree;
};

Code BuildCode(const std::array<int, 256>& lengths) {
    Code c{lengths, {}, {}};
    // Kraft sum in units of 2^-32: a complete code sums to exactly 2^32.
    uint64_t kraft = 0;
    for (int s = 0; s < 256; ++s) {
        if (lengths[s] < 1 || lengths[s] > 31) Fail("code length out of range");
        kraft += uint64_t{1} << (32 - lengths[s]);
    }
    if (kraft != (uint64_t{1} << 32)) Fail("code lengths are not a complete prefix code");

    std::vector<int> order(256);
    for (int s = 0; s < 256; ++s) order[s] = s;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lengths[a] < lengths[b]; });
    uint64_t code = 0;
    int prev = lengths[order[0]];
    for (int s : order) {
        code <<= (lengths[s] - prev);
        prev = lengths[s];
        c.codes[s] = static_cast<uint32_t>(code << (32 - lengths[s]));
        ++code;
    }

    // Decode tree: internal nodes numbered from the root 510 downwards as they are first needed.
    const uint16_t kEmpty = 0xFFFF;
    c.tree.fill(kEmpty);
    int next = 510;
    --next;
    for (int s : order) {
        int node = 510;
        for (int i = 0; i < lengths[s]; ++i) {
            int bit = (c.codes[s] >> (31 - i)) & 1;
            uint16_t& child = c.tree[2 * (node - 256) + bit];
            if (i == lengths[s] - 1) {
                if (child != kEmpty) Fail("code collision");
                child = static_cast<uint16_t>(s);
            } else {
                if (child == kEmpty) {
                    if (next < 256) Fail("too many internal nodes");
                    child = static_cast<uint16_t>(next--);
                } else if (child < 256) {
                    Fail("code is not prefix-free");
                }
                node = child;
            }
        }
    }
    if (next != 255) Fail("tree does not use 255 internal nodes");
    for (uint16_t e : c.tree)
        if (e == kEmpty) Fail("tree has an empty child");
    return c;
}

std::string Generate(const std::vector<Table>& tables, int maxlen, const char* freqpath) {
    std::vector<Code> codes;
    for (const Table& t : tables) codes.push_back(BuildCode(CodeLengths(t.counts, maxlen)));
    const int n = static_cast<int>(tables.size());
    std::string out;
    char buf[256];
    out += "// The EncodeBuffer code tables. Generated by tools/enctables from tools/enctables/frequencies.txt\n";
    out += "// (maximum code length " + std::to_string(maxlen) + "); do not edit, run `ninja enctables_regen`.\n";
    out += "#include \"zr/encode/encodebuffer.h\"\n\n";
    out += "// Per table: its name, shortest and longest code length.\n";
    for (int t = 0; t < n; ++t) {
        int lo = 99, hi = 0;
        for (int l : codes[t].lengths) lo = std::min(lo, l), hi = std::max(hi, l);
        snprintf(buf, sizeof buf, "//   %2d %-14s %2d-%2d bits%s\n", t, tables[t].name.c_str(), lo, hi,
                 tables[t].present ? "" : " (no data: uniform)");
        out += buf;
    }
    out += "\nconst uint8_t g_EncodeLengths[kEncodeTableCount][256] = {\n";
    for (int t = 0; t < n; ++t) {
        out += "    {  // " + std::to_string(t) + " " + tables[t].name + "\n";
        for (int s = 0; s < 256; ++s) {
            snprintf(buf, sizeof buf, "%s%2d,%s", s % 16 == 0 ? "        " : " ", codes[t].lengths[s],
                     s % 16 == 15 ? "\n" : "");
            out += buf;
        }
        out += "    },\n";
    }
    out += "};\n\nconst uint32_t g_EncodeCodes[kEncodeTableCount][256] = {\n";
    for (int t = 0; t < n; ++t) {
        out += "    {  // " + std::to_string(t) + " " + tables[t].name + "\n";
        for (int s = 0; s < 256; ++s) {
            snprintf(buf, sizeof buf, "%s0x%08x,%s", s % 8 == 0 ? "        " : " ", codes[t].codes[s],
                     s % 8 == 7 ? "\n" : "");
            out += buf;
        }
        out += "    },\n";
    }
    out += "};\n\nconst uint16_t g_EncodeTrees[kEncodeTableCount][kEncodeTreeSize] = {\n";
    for (int t = 0; t < n; ++t) {
        out += "    {  // " + std::to_string(t) + " " + tables[t].name + "\n";
        for (int i = 0; i < 510; ++i) {
            snprintf(buf, sizeof buf, "%s%3d,%s", i % 16 == 0 ? "        " : " ", codes[t].tree[i],
                     (i % 16 == 15 || i == 509) ? "\n" : "");
            out += buf;
        }
        out += "    },\n";
    }
    out += "};\n";
    (void)freqpath;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int maxlen = 25;
    int tables = 31;
    bool check = false;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--max-length") && i + 1 < argc) {
            maxlen = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--tables") && i + 1 < argc) {
            tables = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--check")) {
            check = true;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2 || maxlen < 8 || maxlen > 25 || tables < 1) {
        fprintf(stderr, "usage: enctables [--max-length 8..25] [--tables N] [--check] FREQUENCIES OUTPUT.cpp\n");
        return 2;
    }
    std::string text = Generate(ReadDump(files[0], tables), maxlen, files[0]);
    if (check) {
        std::ifstream in(files[1], std::ios::binary);
        std::stringstream have;
        have << in.rdbuf();
        if (!in || have.str() != text) {
            fprintf(stderr, "enctables: %s is not what %s gives; run `ninja enctables_regen`\n", files[1], files[0]);
            return 1;
        }
        return 0;
    }
    FILE* f = fopen(files[1], "wb");
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0) {
        fprintf(stderr, "enctables: cannot write %s\n", files[1]);
        return 2;
    }
    return 0;
}
