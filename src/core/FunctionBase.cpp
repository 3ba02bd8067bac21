#include "core/FunctionBase.h"

#include <typeinfo>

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
    if (this == &other)
        return true;
    return typeid(*this) == typeid(other) && GetObject() == other.GetObject() &&
           GetFunctionKey() == other.GetFunctionKey();
}
