// The HostRecord of the call in progress. Set by the entry; the parameters and the engine
// reach the host through it.
#pragma once

#include "contract/host_record.h"

extern HostRecord* CurrentRecord;
