// Large arrays in huge pages (contract/large_array.h): the layers above the host take them from
// here, and the placements, which sit on the lowest layer alone, from there.
#pragma once

#include "contract/large_array.h"
