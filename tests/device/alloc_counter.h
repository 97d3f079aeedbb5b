#pragma once
// Counts heap allocations made by the calling thread while a scope is open. The simulator serves the
// line on a thread of its own and allocates freely; only this thread's allocations are counted.
namespace alloc_counter {

class Scope {
  public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    unsigned long count() const;
};

}  // namespace alloc_counter
