#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>

namespace web {

/// The open connections and their deadlines. It cuts a connection by shutting its socket down, which any thread may
/// do: the read or write that is under way then fails, and the connection ends by itself.
class connection_set {
public:
    using clock = std::chrono::steady_clock;

    enum class phase { reading, handling, writing };

    /// One connection's place in the set. Call `leave` before closing the socket, and destroy this after it.
    class member {
    public:
        member(connection_set& set, int socket);
        member(const member&) = delete;
        member& operator=(const member&) = delete;
        ~member();

        /// Moves on to `next`, which has to end by `deadline`. False when the connection is over instead.
        [[nodiscard]] bool enter(phase next, clock::time_point deadline = clock::time_point::max());
        /// From now on the socket is not touched, so it may be closed.
        void leave();

    private:
        friend connection_set;
        void cut_if_overdue(clock::time_point now);

        connection_set& set_;
        std::list<member*>::iterator place_;
        std::mutex mutex_;
        int socket_;
        phase phase_ = phase::reading;
        clock::time_point deadline_ = clock::time_point::max();
        bool over_ = false;
    };

    void cut_overdue();
    /// Cuts every connection that has no request being served, and waits for the others to end.
    void close_and_wait();
    [[nodiscard]] bool is_closing() const { return closing_; }

private:
    std::mutex mutex_;
    std::condition_variable emptied_;
    std::list<member*> members_;
    std::atomic<bool> closing_ = false;
};

}  // namespace web
