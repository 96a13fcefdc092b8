// Our own sine and cosine: within 1 ulp of the C library's, and NaN outside their range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "scatter/pcg32.h"
#include "scatter/trig.h"

namespace {

// How many doubles lie between a and b (0 when they are equal).
int64_t UlpsApart(double a, double b) {
    int64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    x = x < 0 ? INT64_MIN - x : x;
    y = y < 0 ? INT64_MIN - y : y;
    return x > y ? x - y : y - x;
}

void ExpectNearLibrary(double x) {
    ASSERT_LE(UlpsApart(Sine(x), std::sin(x)), 1) << "sin " << x;
    ASSERT_LE(UlpsApart(Cosine(x), std::cos(x)), 1) << "cos " << x;
}

} // namespace

TEST(Trig, WithinOneUlpOfTheLibraryOverTurns) {
    ScatterRandom random(3, 4);
    for (int k = 0; k < 200000; ++k)
        ExpectNearLibrary((2 * random.Fraction() - 1) * 8 * M_PI);
}

TEST(Trig, WithinOneUlpOfTheLibraryAcrossItsRange) {
    ScatterRandom random(5, 6);
    for (int k = 0; k < 50000; ++k)
        ExpectNearLibrary((2 * random.Fraction() - 1) * kTrigLimit);
    for (int k = 0; k < 50000; ++k)
        ExpectNearLibrary(std::ldexp(random.Fraction(), -static_cast<int>(random.Next() % 60)));
}

TEST(Trig, WithinOneUlpNextToMultiplesOfAQuarterTurn) {
    // Where the reduction by pi/2 cancels most: the doubles next to k pi/2.
    for (int k = -2000; k <= 2000; ++k) {
        double x = k * M_PI / 2;
        for (int step = 0; step < 4; ++step, x = std::nextafter(x, INFINITY))
            ExpectNearLibrary(x);
    }
}

TEST(Trig, ExactAtZeroAndNaNOutsideItsRange) {
    EXPECT_EQ(Sine(0.0), 0.0);
    EXPECT_TRUE(std::signbit(Sine(-0.0)));
    EXPECT_EQ(Cosine(0.0), 1.0);
    EXPECT_TRUE(std::isnan(Sine(2 * kTrigLimit)));
    EXPECT_TRUE(std::isnan(Cosine(-INFINITY)));
    EXPECT_TRUE(std::isnan(Sine(NAN)));
}
