#include "scatter/trig.h"

#include <limits>

namespace {

// pi/2 in three parts: the first two of 33 significant bits, so that k times each is exact for
// |k| < 2^20, and the rest rounded to a double.
const double kHalfPi1 = 0x1.921fb544p+0;
const double kHalfPi2 = 0x1.0b4611a6p-34;
const double kHalfPi3 = 0x1.3198a2e037073p-69;
const double kTwoOverPi = 0x1.45f306dc9c883p-1;

// x - k pi/2 as head + tail, |head| <= pi/4 (to rounding), and k modulo 4.
int Reduce(double x, double* head, double* tail) {
    double k = x * kTwoOverPi;
    k = k < 0 ? -static_cast<double>(static_cast<long long>(0.5 - k))
              : static_cast<double>(static_cast<long long>(k + 0.5));
    const double first = x - k * kHalfPi1; // exact: k pi/2 is within a factor 2 of x
    const double second = k * kHalfPi2;
    const double reduced = first - second;
    const double lost = (first - reduced) - second; // what the subtraction rounded away
    const double third = k * kHalfPi3 - lost;
    *head = reduced - third;
    *tail = (reduced - *head) - third;
    return static_cast<int>(static_cast<long long>(k) & 3);
}

// sin(x + y) for |x| <= pi/4 and |y| far below the last bit of x: the Taylor series to x^19,
// its leading term added last so that it is not rounded with the rest.
double SineNear(double x, double y) {
    const double z = x * x, v = z * x;
    const double r =
        1.0 / 120 +
        z * (-1.0 / 5040 +
             z * (1.0 / 362880 +
                  z * (-1.0 / 39916800 +
                       z * (1.0 / 6227020800 +
                            z * (-1.0 / 1307674368000 +
                                 z * (1.0 / 355687428096000 + z * (-1.0 / 121645100408832000)))))));
    return x - ((z * (0.5 * y - v * r) - y) - v * (-1.0 / 6));
}

// cos(x + y) likewise, to x^20: 1 - x^2/2 split so that its rounding error is added back.
double CosineNear(double x, double y) {
    const double z = x * x;
    const double r =
        1.0 / 24 +
        z * (-1.0 / 720 +
             z * (1.0 / 40320 +
                  z * (-1.0 / 3628800 +
                       z * (1.0 / 479001600 + z * (-1.0 / 87178291200 +
                                                   z * (1.0 / 20922789888000 +
                                                        z * (-1.0 / 6402373705728000 +
                                                             z * (1.0 / 2432902008176640000))))))));
    const double half = 0.5 * z, w = 1 - half;
    return w + (((1 - w) - half) + (z * z * r - x * y));
}

bool Outside(double x) {
    return !(x >= -kTrigLimit && x <= kTrigLimit);
}

} // namespace

double Sine(double x) {
    if (Outside(x)) return std::numeric_limits<double>::quiet_NaN();
    double head, tail;
    switch (Reduce(x, &head, &tail)) {
    case 0:
        return SineNear(head, tail);
    case 1:
        return CosineNear(head, tail);
    case 2:
        return -SineNear(head, tail);
    default:
        return -CosineNear(head, tail);
    }
}

double Cosine(double x) {
    if (Outside(x)) return std::numeric_limits<double>::quiet_NaN();
    double head, tail;
    switch (Reduce(x, &head, &tail)) {
    case 0:
        return CosineNear(head, tail);
    case 1:
        return -SineNear(head, tail);
    case 2:
        return -CosineNear(head, tail);
    default:
        return SineNear(head, tail);
    }
}
