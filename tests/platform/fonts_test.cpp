// The UI face through fontconfig: DejaVu Sans Bold when the machine has it, another sans in
// its place, and a message saying what to install when there is none.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fonts.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

TEST(Fonts, DejaVuBoldFirstAnotherSansInItsPlaceAndAClearErrorWithoutAny) {
    std::string err;
    const auto system = tv::fonts::findUiFace(err);
    ASSERT_TRUE(system) << err << " (fonts-dejavu-core is in scripts/setup)";
    EXPECT_TRUE(system->preferred) << system->family << " " << system->file;
    EXPECT_TRUE(fs::is_regular_file(system->file));

    // A folder with only the regular face: still a sans, but not the bold one.
    tvtest::TempDir dir;
    const fs::path regular = fs::path(system->file).parent_path() / "DejaVuSans.ttf";
    ASSERT_TRUE(fs::is_regular_file(regular));
    fs::create_directories(dir.path() / "some");
    fs::copy_file(regular, dir.path() / "some" / "DejaVuSans.ttf");
    fs::create_directories(dir.path() / "none");
    err.clear();
    const auto some = tv::fonts::findUiFace(err, {(dir.path() / "some").string()});
    ASSERT_TRUE(some) << err;
    EXPECT_FALSE(some->bold);
    EXPECT_FALSE(some->preferred);
    EXPECT_EQ(fs::path(some->file).filename(), "DejaVuSans.ttf");

    err.clear();
    EXPECT_FALSE(tv::fonts::findUiFace(err, {(dir.path() / "none").string()}));
    EXPECT_NE(err.find("fonts-dejavu-core"), std::string::npos) << err;
}

}  // namespace
