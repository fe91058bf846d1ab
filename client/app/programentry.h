// The program entry: puts the process into a known state (working directory, standard
// output), reports the machine, mounts the resource archives in their fixed order and runs
// the game main.
#pragma once

#include <string>
#include <vector>

// The whole program: the process's exit status.
int ProgramEntry(int argc, char** argv);

// The operating system's build string into buffer; 1 when found.
int GetOSBuildVersion(char* buffer, int length);

// The processor line and the hardware line of the start-up report (standard output).
void PrintHardwareInfo();

// The 24 archive names in mount order: media.tlb, media2.tlb ... media23.tlb, demos.tlb.
std::vector<std::string> GetArchiveNames();

// Mounts every archive in order; an archive answering 2 (not valid) is deleted together with
// "kestrune.lfv" and mounted once more. Answers the first archive's (final) answer.
int MountGameArchives();

// The argument count and vector of the run, stored for the game main.
extern int g_argc;
extern char** g_argv;
