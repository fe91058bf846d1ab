// The toolkit's timers (class "timer"), advanced by the frame tick.
#pragma once

// Registers the class; called by IupOpen.
void iupkrTimerOpen();
// Advances the toolkit time by dt seconds and fires the timers whose period has passed.
void iupkrTimerTick(float dt);
// Forgets every running timer (the toolkit closes).
void iupkrTimerCloseAll();
