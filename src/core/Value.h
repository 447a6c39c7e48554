#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>

// Dynamically typed values as held by dataset fields and the expression language:
// an invalid QVariant is Null; otherwise int/qint64 (Integer), double (floating number),
// bool (Boolean), QString (text) or QDateTime (date-time, see DateTime.h).
namespace vistemar {

inline bool IsNull(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

// Shortest general notation with up to 15 significant digits and the locale's decimal
// separator; integral values without decimals; exponent form ("1,5E20", "1E-7") below
// 0.00001 or at 15 or more integer digits.
QString FloatToText(double value, const QLocale& locale = QLocale());

// The locale's long time format without the time-zone part.
QString LongTimeFormat(const QLocale& locale = QLocale());

// A date-time as text: the long time alone when its whole-day part is 0, otherwise the
// short date followed, when the time of day is not 0, by a blank and the long time.
QString DateTimeToText(const QDateTime& value, const QLocale& locale = QLocale());

// The null-to-default conversion used wherever a column is read into a typed value.
// Null gives the default unchanged. For a default of type int, float, double, bool,
// uint or QString the value is converted to that type (texts are parsed; a failed
// conversion throws EConvertError). For a default of any other type the value is
// returned unchanged.
QVariant VarNvl(const QVariant& value, const QVariant& defaultValue);

} // namespace vistemar
