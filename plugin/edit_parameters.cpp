/*
 * Builds the parameters dialog with one edit per text field, writes texts from the defaults, runs
 * it, and on OK parses the edited texts back.
 */
#include "plugin/edit_parameters.h"

#include <cassert>

#include "contract/params_text.h"
#include "owl/dialog.h"
#include "owl/edit.h"
#include "plugin/resource_ids.h"
#include "plugin/windows_state.h"

int32_t EditParameters(const HostRecord& host, DuplicateParamSet* params, ParamsTextFields* texts) {
    assert(host.unitScale && params && texts);
    // This check comes before anything is made, so a missing parent throws with params untouched.
    if (!ParentWindow) throw TXWindow(nullptr, "the dialog has no parent to own it");
    TDialog* dialog = new TDialog(ParentWindow, IDD_PARAMS, PluginModule);
    dialog->SetTransferBuffer(texts, sizeof *texts);
    // Creation order is transfer order: the order of the fields of ParamsTextFields.
    for (int id : kParamsEditIds)
        (new TEdit(dialog, id, kParamsTextSize))->EnableTransfer();
    // The defaults are set before Execute, so after a Cancel or a throw, params still holds them.
    SetDefaultParams(host, params);
    WriteParamsTexts(host, *params, texts);
    const int result = dialog->Execute();
    if (result == IDCANCEL) return result;
    ReadParamsTexts(host, *texts, params);
    return result;
}
