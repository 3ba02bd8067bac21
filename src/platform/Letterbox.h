#pragma once
// A picture shown in an area of another shape keeps its aspect: scaled as large as it
// fits, centred, with bands of the area left over on two sides (full screen shows the
// back buffer so, in whatever size the window really has).
#include <cstdint>

struct Letterbox {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where a picture of `width` × `height` lies in an area of `areaWidth` × `areaHeight`;
// the whole area when either is empty.
inline Letterbox FitLetterbox(int width, int height, int areaWidth, int areaHeight) {
    if (width <= 0 || height <= 0 || areaWidth <= 0 || areaHeight <= 0) return {0, 0, areaWidth, areaHeight};
    if (int64_t(areaWidth) * height > int64_t(areaHeight) * width) {
        const int fitted = int(int64_t(areaHeight) * width / height);
        return {(areaWidth - fitted) / 2, 0, fitted, areaHeight};
    }
    const int fitted = int(int64_t(areaWidth) * height / width);
    return {0, (areaHeight - fitted) / 2, areaWidth, fitted};
}
