/*
 * Expands notification templates by scanning for bracketed parts, evaluating each with the owned
 * expression parser and splicing in the text of its value. The constructor connects the parser's
 * name and function callbacks to TemplateValue and TemplateFunction, so during Evaluate the parser
 * calls back into the expander, which reads the current row. TemplateValue gives the client and
 * master columns as text and the work's begin or end as a fixed date or a locale-dependent time.
 */
#include "TemplateExpander.h"

#include "DateTime.h"
#include "Value.h"

#include <QLocale>

namespace vistemar {

namespace {

// The begin or end of the work as a date-time; Null, an unreadable value or a moment not
// after the zero of the scale give an invalid date-time (shown as "-").
QDateTime dateTimeOf(const QVariant& value)
{
    if (IsNull(value))
        return {};
    QDateTime dt;
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        dt = value.toDateTime();
        break;
    case QMetaType::QDate:
        dt = MakeDateTime(value.toDate());
        break;
    case QMetaType::QString:
        dt = DateTimeFromDbText(value.toString());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        dt = DaysToDateTime(value.toDouble());
        break;
    default:
        return {};
    }
    return IsAfterZero(dt) ? NormalizeDateTime(dt) : QDateTime();
}

void appendTwoDigits(QString& out, int v)
{
    // Only the last two digits of v are written, so a year is written as two calls: 2024 gives
    // "20" then "24", and year 5 gives "00" then "05".
    out += QLatin1Char(char('0' + v / 10 % 10));
    out += QLatin1Char(char('0' + v % 10));
}

// The separator the locale writes between hours and minutes.
QChar timeSeparatorOf(const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    bool inHours = false;
    // Returns the first character after a run of hour letters: "HH:mm" gives ':', "h.mm AP" gives
    // '.'. A format with no such character falls back to ':'.
    for (const QChar ch : format) {
        if (ch == u'h' || ch == u'H')
            inHours = true;
        else if (inHours)
            return ch;
    }
    return QLatin1Char(':');
}

// The same for the default locale, remembered while that locale stays the same.
QChar timeSeparator()
{
    // The cache starts from the C locale; each call builds the current default locale and
    // recomputes only when it differs, so a change of the default locale between expansions is
    // picked up.
    thread_local QLocale cachedLocale = QLocale::c();
    thread_local QChar cached = timeSeparatorOf(cachedLocale);
    const QLocale current;
    if (current != cachedLocale) {
        cachedLocale = current;
        cached = timeSeparatorOf(current);
    }
    return cached;
}

bool startsWithOperator(const QString& text)
{
    // An empty part "[]" counts as an operator, so it is never evaluated and stays "[]"; a part
    // such as "[=x]" also stays as typed.
    if (text.isEmpty())
        return true;
    switch (text.front().unicode()) {
    case u'*':
    case u'+':
    case u'-':
    case u'/':
    case u'<':
    case u'=':
    case u'>':
        return true;
    default:
        return false;
    }
}

} // namespace

TTemplateExpander::TTemplateExpander(const ITemplateRow& row)
    : m_row(row)
{
    // The callbacks capture this; the expander cannot be copied, and the parser is its own member,
    // so the pointer lives as long as the parser does.
    m_parser.OnFunctionCall = [this](const QString& name, const QVariant& a1, const QVariant& a2,
                                     const QVariant& a3, QVariant& result) {
        TemplateFunction(name, a1, a2, a3, result);
    };
    m_parser.OnNameValue = [this](const QString& name, QVariant& value) {
        TemplateValue(name, value);
    };
}

