// The supervisor's named image cache: images used outside textures, counted by name.
#include "zr/supervisor/core/supervisor.h"

#include "zr/display/gimage.h"
#include "zr/kernel/zrmalloc.h"

// A hit adds a reference and returns the shared image; a miss loads the file and caches it with
// one reference. A failed load returns null and caches nothing, so only a non-null result needs a
// ReleaseImage.
GImage* ZRSupervisor::GetImage(const char* name)
{
    if (!name)
        return nullptr;
    auto it = m_images.find(name);
    if (it != m_images.end()) {
        it->second.refcount++;
        return it->second.image;
    }
    GImage* image = new GImage;
    if (image->loadfile(name) < 0) {
        delete image;
        return nullptr;
    }
    // The map stores just the key pointer, so the name is copied to outlive the caller's string.
    m_images.emplace(ZRstrdup(name), ImageEntry{1, image});
    return image;
}

void ZRSupervisor::ReleaseImage(const char* name)
{
    if (!name)
        return;
    auto it = m_images.find(name);
    if (it == m_images.end())
        return;
    if (--it->second.refcount > 0)
        return;
    // The key is kept across the erase, which destroys the entry but not the string it points to.
    const char* key = it->first;
    delete it->second.image;
    m_images.erase(it);
    ZRfree(const_cast<char*>(key));
}

const char* ZRSupervisor::FindImageName(const GImage* image) const
{
    for (auto& entry : m_images)
        if (entry.second.image == image)
            return entry.first;
    return nullptr;
}

int ZRSupervisor::GetImageReferences(const char* name) const
{
    auto it = name ? m_images.find(name) : m_images.end();
    return it == m_images.end() ? 0 : it->second.refcount;
}

// Ignores the reference counts, so pointers obtained from GetImage are invalid afterwards.
void ZRSupervisor::ClearImageCache()
{
    for (auto& entry : m_images) {
        delete entry.second.image;
        ZRfree(const_cast<char*>(entry.first));
    }
    m_images.clear();
}
