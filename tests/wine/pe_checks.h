// Looks inside Windows executable files: a loaded module's import table, and a DLL file's
// headers, exports and imports read from the file itself (so that a 32-bit file can be checked
// by this 64-bit program).
#pragma once

#include <windows.h>

#include <cstdint>

// Points module's import of dll!name at replacement and returns what it pointed to before, or
// null when module does not import that function. dll is compared without regard to case.
void* ReplaceImport(HMODULE module, const char* dll, const char* name, void* replacement);

// Checks the file at path: a DLL for machine, exporting by name exactly _Orvane and
// DllEntryPoint, and importing from system DLLs only.
void CheckPluginFile(const char* path, uint16_t machine);