QString TTemplateExpander::ExpandTemplate(const QString& templateText)
{
    if (!m_row.IsActive())
        return NotActiveText();

    // The text after the scan position is never changed by a replacement and the inserted
    // text is not scanned again, so the result is built by appending instead of editing
    // the template in place.
    const QString& text = templateText;
    const qsizetype n = text.size();
    QString out;
    out.reserve(n + 32);
    qsizetype p = 0;
    while (p < n) {
        const qsizetype bracket = text.indexOf(QLatin1Char('['), p);
        // A '[' as the last character cannot open a part, so the scan stops and the tail, bracket
        // included, is appended after the loop.
        if (bracket < 0 || bracket == n - 1)
            break;
        out += QStringView(text).mid(p, bracket - p);
        qsizetype start = bracket;
        qsizetype end = bracket;
        bool closed = false;
        // The scan resumes at end + 1 below, so the text up to and including end is consumed by
        // this part.
        const QString inner = TExprParser::FindBracketed(text, start, end, &closed);
        if (!closed) {
            p = bracket; // an unclosed '[': it and the rest stay as they are
            break;
        }

        QVariant value;
        if (!startsWithOperator(inner)) {
            // Any exception, standard or not, turns into Null, so one faulty expression stays as
            // typed instead of ending the whole expansion.
            try {
                value = m_parser.Evaluate(inner);
            } catch (const std::exception&) {
                value = QVariant();
            } catch (...) {
                value = QVariant();
            }
        }
        if (IsNull(value)) {
            // The inner text goes back unchanged: "[foo]" with an unknown name stays "[foo]".
            out += QLatin1Char('[');
            out += inner;
            out += QLatin1Char(']');
        } else {
            out += TExprParser::StrictText(value);
        }
        p = end + 1;
    }
    // Appends what follows p: the unscanned tail, or the unclosed '[' and everything after it.
    out += QStringView(text).mid(p);
    return out;
}

void TTemplateExpander::TemplateValue(const QString& name, QVariant& value) const
{
    // Reset first, so every name not handled below leaves the value Null.
    value = QVariant();
    const QString key = name.toLower();
    // The name is lowered, so "ClntNm" and "CLNTNM" both match.
    const QString field = key == u"clntnm"    ? QStringLiteral("ClntNm")
                          : key == u"clnttel" ? QStringLiteral("ClntTel")
                          : key == u"mstrnm"  ? QStringLiteral("MstrNm")
                                              : QString();
    if (!field.isEmpty()) {
        // VarNvl with a text default turns a column of another type into text (a double through
        // FloatToText, a bool as "True" or "False").
        value = VarNvl(m_row.FieldValue(field), QString()).toString();
        return;
    }
    const bool date = key == u"wrkbgndate";
    const bool end = key == u"wrkendtime";
    // wrkbgndate and wrkbgntime read BeginDT; only wrkendtime reads EndDT.
    if (!date && !end && key != u"wrkbgntime")
        return;
    const QDateTime moment =
        dateTimeOf(m_row.FieldValue(end ? QStringLiteral("EndDT") : QStringLiteral("BeginDT")));
    if (!moment.isValid()) {
        // An unusable moment gives "-", not Null, so the bracket is replaced rather than kept.
        value = QStringLiteral("-");
        return;
    }
    QString text;
    if (date) {
        const QDate d = moment.date();
        appendTwoDigits(text, d.day());
        text += QLatin1Char('.');
        appendTwoDigits(text, d.month());
        text += QLatin1Char('.');
        // 5 March 2024 gives "05.03.2024"; the date separator is always '.'.
        appendTwoDigits(text, d.year() / 100);
        appendTwoDigits(text, d.year() % 100);
    } else {
        const QTime t = moment.time();
        appendTwoDigits(text, t.hour());
        // 9:05 gives "09:05" with ':' in most locales, or with the locale's own separator.
        text += timeSeparator();
        appendTwoDigits(text, t.minute());
    }
    value = text;
}

void TTemplateExpander::TemplateFunction(const QString& /*name*/, const QVariant& /*arg1*/,
                                         const QVariant& /*arg2*/, const QVariant& /*arg3*/,
                                         QVariant& result) const
{
    result = QVariant();
}

} // namespace vistemar
