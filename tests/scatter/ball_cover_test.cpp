// Whether balls cover a triangle: by one ball, by several together, and not when a gap is left.
#include <gtest/gtest.h>

#include <vector>

#include "scatter/ball_cover.h"

namespace {

struct CoverCase {
    const char* name;
    std::vector<double> centres;
    bool covered;
};

void PrintTo(const CoverCase& c, std::ostream* out) {
    *out << c.name;
}

// The triangle (0, 0, 0), (10, 0, 0), (0, 10, 0) against balls of radius 8.
class BallCover : public ::testing::TestWithParam<CoverCase> {};

TEST_P(BallCover, TellsCoveredFromNot) {
    const double corner[3][3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    const std::vector<double>& centres = GetParam().centres;
    EXPECT_EQ(BallsCoverTriangle(corner, centres.data(), static_cast<int>(centres.size() / 3), 64),
              GetParam().covered);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BallCover,
    ::testing::Values(
        CoverCase{"one_ball_holds_it", {3, 3, 0}, true},
        CoverCase{"one_ball_misses_a_corner", {0, 0, 0}, false},
        CoverCase{"a_ball_per_corner_leaves_the_middle", {-3, -3, 0, 13, -3, 0, -3, 13, 0}, false},
        CoverCase{"two_balls_share_it", {-1, -2, 0, 6, 6, 0}, true},
        CoverCase{"two_balls_leave_a_sliver", {0, -3, 0, 7, 6, 0}, false},
        CoverCase{"three_balls_share_it", {-1, -1, 0, 9, -1, 0, -1, 9, 0}, true},
        CoverCase{"a_ball_above_it", {10.0 / 3, 10.0 / 3, 2}, true},
        CoverCase{"a_ball_too_far_above_it", {10.0 / 3, 10.0 / 3, 4}, false},
        CoverCase{"nothing_near", {}, false}),
    [](const ::testing::TestParamInfo<CoverCase>& c) { return std::string(c.param.name); });

} // namespace
