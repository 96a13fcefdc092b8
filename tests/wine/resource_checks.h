// Checks of the plug-in's resources in any module that holds them: the test DLL here, and the
// 32-bit plug-in itself loaded as a data file.
#pragma once

#include <windows.h>

// Dialog template 1000: header, font and the 25 controls, field by field.
void CheckParamsTemplate(HMODULE module);

// String 101 and the version resource; path is the module's file.
void CheckStringsAndVersion(HMODULE module, const char* path);
