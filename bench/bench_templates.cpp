// Expansions per second of the four demo templates against one work, set against the
// floor for this job: the same texts made by plain string replacement of the four
// variables, reading and formatting the work's values for every template just as the
// expander does. Usage: bench_templates [SECONDS per measurement, default 2]

#include "core/DateTime.h"
#include "core/TemplateExpander.h"
#include "core/Value.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <cstdio>
#include <functional>

using namespace vistemar;
using namespace Qt::StringLiterals;

namespace {

const QString kTemplates[] = {
    u"[clnttel]@sms.example.ru"_s,
    u"Запись на [wrkbgndate] в [wrkbgntime]"_s,
    u"Здравствуйте, [clntnm]!\nВы записаны на [wrkbgndate] в [wrkbgntime].\nЖдём вас!"_s,
    u"Здравствуйте, [clntnm]!\nНапоминаем: завтра, [wrkbgndate], в [wrkbgntime] вас ждёт мастер."_s,
};

void appendTwoDigits(QString& out, int v)
{
    out += QLatin1Char(char('0' + v / 10 % 10));
    out += QLatin1Char(char('0' + v % 10));
}

// The floor: four replacements with values read from the row and formatted directly.
QString replaceVariables(const QString& tmpl, const ITemplateRow& row, QChar timeSeparator)
{
    const QString name = VarNvl(row.FieldValue(u"ClntNm"_s), QString()).toString();
    const QString tel = VarNvl(row.FieldValue(u"ClntTel"_s), QString()).toString();
    const QDateTime begin = row.FieldValue(u"BeginDT"_s).toDateTime();
    QString date;
    QString time;
    if (IsAfterZero(begin)) {
        appendTwoDigits(date, begin.date().day());
        date += QLatin1Char('.');
        appendTwoDigits(date, begin.date().month());
        date += QLatin1Char('.');
        date += QString::number(begin.date().year());
        appendTwoDigits(time, begin.time().hour());
        time += timeSeparator;
        appendTwoDigits(time, begin.time().minute());
    } else {
        date = time = u"-"_s;
    }
    QString out = tmpl;
    out.replace(u"[clntnm]"_s, name);
    out.replace(u"[clnttel]"_s, tel);
    out.replace(u"[wrkbgndate]"_s, date);
    out.replace(u"[wrkbgntime]"_s, time);
    return out;
}

// The strictest floor: the four values made once, only the replacements per template.
struct TValues
{
    QString name, tel, date, time;
};

QString replaceOnly(const QString& tmpl, const TValues& v)
{
    QString out = tmpl;
    out.replace(u"[clntnm]"_s, v.name);
    out.replace(u"[clnttel]"_s, v.tel);
    out.replace(u"[wrkbgndate]"_s, v.date);
    out.replace(u"[wrkbgntime]"_s, v.time);
    return out;
}

// Runs one round of the four templates until the time is up; returns expansions per second.
double measure(double seconds, const std::function<qsizetype()>& round)
{
    QElapsedTimer timer;
    timer.start();
    qint64 rounds = 0;
    qsizetype sink = 0;
    while (timer.nsecsElapsed() < qint64(seconds * 1e9)) {
        for (int i = 0; i < 100; ++i)
            sink += round();
        rounds += 100;
    }
    const double elapsed = double(timer.nsecsElapsed()) / 1e9;
    if (sink == 0)
        std::puts("");
    return double(rounds) * 4.0 / elapsed;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const double seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 2.0;

    TTemplateRecord row;
    row.Fields.insert(u"ClntNm"_s, u"Анна Петровна"_s);
    row.Fields.insert(u"ClntTel"_s, u"+7 900 555-01-02"_s);
    row.Fields.insert(u"BeginDT"_s, MakeDateTime(QDate(2021, 7, 5), QTime(9, 30)));
    TTemplateExpander expander(row);
    const QChar timeSeparator = QLatin1Char(':');

    for (const QString& t : kTemplates) {
        if (expander.ExpandTemplate(t) != replaceVariables(t, row, timeSeparator)) {
            std::fprintf(stderr, "the two methods disagree on: %s\n", qPrintable(t));
            return 1;
        }
    }

    const double parsed = measure(seconds, [&] {
        qsizetype n = 0;
        for (const QString& t : kTemplates)
            n += expander.ExpandTemplate(t).size();
        return n;
    });
    const double floor = measure(seconds, [&] {
        qsizetype n = 0;
        for (const QString& t : kTemplates)
            n += replaceVariables(t, row, timeSeparator).size();
        return n;
    });

    const TValues values{u"Анна Петровна"_s, u"+7 900 555-01-02"_s, u"05.07.2021"_s, u"09:30"_s};
    const double pure = measure(seconds, [&] {
        qsizetype n = 0;
        for (const QString& t : kTemplates)
            n += replaceOnly(t, values).size();
        return n;
    });

    std::printf("Four demo templates against one work (locale %s):\n",
                qPrintable(QLocale().name()));
    std::printf("  expander (ExpandTemplate):   %12.0f expansions/s\n", parsed);
    std::printf("  plain string replacement:    %12.0f expansions/s\n", floor);
    std::printf("  replacement of ready values: %12.0f expansions/s\n", pure);
    std::printf("  ratio to plain replacement:  %.2f (target: within 10)\n", floor / parsed);
    std::printf("  ratio to ready values:       %.2f\n", pure / parsed);
    return 0;
}
