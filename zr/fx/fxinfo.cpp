#include "zr/fx/fxinfo.h"

FXInfoDatabase* g_fxInfoDatabase = nullptr;

FXInfoDatabase::~FXInfoDatabase()
{
    Clear();
}

void FXInfoDatabase::Clear()
{
    m_entryCount = 0;
}
