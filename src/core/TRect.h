#pragma once

// The sides are kept, read and stored in the order left, right, top, bottom.
template <typename T>
class TRect {
public:
    T left = T();
    T right = T();
    T top = T();
    T bottom = T();
};
