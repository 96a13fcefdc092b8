// The window objects of a call (Windows only): the plug-in's module object, made at load, and
// the alias for the host's window, made by each call. The parameters dialog is made with both.
#pragma once

#include "owl/module.h"
#include "owl/window.h"

extern TModule* PluginModule;
extern TWindow* ParentWindow;

// Deletes ParentWindow (and with it every window object made under it), then PluginModule, and
// sets both to null. Safe to call when either is already null.
void ReleaseWindows();
