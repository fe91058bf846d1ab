/*
 * One pass over the table both logs and counts, keeping no state.
 */
#include "zr/kernel/hookcheck.h"

#include "zr/kernel/zrlog.h"

int CheckHooks(const HookCheck* hooks, int count)
{
    int missing = 0;
    for (int i = 0; i < count; i++) {
        const HookCheck& h = hooks[i];
        // A null query counts as unset and isn't called.
        if (h.installed && h.installed())
            continue;
        LogPrintf("hook not installed: %s%s\n", h.name, h.optional ? " (optional)" : "");
        if (!h.optional)
            missing++;
    }
    return missing;
}
