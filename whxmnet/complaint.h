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

// For complaints written otherwise (several lines, or not through the log): whether one of the
// kind (any address that stays the same for it, such as a format) may be written now, counted
// against its limit. When it may, held gets the number held back since the kind's last line.
bool TakeComplaint(const void* kind, unsigned* held);

// The clock of the limit, in milliseconds (the steady clock unless a test sets its own;
// null restores it).
using ComplaintClock = uint64_t (*)();
void SetComplaintClock(ComplaintClock clock);
// Forgets every kind's last line and count.
void ResetComplaints();
