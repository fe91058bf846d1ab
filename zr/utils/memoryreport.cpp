#include "zr/utils/memoryreport.h"

#include <cstdio>

size_t MemoryReport::Add(const std::string& name, size_t bytes)
{
    // multimap::insert places a new element after the existing equal keys.
    entries.insert({bytes, name});
    return bytes;
}

void WriteMemoryReport(const MemoryReport& report, const char* path)
{
    FILE* f = std::fopen(path, "w");
    if (!f)
        return;
    for (auto it = report.entries.rbegin(); it != report.entries.rend(); ++it)
        std::fprintf(f, "%10zu %s\n", it->first, it->second.c_str());
    std::fclose(f);
}
