#pragma once

// A word of flag bits.
class Flags {
public:
    int mFlags = 0;
};
