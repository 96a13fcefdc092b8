#include "contract/current_record.h"

HostRecord* CurrentRecord = nullptr;
