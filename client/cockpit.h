// The cockpit model's switch and visibility: a mesh drawn around the viewer in the cockpit
// view and in VR mode.
#pragma once

// Stores the enabled flag (non-zero: on).
void SetCockpitEnabled(int on);
int IsCockpitEnabled();
// The visibility rule: enabled; no cinematic runs or the running one shows the cockpit; and
// either camera mode 0 or 1 with a controlled ship, or camera mode 6 with a camera target
// while a demo plays back.
bool IsCockpitVisible();
