// Real arithmetic helpers shared by the engine and the parameter readings.
//
// Intermediate results are carried as WideReal: x87 extended (64-bit mantissa) wherever GCC
// targets x86, so the native, 32-bit and Windows builds compute the same bits.
#pragma once

#include <cfloat>
#include <cstdint>

typedef long double WideReal;

// Rounds v to a double exactly once, also where the compiler would keep doubles in wider
// x87 registers (32-bit builds): the store through a volatile forces the rounding.
inline double RoundToDouble(WideReal v) {
#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0
    volatile double rounded = static_cast<double>(v);
    return rounded;
#else
    return static_cast<double>(v);
#endif
}

// Keeps the low 32 bits of a 64-bit value (two's complement), without signed overflow.
inline int32_t LowWord(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// Adds two 32-bit values with two's-complement wraparound.
inline int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The low 32 bits of truncate(v), where truncate converts a value within the 64-bit range to
// int64_t toward zero. Defined for every input: a value outside the 64-bit range saturates to
// INT32_MAX or INT32_MIN by its sign (infinities included), and NaN gives 0.
template <class Truncate> inline int32_t BoundedToInt32(WideReal v, Truncate truncate) {
    if (v != v) return 0;
    if (v >= 0x1p63L) return INT32_MAX;
    if (v < -0x1p63L) return INT32_MIN;
    return LowWord(truncate(v));
}

// Truncates v toward zero, whatever the thread's rounding mode, and keeps the low 32 bits of
// the 64-bit result, bounded as BoundedToInt32 says.
inline int32_t TruncateToInt32(WideReal v) {
    // C++ conversion truncates on every target.
    return BoundedToInt32(v, [](WideReal w) { return static_cast<int64_t>(w); });
}
