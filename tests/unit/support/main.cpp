// The unit tests' entry: every test has a time limit, so that one which hangs fails where it stands and names itself.

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <gmock/gmock.h>
#include <unistd.h>

namespace {

/// Seconds that any one test may take; TVGATE_TEST_TIME_LIMIT gives another number, for a slow build.
constexpr unsigned kDefaultLimit = 120;

/// The running test's name, for the signal handler, which may only write it.
char running[512] = {};  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables,modernize-avoid-c-arrays)

void on_time_out(int /*signal*/) {
    constexpr std::string_view kNote = "\nThe test ran out of time: ";
    (void)!write(STDERR_FILENO, kNote.data(), kNote.size());
    (void)!write(STDERR_FILENO, running, std::strlen(running));
    (void)!write(STDERR_FILENO, "\n", 1);
    _exit(EXIT_FAILURE);
}

class time_limit : public testing::EmptyTestEventListener {
public:
    explicit time_limit(unsigned seconds) : seconds_(seconds) {}

    void OnTestStart(const testing::TestInfo& test) override {
        const std::string name = std::string(test.test_suite_name()) + "." + test.name();
        std::strncpy(running, name.c_str(), sizeof running - 1);
        alarm(seconds_);
    }

    void OnTestEnd(const testing::TestInfo& /*test*/) override { alarm(0); }

private:
    unsigned seconds_;
};

unsigned limit_in_seconds() {
    const char* given = std::getenv("TVGATE_TEST_TIME_LIMIT");  // NOLINT(concurrency-mt-unsafe)
    const auto seconds = given == nullptr ? 0 : std::strtoul(given, nullptr, 10);
    return seconds == 0 ? kDefaultLimit : static_cast<unsigned>(seconds);
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    std::signal(SIGALRM, on_time_out);
    testing::UnitTest::GetInstance()->listeners().Append(new time_limit(limit_in_seconds()));
    return RUN_ALL_TESTS();
}
