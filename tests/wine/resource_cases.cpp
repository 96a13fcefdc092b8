// The resources that the dialog and the entry rely on, read back from the test DLL, which links
// the plug-in's resource script.
#include "tests/wine/dialog_test_dll.h"
#include "tests/wine/resource_checks.h"
#include "tests/wine/wine_host.h"

WINE_CASE(template_1000_is_as_the_table_says) {
    CheckParamsTemplate(GetModuleHandleA(DIALOG_TEST_DLL));
}

WINE_CASE(string_101_and_the_version_are_there) {
    HMODULE module = GetModuleHandleA(DIALOG_TEST_DLL);
    char path[MAX_PATH] = "";
    GetModuleFileNameA(module, path, sizeof path);
    CheckStringsAndVersion(module, path);
}
