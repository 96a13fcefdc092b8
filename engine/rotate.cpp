#include "engine/rotate.h"

#include <cmath>

#include "engine/real_to_int.h"
#include "plugin/current_record.h"

// All three turns are one formula on a coordinate pair (u, v):
//   u' = trunc(cos a * u + D(sin a * v)),  v' = trunc(D(cos a * v) - sin a * u)
// where D() rounds to a double and the other products stay unrounded (extended precision).
static void TurnMarked(int32_t angle, int32_t HostVertex::*u, int32_t HostVertex::*v) {
    const double a = RoundToDouble(static_cast<WideReal>(angle) * 0.00001);
    const WideReal s = std::sin(static_cast<WideReal>(a));
    const WideReal c = std::cos(static_cast<WideReal>(a));
    for (int32_t i = 0; i < *CurrentRecord->vertexCount; ++i) {
        HostVertex& vertex = (*CurrentRecord->vertices)[i];
        if (vertex.mark != 1) continue;
        const WideReal oldU = vertex.*u;
        const WideReal oldV = vertex.*v;
        const int32_t newU = TruncateToInt32(c * oldU + RoundToDouble(s * oldV));
        const int32_t newV = TruncateToInt32(RoundToDouble(c * oldV) - s * oldU);
        vertex.*u = newU;
        vertex.*v = newV;
    }
}

void RotateAboutX(int32_t angle) {
    TurnMarked(angle, &HostVertex::y, &HostVertex::z);
}
void RotateAboutY(int32_t angle) {
    TurnMarked(angle, &HostVertex::x, &HostVertex::z);
}
void RotateAboutZ(int32_t angle) {
    TurnMarked(angle, &HostVertex::y, &HostVertex::x);
}
