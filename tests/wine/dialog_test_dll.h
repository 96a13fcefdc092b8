// A test DLL built from the plug-in's own sources and resources, whose one export runs the
// parameters dialog as the entry does. (The plug-in itself exports only what the host calls.)
#pragma once

#include <windows.h>

#include "contract/duplicate_params.h"
#include "contract/transfer_buffer.h"

#define DIALOG_TEST_DLL "spindrove_dialog_test.dll"

#ifdef SPINDROVE_BUILDING_DIALOG_TEST_DLL
#define DIALOG_TEST_API extern "C" __declspec(dllexport)
#else
#define DIALOG_TEST_API extern "C" __declspec(dllimport)
#endif

// Makes PluginModule for this DLL and ParentWindow for owner, calls EditParameters on a record
// whose unit scale is unitScale with a transfer buffer and parameter set of its own, and
// releases the window objects. Copies the buffer and the parameters out as they stand at the
// end. Returns the dialog's result, or -1 when EditParameters threw.
DIALOG_TEST_API int EditParametersForTest(HWND owner, double unitScale, ParamsTextFields* texts,
                                          DuplicateParamSet* params);
