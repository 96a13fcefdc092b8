// The plug-in's two exports and the module-wide state of a call (Windows only).
#pragma once

#include <windows.h>

#include <cstdint>

#include "contract/duplicate_params.h"
#include "contract/host_record.h"
#include "contract/transfer_buffer.h"
#include "engine/random.h"

enum { kPluginTextSize = 256 }; // the path and text buffers, terminating zero included

// The module-wide state of a call. The entry fills it from the host's call and hands it to the
// dialog and the engine, which take their inputs as arguments.
extern HINSTANCE PluginInstance;                  // this DLL, stored at load
extern HWND HostWindow;                           // the host's window of the latest call
extern HostRecord* CurrentRecord;                 // the host's record of the latest call
extern DuplicateParamSet DuplicateParams;         // the parameters of the latest call
extern ParamsTextFields ParamsTransferBuffer;     // their texts, exchanged with the dialog
extern Generator RunGenerator;                    // the run's generator, seeded by each call
extern char PluginPathBuffer[kPluginTextSize];    // this DLL's path: the message box's caption
extern char PluginMessageBuffer[kPluginTextSize]; // string 101: the message box's text

extern "C" {

// The load notification (stdcall; the CRT calls it after the static objects are built). On
// process attach stores instance and makes PluginModule for it. Always returns TRUE.
BOOL WINAPI DllEntryPoint(HINSTANCE instance, DWORD reason, LPVOID reserved);

// The host's entry (cdecl). With nothing selected shows the information box and returns 0;
// otherwise shows the wait cursor and the parameters dialog, and on OK runs the duplication,
// beeps and returns 1 (Cancel: 0). Every way out releases the call's window objects and puts
// the cursor back. reserved is never read. Never throws: any failure returns 0 with the model
// as the failure left it. Not re-entrant: a call made while one runs returns 0 at once and
// touches nothing.
bool SPINDROVE_CDECL _Orvane(HWND parent, int32_t reserved, HostRecord* record);
}
