#include "plugin/entry.h"

#include <ctime>
#include <new>

#include "engine/duplicate.h"
#include "plugin/edit_parameters.h"
#include "plugin/resource_ids.h"
#include "plugin/windows_state.h"

HINSTANCE PluginInstance = nullptr;
HWND HostWindow = nullptr;
HostRecord* CurrentRecord = nullptr;
DuplicateParamSet DuplicateParams = {};
ParamsTextFields ParamsTransferBuffer = {};
Generator RunGenerator;
char PluginPathBuffer[kPluginTextSize];
char PluginMessageBuffer[kPluginTextSize];

static bool CallRunning = false; // set for the length of a call of _Orvane

static const char kModuleName[] = "tarnel.exe";

// The CRT's load handler: it has built the static objects by the time it calls here.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    return DllEntryPoint(instance, reason, reserved);
}

BOOL WINAPI DllEntryPoint(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    PluginInstance = instance;
    if (!instance) return TRUE;
    PluginModule = new (std::nothrow) TModule(kModuleName, instance);
    return TRUE;
}

// The steps of a call from the lookup of the parent's window object on. Sets *waitShown and
// *keptCursor once the wait cursor is up, so that a failure can put the cursor back.
static bool RunCall(HWND parent, HostRecord* record, bool* waitShown, HCURSOR* keptCursor) {
    // ReleaseWindows ends every call by deleting the module object, so a later call makes its
    // own: without one the dialog would not find its template in this DLL.
    if (!PluginModule) PluginModule = new TModule(kModuleName, PluginInstance);
    ParentWindow = TWindow::GetWindowPtr(parent);
    if (!ParentWindow) ParentWindow = new TWindow(parent, PluginModule);
    GetModuleFileNameA(PluginInstance, PluginPathBuffer, kPluginTextSize);
    // A path that fills the buffer is cut; some systems then leave it without its zero.
    PluginPathBuffer[kPluginTextSize - 1] = '\0';

    if (*record->selectedCount == 0) {
        LoadStringA(PluginInstance, IDS_TOO_FEW, PluginMessageBuffer, kPluginTextSize);
        MessageBoxExA(parent, PluginMessageBuffer, PluginPathBuffer, MB_OK | MB_ICONINFORMATION, 0);
        ReleaseWindows();
        return false;
    }

    *keptCursor = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    *waitShown = true;
    if (EditParameters(*record, &DuplicateParams, &ParamsTransferBuffer) == IDCANCEL) {
        ReleaseWindows();
        SetCursor(*keptCursor);
        return false;
    }
    // Each run draws from the calendar clock's second, so no run repeats another's draws.
    SeedRandom(RunGenerator, static_cast<uint32_t>(std::time(nullptr)));
    RunDuplication(*record, DuplicateParams, RunGenerator);
    ReleaseWindows();
    MessageBeep(MB_ICONEXCLAMATION);
    SetCursor(*keptCursor);
    return true;
}

bool SPINDROVE_CDECL _Orvane(HWND parent, int32_t, HostRecord* record) {
    if (CallRunning || !record) return false;
    CallRunning = true;
    CurrentRecord = record;
    HostWindow = parent;
    bool waitShown = false;
    HCURSOR keptCursor = nullptr;
    bool done = false;
    try {
        done = RunCall(parent, record, &waitShown, &keptCursor);
    } catch (...) {
        // Nothing may reach the host: give up the call as if cancelled.
        ReleaseWindows();
        if (waitShown) SetCursor(keptCursor);
        done = false;
    }
    CallRunning = false;
    return done;
}
