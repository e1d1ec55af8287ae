#include "web/connection_set.h"

#include <sys/socket.h>

namespace web {

connection_set::member::member(connection_set& set, int socket) : set_(set), socket_(socket) {
    const std::scoped_lock lock(set_.mutex_);
    place_ = set_.members_.insert(set_.members_.end(), this);
}

connection_set::member::~member() {
    const std::scoped_lock lock(set_.mutex_);
    set_.members_.erase(place_);
    if (set_.members_.empty()) {
        set_.emptied_.notify_all();
    }
}

bool connection_set::member::enter(phase next, clock::time_point deadline) {
    const std::scoped_lock lock(mutex_);
    if (over_ || (next == phase::reading && set_.is_closing())) {
        return false;
    }
    // A slow reader must not put a stop off for ever.
    if (next != phase_ || !set_.is_closing()) {
        deadline_ = deadline;
    }
    phase_ = next;
    return true;
}

void connection_set::member::leave() {
    const std::scoped_lock lock(mutex_);
    over_ = true;
}

void connection_set::member::cut_if_overdue(clock::time_point now) {
    const std::scoped_lock lock(mutex_);
    if (!over_ && (now >= deadline_ || (phase_ == phase::reading && set_.is_closing()))) {
        over_ = true;
        shutdown(socket_, SHUT_RDWR);
    }
}

void connection_set::cut_overdue() {
    const auto now = clock::now();
    const std::scoped_lock lock(mutex_);
    for (auto* connection : members_) {
        connection->cut_if_overdue(now);
    }
}

void connection_set::close_and_wait() {
    closing_ = true;
    cut_overdue();
    std::unique_lock lock(mutex_);
    emptied_.wait(lock, [this] { return members_.empty(); });
}

}  // namespace web
