// The visual-quality presets over the graphics configuration variables: applying one of the
// six presets (or the one the video memory selects on a first start) and recognising which
// preset the current settings are.
#pragma once

// Preset 0 chooses by the video driver's memory (up to 16 MiB 1, 32 MiB 2, 64 MiB 3,
// 128 MiB 4, 256 MiB 5, more 6), and only while rHiRezBK is -1 (no preset chosen yet);
// presets 1 to 6 set rglow, rHiRezBK, rDoSpaceJunk, rDoFogBlobs, rDoEffects and the two
// level-of-detail biases with their levels and offset; any other value applies preset 3's
// values. Preset 6 also sets the supervisor's glow quality to 1 (when a supervisor exists).
void ApplyVisualQuality(int preset);
// The preset chosen by video memory (bytes, as the driver reports it).
int VisualQualityPresetForMemory(unsigned videoMemory);

// preset when the current settings equal it (see the .cpp for the compared settings), else 0.
// Presets 3 and 4 share their settings apart from rglow: with those settings the answer
// follows rglow (0 gives 3, 1 gives 4) whichever of the two was asked.
int MatchVisualQualityPreset(int preset);


struct OptionTable;

// The graphics option table (background, effects and space-junk detail, fog blobs, the two
// level-of-detail levels, glow, resource preloading, the frame-rate cap), filled from the
// settings; reading clamps rHiRezBK, rDoEffects, rDoSpaceJunk and rDoFogBlobs into their
// ranges and stores them back. The table is one static object.
OptionTable* GetGraphicsOptionTable();
// Writes the table's choices back into the settings (the frame-rate cap only when it changed).
void ApplyGraphicsOptions(const OptionTable* table);

// The game option table: chat filter, the seven channel filters, auto aim, auto fire (VR mode
// only), auto dock, the flight camera, the cinematic camera (outside VR mode only) and the
// simulated VR switch (only while VR mode and fakevrmode agree).
OptionTable* GetGameOptionTable();
void ApplyGameOptions(const OptionTable* table);
