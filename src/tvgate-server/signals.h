#pragma once

#include <chrono>

namespace tvgate {

/// SIGHUP, SIGINT and SIGTERM as requests to the main thread, which logs them when it takes note of them.
/// A request to stop is final: no later SIGHUP undoes it. There is one of these in the process.
class Signals {
public:
    /// Installs the handlers, and one for SIGPIPE that does nothing.
    Signals();

    /// Waits for a request to restart or to stop.
    void wait();
    /// Waits for the time given, or until a stop is requested. A restart that is requested meanwhile is this one.
    void pause(std::chrono::milliseconds duration);
    /// Also takes note of the signals that have come since the last call.
    bool stop_requested();

private:
    /// Takes note of one signal; false when none came in time. A negative time is no limit.
    bool receive(std::chrono::milliseconds limit);

    int inbox_ = -1;
    bool stop_ = false;
};

}  // namespace tvgate
