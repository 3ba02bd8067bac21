/*
 * Finds fonts by a linear search over one process-wide list; the list holds pointers to heap
 * entries, so an entry handed out earlier keeps its address while others are appended, until
 * ReleaseAll destroys them all.
 */
#include "render/device/FontCache.h"

#include <memory>

namespace {
std::vector<std::unique_ptr<FontCache::Entry>>& Entries() {
    static std::vector<std::unique_ptr<FontCache::Entry>> entries;
    return entries;
}
} // namespace

FontCache::Entry* FontCache::GetFont(const String& faceName, int pointSize) {
    for (const auto& entry : Entries())
        if (entry->mFaceName == faceName && entry->mPointSize == pointSize) return entry.get();
    auto entry = std::make_unique<Entry>();
    entry->mFaceName = faceName;
    entry->mPointSize = pointSize;
    Entries().push_back(std::move(entry));
    return Entries().back().get();
}

void FontCache::ReleaseAll() { Entries().clear(); }

size_t FontCache::GetCount() { return Entries().size(); }
