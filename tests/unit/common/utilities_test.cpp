#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>

#include "common/Base64.h"
#include "common/console_log.h"
#include "common/exceptions.h"
#include "common/ftools.h"
#include "common/uuid.h"

namespace common {
namespace {

namespace fs = std::filesystem;
using _enc::Base64;
using testing::MatchesRegex;

class Files : public testing::Test {
protected:
    Files() { fs::create_directory(folder_); }
    ~Files() override { fs::remove_all(folder_); }

    [[nodiscard]] std::string path(const char* name) const { return folder_ / name; }

private:
    fs::path folder_ = fs::temp_directory_path() / uuid::random_uuid();
};

TEST_F(Files, TouchSetsTheModeOfANewFileAndLeavesAnOldOne) {
    EXPECT_FALSE(ftools::FileExists(path("new")) || ftools::FileExists(""));
    EXPECT_TRUE(ftools::touchFile(path("new"), 0666));
    std::ofstream(path("new")) << "kept";
    EXPECT_TRUE(ftools::touchFile(path("new"), 0600));
    EXPECT_EQ(fs::status(path("new")).permissions(), fs::perms(0666));
    EXPECT_EQ(ftools::read_file(path("new")), "kept");
    EXPECT_FALSE(ftools::touchFile(path("no/folder"), 0600) || ftools::read_file(path("")));
}

TEST_F(Files, Base64CarriesAnyBytesThereAndBack) {
    const std::string bytes("\0\xff\xfe\x10", 4);
    std::ofstream(path("in"), std::ios::binary) << bytes;
    Base64 decoder(Base64(path("in"), Base64::filePath).encode(), Base64::base64Text);
    const std::unique_ptr<unsigned char[]> decoded(decoder.decode(path("out")));
    EXPECT_EQ(decoder.data_len, 5);
    EXPECT_EQ(decoded[4], 0);
    EXPECT_EQ(ftools::read_file(path("out")), bytes);
    EXPECT_THROW(Base64(path("missing"), Base64::filePath).encode(), except::Exception);
    EXPECT_THROW(Base64("a?==", Base64::base64Text).decode(), except::Exception);
}

TEST(Base64, PadsAndEncodesTheSameTwice) {
    for (const auto& [text, encoded] : {std::pair{"Man", "TWFu"}, {"Ma", "TWE="}, {"M", "TQ=="}, {"", ""}}) {
        Base64 encoder(text, Base64::plainText);
        EXPECT_EQ(encoder.encode(), encoded);
        EXPECT_EQ(encoder.encode(), encoded);
    }
}

TEST(Uuid, IsOfVersion4AndFresh) {
    std::array<char, 37> buffer{};
    EXPECT_THAT(uuid::random_uuid(buffer.data()),
                MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
    EXPECT_NE(uuid::random_uuid(), buffer.data());
}

TEST(ConsoleLog, DebugTargetsOpenWithTheLevel) {
    testing::internal::CaptureStdout();
    log::dLevel = 1;
    log::log("open", log::toDebug1);
    log::log("closed", log::toDebug2);
    log::dLevel = 0;
    EXPECT_THAT(testing::internal::GetCapturedStdout(), MatchesRegex("\\([-0-9]{10} [:0-9]{8}\\): open\n"));
}

}  // namespace
}  // namespace common
