/*
 * Defines the host record pointer, which is null until a call sets it.
 */
#include "plugin/current_record.h"

HostRecord* CurrentRecord = nullptr;
