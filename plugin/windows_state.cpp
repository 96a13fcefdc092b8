/*
 * Holds the call's module and parent window objects, which ReleaseWindows frees.
 */
#include "plugin/windows_state.h"

TModule* PluginModule = nullptr;
TWindow* ParentWindow = nullptr;

void ReleaseWindows() {
    delete ParentWindow;
    ParentWindow = nullptr;
    delete PluginModule;
    PluginModule = nullptr;
}
