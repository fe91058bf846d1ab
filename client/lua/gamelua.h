// The Game table's own services: the client's build number and version text, the web browser,
// the screen size class and the functions that only other platforms fill (on-screen keyboard,
// preference strings).
//
//   Game.GetClientBuildNumber () -> "1"
//   Game.GetClientVersion () -> the version text of "kestrune.lfv", read once per run
//   Game.OpenWebBrowser (url) -> nothing; an http or https URL opens in the desktop's browser
//   Game.GetScreenSize () -> the screen-size class (5 on the desktop)
//   Game.ShowKeyboard, HideKeyboard, SetPrefString, RemovePrefString (any) -> nothing
//   Game.GetPrefString (any) -> ""
//   Game.ContainsPrefString (any) -> false
#pragma once

#include <cstddef>
#include <string>

// The identifiers of this client's content parts, the keys of the version list: the platform
// part and the common, "pvr", "etc1" and "astc" texture parts.
struct ClientPartIds {
    unsigned platform, common, pvr, etc1, astc;
};
ClientPartIds GetClientPartIds();

// The version text of a version list (lines of at most 127 characters): a line that starts
// with "v" is the version as it stands; another line holds a hexadecimal identifier and a word,
// where identifier 0 gives a version that later lines may override and a part identifier of
// this client gives the version at once; a line without both fields ends the list. "???" when
// the file is missing or names no version.
std::string ReadClientVersion(const char* path);

// Whether a URL is one the browser is started for: http or https (the scheme in any case), no
// zero byte inside.
bool IsWebBrowserURL(const char* url, size_t length);
// Starts the desktop's URL opener ("xdg-open" on the PATH) with the URL as its only argument,
// without a shell, none of the game's open files and the default signal state, and reaps it
// when it ends. false when it could not be started.
bool SpawnWebBrowser(const char* url);
