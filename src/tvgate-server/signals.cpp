#include "tvgate-server/signals.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "common/log.h"

namespace tvgate {
namespace {

using namespace std::chrono_literals;

const common::log::Channel kLog{"tvgate"};

std::atomic<int> outbox = -1;

/// Writing to a pipe is about all that a signal handler may do.
void sighandler(int signal) {
    const int saved_errno = errno;
    const auto number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const auto written = write(outbox, &number, 1);
    errno = saved_errno;
}

void sigpipe_handle(int /*signal*/) {}

}  // namespace

Signals::Signals() {
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    inbox_ = ends[0];
    outbox = ends[1];
    for (const int number : {SIGHUP, SIGINT, SIGTERM}) {
        std::signal(number, sighandler);
    }
    std::signal(SIGPIPE, sigpipe_handle);
}

bool Signals::receive(std::chrono::milliseconds limit) {
    pollfd inbox{.fd = inbox_, .events = POLLIN, .revents = 0};
    poll(&inbox, 1, static_cast<int>(limit.count()));
    unsigned char number = 0;
    if (read(inbox_, &number, 1) != 1) {
        return false;
    }
    if (number == SIGHUP) {
        kLog.notice("Перезапуск приложения");
    } else {
        kLog.notice("Остановка приложения по сигналу [ {} ]", number);
        stop_ = true;
    }
    return true;
}

void Signals::wait() {
    while (!receive(-1ms)) {
    }
}

void Signals::pause(std::chrono::milliseconds duration) {
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + duration;
    for (auto left = duration; left > 0ms && !stop_;
         left = std::chrono::ceil<std::chrono::milliseconds>(end - clock::now())) {
        receive(left);
    }
}

bool Signals::stop_requested() {
    while (receive(0ms)) {
    }
    return stop_;
}

}  // namespace tvgate
