#include "setting_fields.h"

namespace {

void ExchangeWithin(CDataExchange* exchange, int id, float& value, const SSettingRange& range) {
  // Read aside, so that a refused number never reaches the member.
  float read = value;
  DDX_Text(exchange, id, read);
  DDV_MinMaxFloat(exchange, read, range.lowest, range.highest);
  value = read;
}

}  // namespace

void DDX_SettingText(CDataExchange* exchange, int id, float& value, float CONFIGFILE::*field) {
  ExchangeWithin(exchange, id, value, GetSettingRange(field));
}

void DDX_SettingText(CDataExchange* exchange, int id, float& value, D3DCOLORVALUE CONFIGFILE::*field) {
  ExchangeWithin(exchange, id, value, GetSettingRange(field));
}
