#pragma once

#include <memory>

namespace common::ptr {

using std::make_unique;

/// Owns a C library's handle: `Owner<PGresult, PQclear>`.
template <typename Handle, auto Release>
struct Releaser {
    void operator()(Handle* handle) const { Release(handle); }
};

template <typename Handle, auto Release>
using Owner = std::unique_ptr<Handle, Releaser<Handle, Release>>;

}  // namespace common::ptr
