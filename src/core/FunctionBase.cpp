#include "core/FunctionBase.h"

namespace {
// Built right after the string buffer pools, before the program's other
// static objects, which may already make callbacks.
__attribute__((init_priority(1006))) FunctionBase::CallbackPool gCallbackPool;
} // namespace

FunctionBase::CallbackPool& FunctionBase::GetPool() { return gCallbackPool; }

void FunctionBase::Destroy(bool freeMemory)
{
    if (freeMemory)
        delete this;
    else
        this->~FunctionBase();
}

bool FunctionBase::IsSameCallback(const FunctionBase& other) const
{
    // The base knows no more of what a callback calls than its 32-bit key,
    // which unrelated callbacks can share: only the object itself is sure.
    return this == &other;
}
