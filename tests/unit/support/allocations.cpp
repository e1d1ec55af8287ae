#include "support/allocations.h"

#include <cstdlib>
#include <new>

namespace testing_support {
namespace {

thread_local std::size_t count_so_far = 0;
thread_local std::size_t bytes_so_far = 0;

}  // namespace

allocations::allocations() : count_at_start_(count_so_far), bytes_at_start_(bytes_so_far) {}

std::size_t allocations::count() const {
    return count_so_far - count_at_start_;
}

std::size_t allocations::bytes() const {
    return bytes_so_far - bytes_at_start_;
}

}  // namespace testing_support

// The array and nothrow forms of the standard library end in these.

void* operator new(std::size_t size) {
    ++testing_support::count_so_far;
    testing_support::bytes_so_far += size;
    if (void* taken = std::malloc(size == 0 ? 1 : size)) {
        return taken;
    }
    throw std::bad_alloc();
}

void operator delete(void* taken) noexcept {
    std::free(taken);
}

void operator delete(void* taken, std::size_t /*size*/) noexcept {
    std::free(taken);
}
