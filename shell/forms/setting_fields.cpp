#include "setting_fields.h"

namespace {

void ExchangeWithin(CDataExchange* exchange, int id, float& value, const SSettingRange& range) {
  // Read aside, so that a refused number never reaches the member.
  float read = value;
  try {
    DDX_Text(exchange, id, read);
    DDV_MinMaxFloat(exchange, read, range.lowest, range.highest);
  } catch (CUserException*) {
    // The user has been told why. The field shows again the number that the
    // member keeps, selected, so that it never shows a number that the
    // settings do not hold, and the next number typed replaces it.
    CDataExchange showing(exchange->m_pDlgWnd, FALSE);
    DDX_Text(&showing, id, value);
    if (CWnd* control = exchange->m_pDlgWnd->GetDlgItem(id)) control->SendMessage(EM_SETSEL, 0, -1);
    throw;
  }
  value = read;
}

}  // namespace

void DDX_SettingText(CDataExchange* exchange, int id, float& value, float CONFIGFILE::*field) {
  ExchangeWithin(exchange, id, value, GetSettingRange(field));
}

void DDX_SettingText(CDataExchange* exchange, int id, float& value, D3DCOLORVALUE CONFIGFILE::*field) {
  ExchangeWithin(exchange, id, value, GetSettingRange(field));
}
