#pragma once
// An animated value set from outside (camera controllers and path movers give
// their results through these): SetTime leaves value and weight as they were set.
// It has no description of its own and is written as AnimatedValueInterface<T>.
#include "anim/AnimatedValueInterface.h"

template <class T> class SingleValue : public AnimatedValueInterface<T> {
public:
    virtual void SetValue(const T& value) { this->mCurrentValue = value; }
};
