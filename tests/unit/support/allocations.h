#pragma once

#include <cstddef>

namespace testing_support {

/// What the calling thread has taken from operator new since this was made.
class allocations {
public:
    allocations();

    [[nodiscard]] std::size_t count() const;
    [[nodiscard]] std::size_t bytes() const;

private:
    std::size_t count_at_start_;
    std::size_t bytes_at_start_;
};

}  // namespace testing_support
