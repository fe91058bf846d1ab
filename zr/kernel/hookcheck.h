// The start-up check of the hooks that higher layers install into lower ones: every hook of
// a table is asked whether it is set, and each unset one is logged by name.
#pragma once

struct HookCheck {
    const char* name;
    bool (*installed)();
    // Left unset on purpose (the table gives the reason beside the row): its line carries
    // "(optional)" and it does not count as missing.
    bool optional = false;
};

// Logs "hook not installed: <name>" (with " (optional)" for an optional one) for each unset
// hook, in the table's order; answers the number of unset hooks that are not optional.
int CheckHooks(const HookCheck* hooks, int count);
