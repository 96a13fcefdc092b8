#include "contract/duplicate_params.h"

DuplicateParamSet DuplicateParams = {};
