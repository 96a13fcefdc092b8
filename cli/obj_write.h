// Writing the reference host's model as a Wavefront OBJ in displayed units.
#pragma once

#include <cstdio>
#include <string>

#include "host/reference_host.h"

// Writes a comment line with header, every vertex of host's table in table order as
// "v x y z" (each coordinate the shortest text that reads back to the same internal integer at
// unitScale), then every face as "f a b c ..." with 1-based indices. False with a one-line error
// when a coordinate has no such text at this scale.
bool WriteObjModel(FILE* stream, const ReferenceHost& host, double unitScale,
                   const std::string& header, std::string* error);
