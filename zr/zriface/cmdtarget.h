// CmdTarget: everything that takes keyboard and mouse input or sends and receives interface
// notifications. The process holds one keyboard focus target and one mouse capture target.
#pragma once

#include <cstdint>

class CmdTarget;

// Told when a target dies (its first virtual operation gets the dying target).
class CmdTargetDestroyHook {
public:
    virtual void OnTargetDestroyed(CmdTarget* target) = 0;

protected:
    ~CmdTargetDestroyHook() = default;
};

// Notification codes sent to an owner through OnCommand.
enum : int {
    kCmdMouseEnter = 159,
    kCmdMouseLeave = 160,
    kCmdFocus = 173,       // value kCmdFocusGained or kCmdFocusLost
    kCmdFocusGained = 174,
    kCmdFocusLost = 175,
};

class CmdTarget {
public:
    explicit CmdTarget(CmdTarget* owner = nullptr);
    CmdTarget(const CmdTarget&) = delete;
    CmdTarget& operator=(const CmdTarget&) = delete;

    // Clears the focus and the capture when they name this target (silently), then calls the
    // destroy hook.
    virtual ~CmdTarget();
    // A notification from the target with that id; x and y carry the further values of the
    // codes that have them (list rows), 0 otherwise. Answers what the notifier is handed back
    // (a toolkit callback's answer to a pan code or menu item), 0 for the rest.
    virtual int OnCommand(uint64_t id, int code, intptr_t value, float x, float y) = 0;
    virtual void EmptyHook() {}
    virtual void OnChar(unsigned char character, unsigned modifiers) = 0;
    // Non-zero when handled.
    virtual int OnKey(int key, int down, unsigned modifiers) = 0;
    virtual int OnMouseMove(unsigned flags, float x, float y) = 0;
    virtual int OnMouseButton(unsigned button, unsigned flags, float x, float y) = 0;
    // Makes this the focus target; the previous one (told OnLoseFocus, its owner 173/175)
    // is returned. The own owner is told 173/174, also when the focus was here already.
    virtual CmdTarget* SetFocus();
    // Takes the focus from whichever target holds it.
    virtual void KillFocus();
    virtual void OnLoseFocus() = 0;
    // Makes this the capture target; nobody is told. Returns the previous one.
    virtual CmdTarget* SetCapture();
    // Clears the capture, whichever target holds it.
    virtual void ReleaseCapture();

    static CmdTarget* GetFocus() { return s_focus; }
    static CmdTarget* GetCapture() { return s_capture; }

    uint64_t m_id;
    CmdTarget* m_owner;
    CmdTargetDestroyHook* m_destroyhook = nullptr;

private:
    static CmdTarget* s_focus;
    static CmdTarget* s_capture;
};
