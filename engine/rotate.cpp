#include "engine/rotate.h"

#include <cassert>

#include "engine/turn.h"

// All three rotations are one turn of a coordinate pair (u, v) of every marked vertex.
static void TurnMarked(HostRecord& host, int32_t angle, int32_t HostVertex::*u,
                       int32_t HostVertex::*v) {
    assert(host.vertexCount && host.vertices);
    const Turn turn = MakeTurn(angle);
    for (int32_t i = 0; i < *host.vertexCount; ++i) {
        HostVertex& vertex = (*host.vertices)[i];
        if (vertex.mark == 1) TurnPair(turn, vertex.*u, vertex.*v);
    }
}

void RotateAboutX(HostRecord& host, int32_t angle) {
    TurnMarked(host, angle, &HostVertex::y, &HostVertex::z);
}
void RotateAboutY(HostRecord& host, int32_t angle) {
    TurnMarked(host, angle, &HostVertex::x, &HostVertex::z);
}
void RotateAboutZ(HostRecord& host, int32_t angle) {
    TurnMarked(host, angle, &HostVertex::y, &HostVertex::x);
}
