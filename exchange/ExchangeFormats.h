// The formats' single instances, one unit each; ExchangeFormats() lists them.
#pragma once

class TExchangeFormat;

const TExchangeFormat& LedMapFormat();
const TExchangeFormat& XModelFormat();
const TExchangeFormat& FppModelFormat();
const TExchangeFormat& PatchCsvFormat();
const TExchangeFormat& TablesCsvFormat();
const TExchangeFormat& TablesJsonFormat();
const TExchangeFormat& XyCsvFormat();

#include <QString>

// A whole number of at most 9 digits, an optional sign before it, blanks around it; false for
// anything else (a fraction, an exponent, a huge number).
bool ExchangeInt(QStringView text, int& value);
// The text escaped for a JSON string.
QString JsonString(const QString& text);
// The name an export gives the map or model.
QString ExportName(const QString& name);
