// The arithmetic of one turn about an axis, shared by the rotations and the run's own walk.
#pragma once

#include <cmath>
#include <cstdint>

#include "contract/real_to_int.h"

// The sine and cosine of a turn, carried unrounded.
struct Turn {
    WideReal s, c;
};

// The run's angle (units of 0.00001 radian) in radians: the product rounded to a double once.
// Every use of a copy's angle starts from this double: the turns, the tool's matrices.
inline double AngleInRadians(int32_t angle) {
    return RoundToDouble(static_cast<WideReal>(angle) * 0.00001);
}

// The turn by angle (units of 0.00001 radian): the sine and the cosine of AngleInRadians(angle).
inline Turn MakeTurn(int32_t angle) {
    const double a = AngleInRadians(angle);
    return {std::sin(static_cast<WideReal>(a)), std::cos(static_cast<WideReal>(a))};
}

// The turned pair (u, v) before its truncation, from the old values:
//   u' = c * u + D(s * v),  v' = D(c * v) - s * u
// where D() rounds to a double and the other products stay unrounded.
inline void TurnPairReal(const Turn& turn, int32_t u, int32_t v, WideReal& newU, WideReal& newV) {
    const WideReal oldU = u;
    const WideReal oldV = v;
    newU = turn.c * oldU + RoundToDouble(turn.s * oldV);
    newV = RoundToDouble(turn.c * oldV) - turn.s * oldU;
}

// Turns the pair (u, v): both truncated toward zero.
inline void TurnPair(const Turn& turn, int32_t& u, int32_t& v) {
    WideReal newU, newV;
    TurnPairReal(turn, u, v, newU, newV);
    u = TruncateToInt32(newU);
    v = TruncateToInt32(newV);
}
