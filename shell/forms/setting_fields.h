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
// the focus back in the field with its text selected, the exchange stopped),
// and the member keeps its value.
void DDX_SettingText(CDataExchange* exchange, int id, float& value, float CONFIGFILE::*field);
// The same for one component of a colour setting.
void DDX_SettingText(CDataExchange* exchange, int id, float& value, D3DCOLORVALUE CONFIGFILE::*field);
