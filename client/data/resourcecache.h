// The resource cache of the start-up: the images, textures and models named by the effect
// database's lists "CachedImages", "CachedTextures" and "CachedObjects" are loaded while the
// start-up screen shows and stay referenced for the whole run, so that nothing stalls in
// flight. The references are held in the supervisor's image and texture tables and in the
// mesh table; the images and textures are released again at shutdown.
#pragma once

#include <cstdint>

// The lists of the effect database.
extern const char* const kCachedImagesList;    // "CachedImages": string 0 = image name
extern const char* const kCachedTexturesList;  // "CachedTextures": 0 = name, 1 = flags (decimal)
extern const char* const kCachedObjectsList;   // "CachedObjects": 0 = model file, 1 = object name

// The texture flags of a "CachedTextures" row: 0xe0000001 without string 1, else its decimal
// value OR 0xe0000000; the request adds 0x100.
uint32_t CachedTextureFlags(const char* flagsText);

// For each row, in order: a progress tick (0: return 0 at once), then the load. An image,
// texture or model that fails to load is skipped. 1 when every row was walked (also when the
// list or the database is missing).
int CacheImages();    // ZRSupervisor::GetImage (name)
int CacheTextures();  // ZRSupervisor::GetTexture (name, flags | 0x100)
int CacheObjects();   // LoadMesh (file, object name or none, no callback); the extra
                      // reference LoadMesh answers is dropped at once

// Drop the references the walks above took: each image or texture that was cached once per
// time it was cached (rows that were never reached or failed to load take nothing).
void ReleaseCachedTextures();  // ZRSupervisor::ReleaseTextureByName (name)
void ReleaseCachedImages();    // ZRSupervisor::ReleaseImage (name)
