#include "tests/wine/dialog_test_dll.h"

#include "plugin/edit_parameters.h"
#include "plugin/windows_state.h"

static HINSTANCE ThisInstance() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&EditParametersForTest), &module);
    return module;
}

int EditParametersForTest(HWND owner, double unitScale, ParamsTextFields* texts,
                          DuplicateParamSet* params) {
    // The buffer outlives the dialog, as the plug-in's own does.
    static ParamsTextFields transferBuffer;
    static DuplicateParamSet edited;
    static double scale;
    static HostRecord record;
    transferBuffer = ParamsTextFields{};
    edited = DuplicateParamSet{};
    scale = unitScale;
    record.unitScale = &scale;
    int result = -1;
    try {
        PluginModule = new TModule("tarnel.exe", ThisInstance());
        ParentWindow = TWindow::GetWindowPtr(owner);
        if (!ParentWindow) ParentWindow = new TWindow(owner, PluginModule);
        result = EditParameters(record, &edited, &transferBuffer);
    } catch (...) {
        result = -1;
    }
    ReleaseWindows();
    if (texts) *texts = transferBuffer;
    if (params) *params = edited;
    return result;
}
