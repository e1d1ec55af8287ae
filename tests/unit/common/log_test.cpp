#include "common/log.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>

#include "common/secrets.h"
#include "common/secrets/hooks.h"

namespace common::log {
namespace {

/// What a channel writes to a file of its own, at every level.
std::string logged(const std::string& channel, std::string_view message) {
    const auto file = std::filesystem::temp_directory_path() / ("log-test-" + std::to_string(::getpid()) + ".log");
    std::filesystem::remove(file);
    configure({.level = Level::debug, .to_stderr = false, .file = file.string()});
    Channel(channel).debug("{}", message);
    configure({});
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    std::filesystem::remove(file);
    return text.str();
}

TEST(Log, MasksTheChannelsNameAsWellAsTheMessage) {
    const auto line = logged("web/postctl/run/token=Secret-token-1", "password=Secret-pass-1 sent");
    EXPECT_THAT(line, testing::HasSubstr("debug [web/postctl/run/token=***] password=*** sent"));
}

TEST(Log, ALineThatWouldCostTheMaskTooMuchIsAWarningThatGivesItsChannelAndLength) {
    const secrets::Scope request;
    secrets::remember("Secret-pass-1");
    // A plain name costs the mask a few bytes of work for each of its bytes; escapes within escapes cost it more.
    secrets::detail::set_budget_per_byte(7);
    const std::string message = R"({"msg":"{\"a\":\"{\\\"b\\\":\\\"\\u0041 Secret-pass-1\\\"}\"}"})";
    const auto line = logged("web/order", message);
    secrets::detail::set_budget_per_byte(0);
    EXPECT_THAT(line, testing::HasSubstr("warning [web/order] Строка журнала скрыта: её проверка на секреты превысила "
                                         "допустимую работу [канал='web/order', длина=" +
                                         std::to_string(message.size()) + "]"));
    EXPECT_THAT(line, testing::Not(testing::HasSubstr("Secret")));
}

}  // namespace
}  // namespace common::log
