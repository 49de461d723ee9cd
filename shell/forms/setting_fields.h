// The number fields of the forms that edit the settings: what they may hold
// is the range of their setting (GetSettingRange), for their up-downs and
// for what is typed.
#pragma once

#include <afxwin.h>
#include <configfile.h>
#include <d3d8types.h>

// Exchanges a number field with the member value of the setting field, as
// DDX_Text does; when the controls are read, a number outside the setting's
// range is refused as DDV_MinMaxFloat refuses it (the framework's message,
// the focus back in the field, the exchange stopped), and so is a text that
// is no number: the member keeps its value, and once the message is closed
// the field shows that value again, its text selected. Setting the text
// sends the field's change notification: a form that commits on it does not
// take that for the user's change while it reads its controls.
void DDX_SettingText(CDataExchange* exchange, int id, float& value, float CONFIGFILE::*field);
// The same for one component of a colour setting.
void DDX_SettingText(CDataExchange* exchange, int id, float& value, D3DCOLORVALUE CONFIGFILE::*field);
