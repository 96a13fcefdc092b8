// The parameters dialog of a run (Windows only).
#pragma once

#include <cstdint>

#include "contract/duplicate_params.h"
#include "contract/host_record.h"
#include "contract/transfer_buffer.h"

// Sets the defaults into params, shows them through texts in dialog 1000 of PluginModule owned
// by ParentWindow, and on OK reads the edited texts back into params; *host.unitScale is read
// afresh at every use. The dialog's objects stay under ParentWindow until ReleaseWindows.
// - texts must outlive the dialog's objects: the dialog moves its fields in and out
// - returns 1 (OK) or 2 (Cancel: nothing is read back, params holds the defaults)
// - without ParentWindow, which owns the dialog, throws TXWindow and changes nothing
// - throws TXWindow when the dialog cannot be made or run (no module, no template, a failed
//   window) and std::bad_alloc when its objects cannot be had; params then holds the defaults
int32_t EditParameters(const HostRecord& host, DuplicateParamSet* params, ParamsTextFields* texts);
