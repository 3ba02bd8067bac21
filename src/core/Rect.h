#pragma once

// The sides are kept, read and stored in the order left, right, top, bottom.
class Rect {
public:
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};
