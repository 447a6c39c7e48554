#include "Value.h"

#include "DateTime.h"
#include "Exceptions.h"

#include <cmath>
#include <limits>

namespace vistemar {

QString FloatToText(double value, const QLocale& locale)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // -0.0 also compares equal to 0.0, so it gives "0" without a sign.
    if (value == 0.0)
        return QStringLiteral("0");

    // 15 significant digits: d.dddddddddddddde±x
    const QString sci = QString::number(std::fabs(value), 'e', 14);
    const qsizetype ePos = sci.indexOf(QLatin1Char('e'));
    QString digits = sci.left(ePos);
    digits.remove(QLatin1Char('.'));
    int exponent = sci.mid(ePos + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);

    const QString sep = locale.decimalPoint();
    QString out;
    // 1e-7 has exponent -7 and gives "1E-7"; 1e15 gives "1E15"; 0.00012 has exponent -4 and gives
    // "0" + sep + "000" + "12".
    if (exponent < -5 || exponent >= 15) {
        out = digits.left(1);
        if (digits.size() > 1)
            out += sep + digits.mid(1);
        out += QLatin1Char('E') + QString::number(exponent);
    } else if (exponent < 0) {
        out = QStringLiteral("0") + sep + QString(-exponent - 1, QLatin1Char('0')) + digits;
    } else {
        const qsizetype intDigits = exponent + 1;
        // 1500 has digits "15" and intDigits 4, so it is padded to "1500"; 1234.5 splits into
        // "1234" + sep + "5".
        if (digits.size() <= intDigits) {
            out = digits + QString(intDigits - digits.size(), QLatin1Char('0'));
        } else {
            out = digits.left(intDigits) + sep + digits.mid(intDigits);
        }
    }
    if (value < 0)
        out.prepend(QLatin1Char('-'));
    return out;
}

QString LongTimeFormat(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Every 't' is removed and the blank it leaves trimmed: "HH:mm:ss t" gives "HH:mm:ss".
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

QString DateTimeToText(const QDateTime& value, const QLocale& locale)
{
    const QDateTime v = NormalizeDateTime(value);
    if (!v.isValid())
        return {};
    const QString time = locale.toString(v.time(), LongTimeFormat(locale));
    // A date-time on the zero date of the scale stands for a pure time, so only the time is shown.
    if (v.date() == ZeroDateTime().date())
        return time;
    QString out = locale.toString(v.date(), QLocale::ShortFormat);
    // At midnight the time is dropped, so a plain date shows as the short date alone.
    if (v.time() != QTime(0, 0))
        out += QLatin1Char(' ') + time;
    return out;
}

namespace {

[[noreturn]] void failConversion(const QVariant& value, const char* target)
{
    // The message names the value's text and the target type passed in.
    throw EConvertError(QStringLiteral("Невозможно преобразовать значение \"%1\" в тип %2")
                            .arg(value.toString(), QLatin1String(target)));
}

double textToDouble(const QVariant& value, const char* target)
{
    const QString text = value.toString().trimmed();
    bool ok = false;
    // The current locale comes first so "1,5" parses in a comma locale; the C locale then accepts
    // "1.5" everywhere.
    double d = QLocale().toDouble(text, &ok);
    if (!ok)
        d = QLocale::c().toDouble(text, &ok);
    if (!ok)
        failConversion(value, target);
    return d;
}

double toDouble(const QVariant& value, const char* target)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return textToDouble(value, target);
    case QMetaType::QDateTime:
        // A date-time becomes its number of days on the scale of DateTime.h.
        return DateTimeToDays(value.toDateTime());
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toDouble();
    default:
        // failConversion never returns, so the switch needs no return after it.
        failConversion(value, target);
    }
}

qint64 toWhole(const QVariant& value, const char* target, qint64 lo, qint64 hi)
{
    qint64 result = 0;
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        bool ok = false;
        // Text must be a plain decimal whole number: "1.5" fails instead of being rounded.
        result = text.toLongLong(&ok);
        if (!ok)
            failConversion(value, target);
        break;
    }
    case QMetaType::Bool:
        result = value.toBool() ? 1 : 0;
        break;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        result = value.toLongLong();
        break;
    case QMetaType::ULongLong:
        // A value above the qint64 maximum would turn negative in toLongLong, so it is rejected
        // first.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            failConversion(value, target);
        result = value.toLongLong();
        break;
    default: {
        const double d = toDouble(value, target);
        // The range is checked while still a double, since casting an out-of-range double to
        // qint64 is undefined; 2.5 then gives 2 and 3.5 gives 4.
        if (!std::isfinite(d) || d < double(lo) || d > double(hi))
            failConversion(value, target);
        result = qint64(std::nearbyint(d)); // round half to even
    }
    }
    // Applies to every case: text "4294967296" read for an int fails here.
    if (result < lo || result > hi)
        failConversion(value, target);
    return result;
}

QString toText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        // True and False are written with capitals, unlike QVariant's own text.
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToText(value.toDouble());
    case QMetaType::QDateTime:
        return DateTimeToText(value.toDateTime());
    default:
        return value.toString();
    }
}

} // namespace

QVariant VarNvl(const QVariant& value, const QVariant& defaultValue)
{
    // Null returns the default unchanged, whatever its type.
    if (IsNull(value))
        return defaultValue;
    switch (defaultValue.typeId()) {
    case QMetaType::Int:
        return int(toWhole(value, "integer", std::numeric_limits<qint32>::min(),
                           std::numeric_limits<qint32>::max()));
    case QMetaType::UInt:
        // Negative values fail the lower bound of 0: text "-1" throws.
        return uint(toWhole(value, "unsigned integer", 0, std::numeric_limits<quint32>::max()));
    case QMetaType::Float:
        return float(toDouble(value, "single"));
    case QMetaType::Double:
        return toDouble(value, "double");
    case QMetaType::Bool:
        // "true" or "false" in any case is accepted; other text is read as a number, so "1" gives
        // true, "0" false and "yes" throws.
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString().trimmed();
            if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                return true;
            if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                return false;
        }
        return toDouble(value, "boolean") != 0.0;
    case QMetaType::QString:
        return toText(value);
    default:
        // Any other default type, a QDateTime one included, returns the value as it is.
        return value;
    }
}

} // namespace vistemar
