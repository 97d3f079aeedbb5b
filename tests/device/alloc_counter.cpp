// Replaces the global operator new of the test binary with one that counts, per thread, while a
// Scope is open.
#include "alloc_counter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool t_counting = false;
thread_local unsigned long t_count = 0;

void* allocate(std::size_t size) {
    if (t_counting)
        ++t_count;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace alloc_counter {

Scope::Scope() {
    t_count = 0;
    t_counting = true;
}
Scope::~Scope() {
    t_counting = false;
}
unsigned long Scope::count() const {
    return t_count;
}

}  // namespace alloc_counter
