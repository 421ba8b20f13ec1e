// Contact with the real city, through real Bullet: the smallest car and the bus climb kerbs,
// glance off posts, trunks and bollards, back off a wall and a post they hit head-on, and stay
// on their wheels when they meet a wall, a corner or a kerb at an angle.
#include <gtest/gtest.h>

#include "app/feel.h"
#include "app/handling.h"
#include "test_support.h"

using namespace tv;

namespace {

void expectAllPass(const std::vector<FeelRow>& rows, std::size_t atLeast) {
    EXPECT_GE(rows.size(), atLeast);
    for (const FeelRow& r : rows)
        EXPECT_TRUE(r.pass) << r.vehicle << " " << r.test << " " << r.what << ": " << r.measure
                            << " " << r.value << " " << r.unit << ", needs " << r.line;
}

}  // namespace

TEST(Feel, VehiclesGlanceOffTheCitysPropsAndGetFreeOfWalls) {
    Log::setMinLevel(LogLevel::Error);
    tvtest::World w;
    DriveRig rig(w.platform, true);
    // 12 kerb rows and 8 for each of the three props.
    expectAllPass(measureFeel(rig, 0, {"kerb", "post", "trunk", "bollard"}), 36);
    // 8 post rows, 2 square on a post (one glances off, one backs out), a wall, a reverse.
    expectAllPass(measureFeel(rig, 39, {"post", "post square", "wall", "reverse"}), 12);
}

TEST(Feel, TableNamesEveryRowsPassLine) {
    FeelRow a;
    a.vehicle = "Pebble";
    a.test = "post";
    a.what = "20 km/h at 10 deg, 15 cm overlap";
    a.measure = "least speed after the hit, share of entry";
    a.value = 12.5f;
    a.unit = std::string(1, '%');  // GCC 12 sees a bogus overlap in assigning "%"
    a.line = ">= 40";
    FeelRow b = a;
    b.pass = true;
    b.value = 80;
    const std::string csv = formatFeel({a, b}, true);
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "index,vehicle,test,case,measure,value,unit,pass_line,pass");
    EXPECT_NE(csv.find("\"20 km/h at 10 deg, 15 cm overlap\",\"least speed after the hit, share "
                       "of entry\",12.50,%,>= 40,0\n"),
              std::string::npos)
        << csv;
    const std::string text = formatFeel({a, b}, false);
    EXPECT_NE(text.find("FAIL"), std::string::npos);
    EXPECT_NE(text.find("pass"), std::string::npos);
}

// The hits a player meets at town speeds and over (15-65 km/h): a building's face at 30,
// 60 and 90 degrees over a kerb, a building's corner clipped, a wall steered into along it, a kerb
// met at an angle and steered off.
TEST(Feel, CarsMeetingAWallACornerOrAKerbAtAnAngleStayOnTheirWheels) {
    Log::setMinLevel(LogLevel::Error);
    tvtest::World w;
    DriveRig rig(w.platform, true);
    // 4 speeds x (3 walls, a corner, along a wall, a kerb), and a car at 65 km/h into a wall at
    // 60 degrees and past a corner; the bus meets walls at 30 degrees, along and kerbs.
    expectAllPass(measureFeel(rig, 0, {"roll"}), 26);
    expectAllPass(measureFeel(rig, 39, {"roll"}), 12);
}
