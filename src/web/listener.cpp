#include "web/listener.h"

#include <array>
#include <future>
#include <stdexcept>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "common/exceptions.h"
#include "common/log.h"
#include "web/connection.h"

namespace web {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;
using namespace std::chrono_literals;

const common::log::Channel kLog{"tvgate/web"};

constexpr std::size_t kIoThreads = 2;
constexpr auto kSweepInterval = 250ms;
constexpr auto kAcceptBackOff = 100ms;

/// An event loop on a thread of its own.
class io_thread {
public:
    ~io_thread() { join(); }

    asio::io_context& loop() { return loop_; }

    void join() {
        loop_.stop();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    void run() {
        while (!loop_.stopped()) {
            try {
                loop_.run();
            } catch (...) {
                kLog.error("Ошибка обработки соединения : {}", common::except::current_text());
            }
        }
    }

    asio::io_context loop_{1};
    asio::executor_work_guard<asio::io_context::executor_type> keep_running_{loop_.get_executor()};
    std::thread thread_{[this] { run(); }};
};

tcp::acceptor listening_socket(asio::io_context& loop, const options& settings) {
    try {
        return {loop, {asio::ip::make_address(settings.ip), static_cast<unsigned short>(settings.port)}};
    } catch (const boost::system::system_error& error) {
        throw std::runtime_error(
            fmt::format("Не удалось открыть адрес {}:{} : {}", settings.ip, settings.port, error.code().message()));
    }
}

}  // namespace

class listener::state {
public:
    state(const options& settings, worker_pool& workers)
        : settings_(settings), workers_(workers), acceptor_(listening_socket(main_loop(), settings)) {
        asio::post(main_loop(), [this] {
            accept();
            sweep();
        });
    }

    ~state() {
        std::promise<void> closed;
        asio::post(main_loop(), [&] {
            error_code ignored;
            acceptor_.close(ignored);
            closed.set_value();
        });
        closed.get_future().wait();
        connections_.close_and_wait();
        for (auto& thread : threads_) {
            thread.join();
        }
    }

private:
    /// The last, and so the first to be destroyed: an accept that is left in it holds a socket of any of the loops.
    asio::io_context& main_loop() { return threads_.back().loop(); }

    void accept() {
        auto& loop = threads_.at(accepted_ % threads_.size()).loop();
        acceptor_.async_accept(loop, [this](error_code error, connection::socket_type socket) {
            if (!acceptor_.is_open()) {
                return;
            }
            if (error) {
                back_off(error);
                return;
            }
            ++accepted_;
            accept_is_failing_ = false;
            accept();
            std::make_shared<connection>(std::move(socket), settings_, connections_, workers_)->start();
        });
    }

    /// Out of descriptors, most likely: the clients wait in the backlog until some are free again.
    void back_off(error_code error) {
        if (!std::exchange(accept_is_failing_, true)) {
            kLog.error("Не удалось принять соединение : {}", error.message());
        }
        back_off_timer_.expires_after(kAcceptBackOff);
        back_off_timer_.async_wait([this](error_code) { accept(); });
    }

    /// One timer for all connections is far cheaper than setting one for every request.
    void sweep() {
        connections_.cut_overdue();
        sweep_timer_.expires_after(kSweepInterval);
        sweep_timer_.async_wait([this](error_code) { sweep(); });
    }

    const options& settings_;
    worker_pool& workers_;
    connection_set connections_;
    std::array<io_thread, kIoThreads> threads_;
    tcp::acceptor acceptor_;
    asio::steady_timer back_off_timer_{main_loop()};
    asio::steady_timer sweep_timer_{main_loop()};
    std::size_t accepted_ = 0;
    bool accept_is_failing_ = false;
};

listener::listener(const options& settings, worker_pool& workers)
    : state_(std::make_unique<state>(settings, workers)) {}

listener::~listener() = default;

}  // namespace web
