#include "engine/rotate.h"

#include "contract/current_record.h"
#include "engine/turn.h"

// All three rotations are one turn of a coordinate pair (u, v) of every marked vertex.
static void TurnMarked(int32_t angle, int32_t HostVertex::*u, int32_t HostVertex::*v) {
    const Turn turn = MakeTurn(angle);
    for (int32_t i = 0; i < *CurrentRecord->vertexCount; ++i) {
        HostVertex& vertex = (*CurrentRecord->vertices)[i];
        if (vertex.mark == 1) TurnPair(turn, vertex.*u, vertex.*v);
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
