#pragma once
// What a test's script function holds while its body runs, counted: a body that a Lua
// error unwound never lets go, and the count stays above 0.
struct Hold {
    static inline int sAlive = 0;
    Hold() { ++sAlive; }
    ~Hold() { --sAlive; }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};
