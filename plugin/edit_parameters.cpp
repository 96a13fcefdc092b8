#include "plugin/edit_parameters.h"

#include "contract/params_text.h"
#include "contract/transfer_buffer.h"
#include "owl/dialog.h"
#include "owl/edit.h"
#include "plugin/resource_ids.h"
#include "plugin/windows_state.h"

int32_t EditParameters() {
    if (!ParentWindow) throw TXWindow(nullptr, "the dialog has no parent to own it");
    TDialog* dialog = new TDialog(ParentWindow, IDD_PARAMS, PluginModule);
    dialog->SetTransferBuffer(&ParamsTransferBuffer, sizeof ParamsTransferBuffer);
    // Creation order is transfer order: the order of the fields of ParamsTextFields.
    for (int id : kParamsEditIds)
        (new TEdit(dialog, id, kParamsTextSize))->EnableTransfer();
    SetDefaultParams();
    WriteParamsTexts();
    const int result = dialog->Execute();
    if (result == IDCANCEL) return result;
    ReadParamsTexts();
    return result;
}
