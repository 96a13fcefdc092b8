// Resource ids of the plug-in, shared by the resource script and the code.
#pragma once

#define IDD_PARAMS 1000 // the parameters dialog
#define IDS_TOO_FEW 101 // "Too few vertices are selected for this operation"

// The parameters dialog's edit controls, in the order of ParamsTextFields.
#define IDC_COPIES 102
#define IDC_ROTATE_X 113
#define IDC_ROTATE_Y 119
#define IDC_ROTATE_Z 120
#define IDC_RANGE_X 104
#define IDC_RANGE_Y 105
#define IDC_RANGE_Z 106

#ifndef RC_INVOKED
// The edit controls in creation order, which is the order of the transfer buffer's fields.
static const int kParamsEditIds[7] = {IDC_COPIES,  IDC_ROTATE_X, IDC_ROTATE_Y, IDC_ROTATE_Z,
                                      IDC_RANGE_X, IDC_RANGE_Y,  IDC_RANGE_Z};
#endif
