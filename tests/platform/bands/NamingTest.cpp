#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bands/CGfxUtil.h"
#include "platform/bands/UiService.h"

namespace {

struct NameCase {
    std::string name;
    std::string withoutSign;  // RemoveWaveSign result
    int waveType;
    int side;
    std::string partner;  // "" when none
};

class NamingRules : public ::testing::TestWithParam<NameCase> {};

TEST_P(NamingRules, SignTypeSideAndPartner)
{
    const NameCase& c = GetParam();

    std::string stripped = c.name;
    EXPECT_EQ(CGfxUtil::RemoveWaveSign(stripped), c.withoutSign != c.name ? 1 : 0);
    EXPECT_EQ(stripped, c.withoutSign);
    EXPECT_EQ(CGfxUtil::GetWaveType(c.name, 0), c.waveType);
    EXPECT_EQ(CGfxUtil::GetLeftRight(c.name), c.side);

    std::string mirrored = c.name;
    const int found = CGfxUtil::GetSymmetricSubsystem(mirrored);
    EXPECT_EQ(found != 0, !c.partner.empty());
    EXPECT_EQ(mirrored, c.partner.empty() ? c.name : c.partner);
    if (found) {
        // the partner's partner is the name again, on the other side
        EXPECT_EQ(CGfxUtil::GetLeftRight(mirrored), 3 - c.side);
        EXPECT_EQ(CGfxUtil::GetSymmetricSubsystem(mirrored), 1);
        EXPECT_EQ(mirrored, c.name);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NamingRules,
    ::testing::Values(
        // plates and cavities as the project stores them: no sign
        NameCase{"Roof", "Roof", 0, 0, ""}, NameCase{"Cabin-C", "Cabin-C", 0, 0, ""},
        // the HSEA forms "%s-F" and "%s-"
        NameCase{"Roof-F", "Roof", 2, 0, ""}, NameCase{"Cabin-C-", "Cabin-C", 2, 0, ""},
        NameCase{"Cabin-", "Cabin", 2, 0, ""},
        // in-plane fields are of other types
        NameCase{"Roof-E", "Roof", 1, 0, ""}, NameCase{"Roof-S", "Roof", 3, 0, ""},
        // a project plate whose own name ends in "-F" keeps it once the sign is gone
        NameCase{"Dash-F-F", "Dash-F", 2, 0, ""},
        // nothing but a sign is not a sign
        NameCase{"-", "-", 0, 0, ""}, NameCase{"-F", "-F", 0, 0, ""}, NameCase{"", "", 0, 0, ""},
        // mirrored names, sign kept
        NameCase{"Door_L", "Door_L", 0, 1, "Door_R"}, NameCase{"Door_R-F", "Door_R", 2, 2, "Door_L-F"},
        NameCase{"Footwell_L-C-", "Footwell_L-C", 2, 1, "Footwell_R-C-"},
        NameCase{"Pillar_R-Lower", "Pillar_R-Lower", 0, 2, "Pillar_L-Lower"},
        // not side markers
        NameCase{"Door_Lower", "Door_Lower", 0, 0, ""}, NameCase{"_L", "_L", 0, 0, ""},
        NameCase{"DoorL", "DoorL", 0, 0, ""}, NameCase{"Door_l", "Door_l", 0, 0, ""}));

TEST(MovingAverage, CentredWindowShrinksAtTheEnds)
{
    std::vector<double> v = {0, 3, 6, 9, 30};
    int first = 0, last = 0;
    CGfxCalc::MovingAverage(v.data(), static_cast<int>(v.size()), 3, &first, &last);
    EXPECT_DOUBLE_EQ(v[0], 1.5);   // (0 + 3) / 2
    EXPECT_DOUBLE_EQ(v[1], 3.0);   // (0 + 3 + 6) / 3
    EXPECT_DOUBLE_EQ(v[2], 6.0);
    EXPECT_DOUBLE_EQ(v[3], 15.0);  // (6 + 9 + 30) / 3, from the unsmoothed values
    EXPECT_DOUBLE_EQ(v[4], 19.5);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 3);
}

TEST(MovingAverage, DegenerateInputsLeaveValuesAlone)
{
    std::vector<double> v = {1, 2, 3};
    int first = 7, last = 7;
    CGfxCalc::MovingAverage(v.data(), 3, 1, &first, &last);
    CGfxCalc::MovingAverage(v.data(), 0, 3, nullptr, nullptr);
    CGfxCalc::MovingAverage(nullptr, 3, 3, nullptr, nullptr);
    EXPECT_EQ(v, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);
    // a window wider than the data averages everything, no full window
    CGfxCalc::MovingAverage(v.data(), 3, 5, &first, &last);
    EXPECT_EQ(v, (std::vector<double>{2, 2, 2}));
    EXPECT_EQ(first, -1);
}

class RecordingUi : public bands::UiService {
public:
    int WarningBox(const std::string& text, unsigned flags, const std::string& caption) override
    {
        seen = text + "|" + std::to_string(flags) + "|" + caption;
        return 7;
    }
    std::string seen;
};

TEST(WarningBox, GoesThroughTheInstalledService)
{
    RecordingUi ui;
    bands::SetUiService(&ui);
    EXPECT_EQ(CGfxUtil::WarningBox("HBX IV is too old", 0, ""), 7);
    EXPECT_EQ(ui.seen, "HBX IV is too old|0|");
    bands::SetUiService(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(CGfxUtil::WarningBox("no GUI", 0, "TRELVA"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: TRELVA: no GUI\n");
}

}  // namespace
