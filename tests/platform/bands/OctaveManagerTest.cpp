#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/archive/Archive.h"
#include "platform/bands/COctaveManager.h"

namespace {

struct BandCase {
    int domain;
    double first;
    double last;
    int count;
    double firstBand;  // checked when count > 0
    double lastBand;
};

class BandRange : public ::testing::TestWithParam<BandCase> {};

TEST_P(BandRange, CountAndEnds)
{
    const BandCase& c = GetParam();
    const COctaveManager bands(c.domain, c.first, c.last);
    EXPECT_EQ(bands.GetDomainType(), c.domain);
    ASSERT_EQ(bands.GetFreqCount(), c.count);
    if (c.count > 0) {
        EXPECT_DOUBLE_EQ(bands.GetFreq(0), c.firstBand);
        EXPECT_DOUBLE_EQ(bands.GetFreq(c.count - 1), c.lastBand);
    }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Table, BandRange,
    ::testing::Values(
        // third octaves, both ends included
        BandCase{3, 100, 10000, 21, 100, 10000}, BandCase{3, 1000, 1000, 1, 1000, 1000},
        BandCase{3, 125, 160, 2, 125, 160}, BandCase{3, 10, 20000, 34, 10, 20000},
        // exact base-2 centres name their nominal bands
        BandCase{3, 1000.0 * std::pow(2.0, -10.0 / 3.0), 1000.0 * std::pow(2.0, 1.0 / 3.0), 12, 100, 1250},
        // octaves
        BandCase{1, 31.5, 16000, 10, 31.5, 16000}, BandCase{1, 63, 8000, 8, 63, 8000},
        BandCase{1, 125, 125, 1, 125, 125},
        // a first frequency between bands starts at the next one
        BandCase{3, 110, 200, 3, 125, 200},
        // no bands
        BandCase{-1, 0, 0, 0, 0, 0}, BandCase{3, 2000, 1000, 0, 0, 0}, BandCase{7, 100, 1000, 0, 0, 0},
        BandCase{3, kNaN, 1000, 0, 0, 0}, BandCase{3, 30000, 40000, 0, 0, 0}));

TEST(OctaveManager, ThirdOctaveNominalSeries)
{
    const COctaveManager bands(COctaveManager::kDomainThirdOctave, 100, 10000);
    const double expected[] = {100,  125,  160,  200,  250,  315,  400,  500,  630,  800,  1000,
                               1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000};
    ASSERT_EQ(bands.GetFreqCount(), 21);
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(bands.GetFreq(i), expected[i]) << "band " << i;
}

TEST(OctaveManager, OutOfRangeBandThrows)
{
    const COctaveManager bands(1, 125, 500);
    EXPECT_THROW(bands.GetFreq(-1), std::out_of_range);
    EXPECT_THROW(bands.GetFreq(3), std::out_of_range);
    EXPECT_THROW(COctaveManager().GetFreq(0), std::out_of_range);
}

TEST(OctaveManager, FindBandToleratesExactCentres)
{
    const COctaveManager bands(3, 100, 1000);
    EXPECT_EQ(bands.FindBand(1258.9254), -1);  // 1250 is outside 100..1000
    EXPECT_EQ(bands.FindBand(125.89), 1);
    EXPECT_EQ(bands.FindBand(112.0), -1);
}

TEST(OctaveManager, SerializeRoundTripRebuildsBands)
{
    const COctaveManager written(3, 200.0, 4000.0);
    archive::Archive out;
    const_cast<COctaveManager&>(written).Serialize(out);
    const auto bytes = out.TakeBuffer();
    ASSERT_EQ(bytes.size(), 4u + 8u + 8u);

    archive::Archive in(bytes);
    COctaveManager read;
    read.Serialize(in);
    EXPECT_EQ(read.GetDomainType(), 3);
    EXPECT_EQ(read.GetFirstFreq(), 200.0);
    EXPECT_EQ(read.GetLastFreq(), 4000.0);
    EXPECT_EQ(read.GetFrequencies(), written.GetFrequencies());

    // cut short: the archive's error, no half-built bands
    archive::Archive cut(std::span<const std::uint8_t>(bytes.data(), 10));
    COctaveManager broken;
    EXPECT_THROW(broken.Serialize(cut), archive::ArchiveError);
}

}  // namespace
