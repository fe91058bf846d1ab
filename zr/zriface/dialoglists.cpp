#include "zr/zriface/dialoglists.h"

DialogLists* g_dialogLists = nullptr;

void InitDialogLists()
{
    if (!g_dialogLists)
        g_dialogLists = new DialogLists;
}

void FreeDialogLists()
{
    delete g_dialogLists;
    g_dialogLists = nullptr;
}
