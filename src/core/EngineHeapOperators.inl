// The global allocation operators, replaced so that every allocation goes through the
// engine heap. EngineHeap.cpp includes them, so that linking anything from the heap links
// them too. A program linked with the engine as a shared library compiles them itself
// instead (cmake/EngineSources.cmake): the sanitizer runtime, loaded before the library,
// would otherwise answer for them in the library's place.
#pragma once
#include "core/EngineHeap.h"

#include <cstddef>
#include <new>

namespace {
void* Required(void* p) {
    if (!p) throw std::bad_alloc();
    return p;
}
void* AlignedAlloc(size_t n, std::align_val_t a) {
    return EngineHeap::Get().AllocAligned(n, static_cast<size_t>(a));
}
} // namespace

void* operator new(size_t n) {
    return Required(EngineAlloc(n));
}
void* operator new[](size_t n) {
    return Required(EngineAlloc(n));
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    return EngineAlloc(n);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    return EngineAlloc(n);
}
void* operator new(size_t n, std::align_val_t a) {
    return Required(AlignedAlloc(n, a));
}
void* operator new[](size_t n, std::align_val_t a) {
    return Required(AlignedAlloc(n, a));
}
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return AlignedAlloc(n, a);
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return AlignedAlloc(n, a);
}

void operator delete(void* p) noexcept {
    EngineFree(p);
}
void operator delete[](void* p) noexcept {
    EngineFree(p);
}
void operator delete(void* p, size_t) noexcept {
    EngineFree(p);
}
void operator delete[](void* p, size_t) noexcept {
    EngineFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    EngineFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    EngineFree(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    EngineFree(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    EngineFree(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    EngineFree(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    EngineFree(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    EngineFree(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    EngineFree(p);
}
