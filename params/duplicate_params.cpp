/*
 * Defines the shared parameter set, zero-initialised before any call.
 */
#include "params/duplicate_params.h"

DuplicateParamSet DuplicateParams = {};
