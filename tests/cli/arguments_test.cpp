#include "cli/arguments.h"

#include <gtest/gtest.h>

TEST(Arguments, CopiesTextsReadLikeTheDialog) {
    const struct {
        const char* text;
        int32_t copies;
    } cases[] = {{"10", 10}, {"+3", 3}, {" -7", -7}, {"0", 0}, {"4294967306", 10}};
    for (const auto& c : cases) {
        int32_t copies = 99;
        std::string error;
        EXPECT_TRUE(ReadCopiesOption(c.text, &copies, &error)) << c.text << ": " << error;
        EXPECT_EQ(copies, c.copies) << c.text;
    }
}

TEST(Arguments, TextsNotReadWholeAreRejectedNamingOptionAndText) {
    const char* const texts[] = {"12abc", "1.9", "1e3", "abc", "-", "", "3 ", "123456789012345 "};
    for (const char* text : texts) {
        int32_t copies = 99;
        std::string error;
        EXPECT_FALSE(ReadCopiesOption(text, &copies, &error)) << text;
        EXPECT_NE(error.find(std::string("--copies '") + text + "'"), std::string::npos) << error;
        EXPECT_EQ(copies, 99);
    }
}

TEST(Arguments, TextsLongerThanADialogFieldAreRejected) {
    int32_t copies = 0;
    std::string error;
    EXPECT_TRUE(ReadCopiesOption("000000000000012", &copies, &error)); // 15 characters
    EXPECT_EQ(copies, 12);
    EXPECT_FALSE(ReadCopiesOption("0000000000000012", &copies, &error)); // 16
    EXPECT_NE(error.find("15 characters"), std::string::npos) << error;
}

TEST(Arguments, RotateTakesThreeLimitsOrOneForAll) {
    int32_t limits[3] = {};
    std::string error;
    ASSERT_TRUE(ReadRotateOption("90,-45,720", limits, &error)) << error;
    EXPECT_EQ(limits[0], 90);
    EXPECT_EQ(limits[1], -45);
    EXPECT_EQ(limits[2], 720);
    ASSERT_TRUE(ReadRotateOption("30", limits, &error)) << error;
    EXPECT_EQ(limits[0], 30);
    EXPECT_EQ(limits[1], 30);
    EXPECT_EQ(limits[2], 30);
    for (const char* bad : {"90,45", "1,2,3,4", "1,2,x", "1,,2", "1.5,0,0"})
        EXPECT_FALSE(ReadRotateOption(bad, limits, &error)) << bad;
}

TEST(Arguments, RangesReadLikeTheDialogInDisplayedUnits) {
    const struct {
        const char* text;
        double scale;
        int32_t x, y, z;
    } cases[] = {
        {"1.5,-1.5,0.0004", 1000, 1500, 1500, 0},
        {"2.99", 1, 2, 2, 2},
        {"1e3,+2,.5", 1, 1000, 2, 0},
        {"0.81", 3.7, 2, 2, 2},
        {" 2,0,1", 1000, 2000, 0, 1000},
    };
    for (const auto& c : cases) {
        int32_t ranges[3] = {};
        std::string error;
        ASSERT_TRUE(ReadRangeOption(c.text, c.scale, ranges, &error)) << c.text << ": " << error;
        EXPECT_EQ(ranges[0], c.x) << c.text;
        EXPECT_EQ(ranges[1], c.y) << c.text;
        EXPECT_EQ(ranges[2], c.z) << c.text;
    }
    int32_t ranges[3];
    std::string error;
    for (const char* bad : {"2,5", "1.5x,1,1", "inf", "nan", "0x10", "1,2,3,4", "1e"})
        EXPECT_FALSE(ReadRangeOption(bad, 1000, ranges, &error)) << bad;
}

TEST(Arguments, LeftOutOptionsGiveWhatTheDialogGivesOnOkWithoutEdits) {
    const struct {
        double scale;
        const char* text;
        int32_t range;
    } cases[] = {{1000, "1.00", 1000}, {3.7, "0.81", 2}, {0.5, "0.00", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(DefaultRangeText(c.scale), c.text);
        int32_t ranges[3] = {};
        std::string error;
        ASSERT_TRUE(ReadRangeOption(DefaultRangeText(c.scale), c.scale, ranges, &error));
        EXPECT_EQ(ranges[0], c.range) << c.scale;
    }
    int32_t copies = 0, limits[3] = {1, 1, 1};
    std::string error;
    ASSERT_TRUE(ReadCopiesOption(DefaultCopiesText(), &copies, &error));
    ASSERT_TRUE(ReadRotateOption(DefaultRotateText(), limits, &error));
    EXPECT_EQ(copies, 10);
    EXPECT_EQ(limits[0] | limits[1] | limits[2], 0);
}

TEST(Arguments, ReferenceIsConvertedToNearestInternalUnits) {
    int32_t reference[3] = {};
    std::string error;
    ASSERT_TRUE(ReadReferenceOption("1.5,-2,0.0004", 1000, reference, &error)) << error;
    EXPECT_EQ(reference[0], 1500);
    EXPECT_EQ(reference[1], -2000);
    EXPECT_EQ(reference[2], 0);
    for (const char* bad : {"1,2", "a,b,c", "1e10,0,0", "1,2,3,4", "nan,0,0", "1,2,3x"}) {
        EXPECT_FALSE(ReadReferenceOption(bad, 1000, reference, &error)) << bad;
        EXPECT_NE(error.find("--reference"), std::string::npos);
    }
}

TEST(Arguments, SelectTakesAllOrIndicesAndRanges) {
    const struct {
        const char* text;
        std::vector<bool> selected;
    } cases[] = {
        {"all", {1, 1, 1, 1, 1, 1}},
        {"0-2,5", {1, 1, 1, 0, 0, 1}},
        {"3", {0, 0, 0, 1, 0, 0}},
        {"4,1-1,4", {0, 1, 0, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        std::vector<bool> selected;
        std::string error;
        ASSERT_TRUE(ReadSelectOption(c.text, 6, &selected, &error)) << c.text << ": " << error;
        EXPECT_EQ(selected, c.selected) << c.text;
    }
}

TEST(Arguments, SelectRejectsIndicesOutOfRangeAndMalformedItems) {
    std::vector<bool> selected;
    std::string error;
    EXPECT_FALSE(ReadSelectOption("2-6", 6, &selected, &error));
    EXPECT_NE(error.find("index 6 is out of range"), std::string::npos) << error;
    for (const char* bad : {"2-1", "a", "1-", "-1", "", "1,,2", "1.5", "ALL", "99999999999999"})
        EXPECT_FALSE(ReadSelectOption(bad, 6, &selected, &error)) << bad;
}

TEST(Arguments, SeedIsAnUnsigned32BitNumber) {
    uint32_t seed = 0;
    std::string error;
    EXPECT_TRUE(ReadSeedOption("0", &seed, &error));
    EXPECT_EQ(seed, 0u);
    EXPECT_TRUE(ReadSeedOption("4294967295", &seed, &error));
    EXPECT_EQ(seed, 4294967295u);
    for (const char* bad : {"4294967296", "-1", "12a", "", "0x10", "abc", " 1"}) {
        EXPECT_FALSE(ReadSeedOption(bad, &seed, &error)) << bad;
        EXPECT_NE(error.find("--seed"), std::string::npos);
    }
}
