/*
 * Tracks the keyboard focus and the mouse capture in two static pointers shared by all targets,
 * which own nothing. A focus change runs the old target's notices first, then moves the pointer,
 * then tells the new owner.
 */
#include "zr/zriface/cmdtarget.h"

CmdTarget* CmdTarget::s_focus = nullptr;
CmdTarget* CmdTarget::s_capture = nullptr;

CmdTarget::CmdTarget(CmdTarget* owner)
    : m_id(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this))), m_owner(owner)
{
}

CmdTarget::~CmdTarget()
{
    // The derived object is already gone here, so the pure virtual OnLoseFocus cannot be called.
    if (s_focus == this)
        s_focus = nullptr;
    if (s_capture == this)
        s_capture = nullptr;
    if (m_destroyhook)
        m_destroyhook->OnTargetDestroyed(this);
}

CmdTarget* CmdTarget::SetFocus()
{
    CmdTarget* previous = s_focus;
    if (previous && previous != this) {
        previous->OnLoseFocus();
        if (previous->m_owner)
            previous->m_owner->OnCommand(previous->m_id, kCmdFocus, kCmdFocusLost, 0, 0);
    }
    s_focus = this;
    if (m_owner)
        m_owner->OnCommand(m_id, kCmdFocus, kCmdFocusGained, 0, 0);
    return previous;
}

void CmdTarget::KillFocus()
{
    CmdTarget* focus = s_focus;
    if (focus) {
        focus->OnLoseFocus();
        if (focus->m_owner)
            focus->m_owner->OnCommand(focus->m_id, kCmdFocus, kCmdFocusLost, 0, 0);
    }
    // Cleared last, so GetFocus still names the old target during the notices.
    s_focus = nullptr;
}

CmdTarget* CmdTarget::SetCapture()
{
    CmdTarget* previous = s_capture;
    s_capture = this;
    return previous;
}

void CmdTarget::ReleaseCapture()
{
    s_capture = nullptr;
}
