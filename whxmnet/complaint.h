// Complaints about what a peer sent. A hostile or broken server can send the same damage
// thousands of times a second, so of each kind of complaint (its format) only the first few
// of a second are written; the ones held back after them are counted, and their number is
// written with the next line of that kind in a later second.
#pragma once

#include <cstdint>

#include "zr/kernel/zrlog.h"

// Lines of one kind written within a second before the rest is held back.
constexpr unsigned kComplaintsPerSecond = 5;

// Formats and logs a complaint as LogPrintf does, within the limit of its kind.
void LogComplaint(const char* format, ...) ZR_PRINTF(1, 2);

// The clock of the limit, in milliseconds (the steady clock unless a test sets its own;
// null restores it).
using ComplaintClock = uint64_t (*)();
void SetComplaintClock(ComplaintClock clock);
// Forgets every kind's last line and count.
void ResetComplaints();
