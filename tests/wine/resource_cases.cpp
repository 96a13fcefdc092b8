// The resources that the dialog and the entry rely on, read back from the test DLL, which links
// the plug-in's resource script.
#include "tests/wine/dialog_test_dll.h"
#include "tests/wine/resource_checks.h"
#include "tests/wine/wine_host.h"

WINE_CASE(template_1000_holds_the_dialog_and_its_25_controls_as_built) {
    CheckParamsTemplate(GetModuleHandleA(DIALOG_TEST_DLL));
}

WINE_CASE(string_101_and_the_version_are_there) {
    HMODULE module = GetModuleHandleA(DIALOG_TEST_DLL);
    char path[MAX_PATH] = "";
    GetModuleFileNameA(module, path, sizeof path);
    CheckStringsAndVersion(module, path);
}
