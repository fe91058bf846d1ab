#include "iup/driver/iupkr_theme.h"

// Constant-initialised: the record holds its values before any code of the program runs.
constinit const IupkrTheme iupkrTheme = {
    {"", "", "", ""},
    "42 78 85",
    "0 0 178",
    "128 128 128",
    "50 50 50",
    "20 50 50 128 +",
    "42 78 78 128 +",
    "0 142 153 255 *",
    "90 90 90 255 *",
    {1, 1, 1, 1},
    {1, 1, 1, 1},
    {1, 0, 0, 1},
    {0.6f, 0.6f, 0.6f, 1},
    {0, 0, 1, 1},
};
