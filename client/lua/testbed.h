// The test-bed run: when config.ini names a test-bed script (section "Testbed", key "file"),
// the game routine runs that script once in place of the normal start. Before it runs, the
// test bed's own settings take effect:
//   [Testbed] serverport=N   the game server's port for this run (1 to 65535; otherwise the
//                            standard port 21141 stays), so that a run can be aimed at a test
//                            server on another port;
// and the script gets the function Testbed.GameLoop(), which runs the game's main loop (frame
// ticks until the quit flag is set, the window goes or a modal dialog's loop is left), so that
// a test-bed script can log in and receive the server's events, which arrive during the frame
// ticks, Testbed.GetCamera(), which answers the camera record's view position and rows, and
// Testbed.GetCommandValue(name), the input manager's value of an input command (what the
// flight control reads). They do not exist outside a test-bed run.
#pragma once

class WHXMClientInst;

// The server port of [Testbed] serverport, or 0 when the key is missing or out of range.
int GetTestbedServerPort();

// Whether config.ini names a test-bed script: the state then has the table Testbed.
bool IsTestbedRun();

// Applies the test bed's settings to the network client (null allowed).
void PrepareTestbed(WHXMClientInst* net);
