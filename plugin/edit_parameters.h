// The parameters dialog of a run (Windows only).
#pragma once

#include <cstdint>

// Sets the defaults, shows them in dialog 1000 of PluginModule owned by ParentWindow, and on OK
// reads the edited texts back into DuplicateParams. Returns 1 (OK) or 2 (Cancel: nothing is
// read back). The dialog's objects stay under ParentWindow until ReleaseWindows.
// Needs ParentWindow, which owns the dialog: without it throws TXWindow and changes nothing.
// Throws TXWindow when the dialog cannot be made or run (no module, no template, a failed
// window) and std::bad_alloc when its objects cannot be had; DuplicateParams then holds the
// defaults.
int32_t EditParameters();
