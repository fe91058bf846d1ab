/*
 * Keeps the host's modifier and cursor queries and calls them afresh on each request, answering 0
 * or null when none is installed; the other hooks are handed on to the modules that use them.
 */
#include "iup/controls/iupkr_hosthooks.h"

#include "iup/controls/iupjoystick.h"
#include "iup/controls/iupnavmap.h"
#include "zr/supervisor/scene/uispace.h"
#include "zr/zriface/dialoglists.h"

namespace {
uint32_t (*s_modifiers)() = nullptr;
GMouse* (*s_cursor)() = nullptr;
}

void iupkrSetModifierQuery(uint32_t (*query)()) { s_modifiers = query; }

bool iupkrModifierQueryInstalled() { return s_modifiers != nullptr; }

uint32_t iupkrModifierKeys() { return s_modifiers ? s_modifiers() : 0; }

void iupkrSetCursorQuery(GMouse* (*query)()) { s_cursor = query; }

bool iupkrCursorQueryInstalled() { return s_cursor != nullptr; }

GMouse* iupkrCursorWidget() { return s_cursor ? s_cursor() : nullptr; }

// Every hook is replaced, so a host that changes one must fill in the others again.
void InstallToolkitHostHooks(const ToolkitHostHooks& hooks)
{
    SetNestedFrameLoop(hooks.frameLoop);
    SetUIPointerQuery(hooks.pointer);
    SetDialogHeadMouseQuery(hooks.headMouseMode);
    iupkrSetPrimitives(hooks.primitives);
    iupkrSetModifierQuery(hooks.modifierKeys);
    iupkrSetCursorQuery(hooks.cursor);
}
