#pragma once
// The device fonts asked for by face name and point size. Nothing draws with them, so
// an entry keeps only its face name and size (no system font and no device font is
// made); the cache is emptied before every device creation or reset and at shutdown.
#include "core/String.h"

#include <vector>

class FontCache {
public:
    struct Entry {
        String mFaceName;
        int mPointSize = 0;
    };
    // The entry of that face and size, appended when there is none.
    static Entry* GetFont(const String& faceName, int pointSize);
    static void ReleaseAll();
    static size_t GetCount();
};
