#include <clocale>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "common/exceptions.h"
#include "common/ftools.h"
#include "common/log.h"
#include "common/proxy/http_client.h"
#include "tvgate-server/signals.h"
#include "tvgate-server/tvgate_server.h"
#include "web/service.h"

namespace {

using namespace std::chrono_literals;

const common::log::Channel kLog{"tvgate"};

constexpr auto kRestartPause = 5s;
constexpr auto kExitPause = 3s;

constexpr auto kUsage = R"(Usage: tvgate-server -c FILE

The payment gateway of a network of fuel stations.

  -c FILE   the configuration: JSON, in which comments are allowed
  --help    this text

SIGHUP reloads the plug-ins; SIGINT and SIGTERM stop the server. Running requests finish first.
)";

void set_locale() {
    std::setlocale(LC_ALL, "C");
    std::setlocale(LC_CTYPE, "ru_RU.UTF-8");
    std::setlocale(LC_MESSAGES, "ru_RU.UTF-8");
}

tvgate::http::TlsSettings tls_settings(const common::Json& settings) {
    tvgate::http::TlsSettings tls{.verify = common::_js::_json_bool_value(settings, "tvon.tls.verify", true),
                                  .ca_file = common::_js::_json_str_value(settings, "tvon.tls.ca_file")};
    if (!tls.ca_file.empty() && !common::ftools::read_file(tls.ca_file)) {
        throw std::runtime_error("Не удалось прочитать файл tvon.tls.ca_file " + tls.ca_file);
    }
    return tls;
}

void announce_start() {
    kLog.info("Запуск сервера приложений");
    kLog.info("Поддержка отладочных сообщений включена");
    kLog.info("Инициализация сервисов");
}

/// Serves until a signal has come and every handler has finished.
void serve(web::service& srv, tvgate::Signals& signals) {
    kLog.info("Подключение сервисов к приложению");
    kLog.info("Сервер готов к работе");
    kLog.info("Запуск Сервера");
    srv.start([&srv] { return std::make_unique<tvgate::tvgate_server>(srv); });
    signals.wait();
    srv.stop();
}

void run(const std::string& configuration_file) {
    set_locale();
    tvgate::Signals signals;
    announce_start();
    web::service srv(web::read_settings(configuration_file));
    common::log::configure(srv.options().logging);
    tvgate::http::configure(tls_settings(srv.settings()));

    serve(srv, signals);
    while (!signals.stop_requested()) {
        kLog.warning("Рестарт приложения");
        signals.pause(kRestartPause);
        if (!signals.stop_requested()) {
            announce_start();
            serve(srv, signals);
        }
    }
    kLog.notice("Завершение работы приложения");
    std::this_thread::sleep_for(kExitPause);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && arguments[0] == "--help") {
        std::cout << kUsage;
        return 0;
    }
    if (arguments.size() != 2 || arguments[0] != "-c") {
        std::cerr << kUsage;
        return 1;
    }
    try {
        run(std::string(arguments[1]));
        return 0;
    } catch (...) {
        const auto text = common::except::current_text();
        kLog.critical("{}", text);
        std::cerr << text << '\n';
        return 1;
    }
}
