#include "zr/supervisor/flares.h"

AllFlares* g_allFlares = nullptr;

// Batches are made by the first flare of a material, which comes with the flare drawing;
// the collection holds none before.
AllFlares::~AllFlares() { m_batches.clear(); }
