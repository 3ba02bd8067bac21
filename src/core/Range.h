#pragma once

// An integer range; nothing enforces min <= max. Like the engine's other plain
// records, a default-constructed Range is left uninitialised.
class Range {
public:
    int min;
    int max;
};
