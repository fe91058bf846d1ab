// The memory-usage report: reporters add one entry per holder (a dotted name and the bytes
// it holds); the dump lists the biggest holders first.
#pragma once

#include <cstddef>
#include <map>
#include <string>

struct MemoryReport {
    // Ascending byte counts; equal counts in the order they were added.
    std::multimap<size_t, std::string> entries;

    // Adds (name, bytes) after the existing entries of the same byte count; returns bytes so
    // that a report operation can add its parts' results to its own total.
    size_t Add(const std::string& name, size_t bytes);
};

// Creates or truncates the file and writes "%10zu %s\n" per entry, the largest count first
// and, among equal counts, the most recently added first. Writes nothing when the file
// cannot be opened.
void WriteMemoryReport(const MemoryReport& report, const char* path);
