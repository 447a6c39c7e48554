// The salon's working day in the shared settings, durations in slot steps, and a master's
// time on a day.

#include "TestEnv.h"
#include "core/IniStore.h"
#include "core/WorkDay.h"

#include <QCoreApplication>
#include <QTest>

using namespace vistemar;

Q_DECLARE_METATYPE(std::optional<TWorkHours>)

class TestWorkDay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void settings_data();
    void settings();
    void savedDayIsReadBack();
    void durations_data();
    void durations();
    void durationTexts_data();
    void durationTexts();
    void steps_data();
    void steps();
    void mastersTime();
};

void TestWorkDay::settings_data()
{
    QTest::addColumn<QString>("text");  // the shared settings text
    QTest::addColumn<QString>("day");   // the day read: "begin end slot"
    QTest::addColumn<QString>("error"); // the start of WorkDayError for the values as written

    // Without a [Day] section the day is 09:00 to 18:00 in 60-minute slots.
    QTest::newRow("no section: the default day") << QString() << "09:00 18:00 60" << QString();
    QTest::newRow("08:00-20:00 in 30 minutes") << "[Day]\nBegin=08:00\nEnd=20:00\nSlot=30\n"
                                               << "08:00 20:00 30" << QString();
    QTest::newRow("10:00-21:00 in 15 minutes") << "[Day]\nBegin=10:00\nEnd=21:00\nSlot=15\n"
                                               << "10:00 21:00 15" << QString();
    // A day that fails the check is replaced by the default as a whole, not field by field; 23:45
    // in the next row is kept.
    QTest::newRow("to midnight") << "[Day]\nBegin=12:00\nEnd=24:00\nSlot=60\n"
                                 << "09:00 18:00 60" << QStringLiteral("Рабочий день должен");
    QTest::newRow("to 23:45") << "[Day]\nBegin=12:00\nEnd=23:45\nSlot=15\n"
                              << "12:00 23:45 15" << QString();
    QTest::newRow("a slot of 20 minutes")
        << "[Day]\nBegin=08:00\nEnd=20:00\nSlot=20\n"
        << "09:00 18:00 60" << QStringLiteral("Шаг сетки может быть");
    QTest::newRow("end before begin") << "[Day]\nBegin=18:00\nEnd=09:00\n"
                                      << "09:00 18:00 60" << QStringLiteral("Конец дня");
    QTest::newRow("empty day") << "[Day]\nBegin=10:00\nEnd=10:00\n"
                               << "09:00 18:00 60" << QStringLiteral("Конец дня");
    // 08:15 is not a multiple of the 30-minute slot, so the whole day falls back.
    QTest::newRow("begin off the slot's boundary")
        << "[Day]\nBegin=08:15\nEnd=20:00\nSlot=30\n"
        << "09:00 18:00 60" << QStringLiteral("Начало и конец дня должны совпадать");
    QTest::newRow("unreadable time") << "[Day]\nBegin=eight\nEnd=20:00\n"
                                     << "09:00 18:00 60" << QString();
    // The loader trims blanks and accepts a one-digit hour, zero-padding it when shown.
    QTest::newRow("a one-digit hour, spaces around") << "[Day]\nBegin= 8:00 \nEnd=20:00\n"
                                                     << "08:00 20:00 60" << QString();
    // A one-digit minute or a three-digit hour is rejected, and the default day is used.
    QTest::newRow("a one-digit minute") << "[Day]\nBegin=8:5\nEnd=20:00\n"
                                        << "09:00 18:00 60" << QString();
    QTest::newRow("a three-digit hour") << "[Day]\nBegin=008:00\nEnd=20:00\n"
                                        << "09:00 18:00 60" << QString();
    QTest::newRow("something after the minutes") << "[Day]\nBegin=08:00h\nEnd=20:00\n"
                                                 << "09:00 18:00 60" << QString();
    QTest::newRow("no hour") << "[Day]\nBegin=:30\nEnd=20:00\n"
                             << "09:00 18:00 60" << QString();
}

void TestWorkDay::settings()
{
    QFETCH(QString, text);
    QFETCH(QString, day);
    QFETCH(QString, error);
    TIniStore ini;
    ini.SetText(text);
    const TWorkDay d = LoadWorkDay(ini);
    // FormatClock zero-pads both fields, so 480 prints as 08:00.
    QCOMPARE(QStringLiteral("%1 %2 %3")
                 .arg(FormatClock(d.BeginMin), FormatClock(d.EndMin))
                 .arg(d.SlotMin),
             day);
    // Whatever the text, the loaded day passes WorkDayError: the loader never hands back a day the
    // check would reject.
    QVERIFY(WorkDayError(d).isEmpty());

    // The values as written, checked as the settings window checks them.
    const auto clock = [&ini](const char* key, const QString& fallback) {
        const QStringList hm =
            ini.ReadString(QStringLiteral("Day"), QLatin1String(key), fallback).split(u':');
        return hm.size() == 2 ? hm[0].toInt() * 60 + hm[1].toInt() : -1;
    };
    TWorkDay written;
    written.BeginMin = clock("Begin", QStringLiteral("09:00"));
    written.EndMin = clock("End", QStringLiteral("18:00"));
    // Rows without a Slot line read the default of 60.
    written.SlotMin = ini.ReadInteger(QStringLiteral("Day"), QStringLiteral("Slot"), 60);
    // startsWith of an empty prefix is always true, so rows with an empty error column do not
    // check the message at all.
    QVERIFY2(WorkDayError(written).startsWith(error), qPrintable(WorkDayError(written)));
}

void TestWorkDay::savedDayIsReadBack()
{
    TIniStore ini;
    ini.SetText(QStringLiteral("[Ntf]\nSMTPSrv=mail\n"));
    // 8:00 to 20:00 is 480 to 1200 minutes, in 30-minute slots.
    const TWorkDay day{8 * 60, 20 * 60, 30};
    SaveWorkDay(day, ini);
    QCOMPARE(LoadWorkDay(ini), day);
    // The begin is saved zero-padded as "08:00".
    QCOMPARE(ini.ReadString(QStringLiteral("Day"), QStringLiteral("Begin")),
             QStringLiteral("08:00"));
    // Saving rewrites only the Day section; the Ntf key written before survives.
    QCOMPARE(ini.ReadString(QStringLiteral("Ntf"), QStringLiteral("SMTPSrv")),
             QStringLiteral("mail")); // the other sections stay
}

void TestWorkDay::durations_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("text");
    QTest::newRow("one hour") << 60 << "1:00";
    QTest::newRow("an hour and a half") << 90 << "1:30";
    QTest::newRow("a quarter") << 15 << "0:15";
    QTest::newRow("a long day") << 14 * 60 << "14:00";
}

void TestWorkDay::durations()
{
    QFETCH(int, minutes);
    QFETCH(QString, text);
    QCOMPARE(FormatMinutes(minutes), text);
    // Formatting then parsing must give back the minutes; the fixed checks below repeat for every
    // row.
    QCOMPARE(ParseDuration(text), minutes);
    QCOMPARE(ParseDuration(QStringLiteral("2")), 120); // whole hours
    QCOMPARE(ParseDuration(QStringLiteral("1:75")), -1);
    QCOMPARE(ParseDuration(QStringLiteral("час")), -1);
}

void TestWorkDay::durationTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minutes"); // -1: not a duration
    QTest::newRow("whole hours") << "2" << 120;
    QTest::newRow("spaces around") << " \t1:30 " << 90;
    // Hours may exceed 24 and have up to three digits: 100 × 60 + 5 = 6005.
    QTest::newRow("three-digit hours") << "100:05" << 6005;
    // Four hour digits are refused, even without minutes.
    QTest::newRow("four-digit hours") << "1000" << -1;
    QTest::newRow("minutes over 59") << "1:75" << -1;
    // Minutes must be exactly two digits, so "1:5" and "1:050" both fail.
    QTest::newRow("one-digit minutes") << "1:5" << -1;
    QTest::newRow("three-digit minutes") << "1:050" << -1;
    QTest::newRow("a colon without minutes") << "1:" << -1;
    QTest::newRow("no hours") << ":30" << -1;
    QTest::newRow("a space inside") << "1 :30" << -1;
    // No sign is accepted, not even a plus.
    QTest::newRow("a sign") << "+1" << -1;
    QTest::newRow("other digits") << "\u0661:\u0663\u0660" << -1;
    QTest::newRow("words") << "час" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestWorkDay::durationTexts()
{
    QFETCH(QString, text);
    QFETCH(int, minutes);
    QCOMPARE(ParseDuration(text), minutes);
}

void TestWorkDay::steps_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("result");
    QTest::newRow("up a slot") << 60 << 30 << 1 << 90;
    QTest::newRow("down a slot") << 90 << 30 << -1 << 60;
    // From a value between slots one step up goes to the next multiple, here 20 to 60, not 20 +
    // 60.
    QTest::newRow("up from between: the next multiple") << 20 << 60 << 1 << 60;
    // One step down from 80 lands on the multiple below, 60, not on 20.
    QTest::newRow("down from between: the one below") << 80 << 60 << -1 << 60;
    // Ten steps of 15 from 15 give 15 + 150 = 165.
    QTest::newRow("page up") << 15 << 15 << 10 << 165;
}

void TestWorkDay::steps()
{
    QFETCH(int, minutes);
    QFETCH(int, slot);
    QFETCH(int, steps);
    QFETCH(int, result);
    QCOMPARE(StepDuration(minutes, slot, steps), result);
}

void TestWorkDay::mastersTime()
{
    const TWorkDay day{8 * 60, 20 * 60, 30};
    const TWorkHours off{false, 0, 0};
    const TWorkHours shortDay{true, 10 * 60, 15 * 60};
    const TWorkHours whole{true, day.BeginMin, day.EndMin};
    // With no date exception and no weekday entry, the master works the salon's whole day.
    QCOMPARE(ResolveHours(std::nullopt, std::nullopt, day), whole);
    QCOMPARE(ResolveHours(std::nullopt, off, day), off);
    // The first argument is the date's exception, and it wins over the weekday's hours whichever
    // of the two is off.
    QCOMPARE(ResolveHours(shortDay, off, day), shortDay); // the date's exception wins
    QCOMPARE(ResolveHours(off, shortDay, day), off);

    // A weekday of the salon's whole day is stored as nothing, so it follows the salon.
    QCOMPARE(StoredWeekday(whole, day), std::optional<TWorkHours>());
    // Any weekday differing from the salon's day, short or off, is stored as it is.
    QCOMPARE(StoredWeekday(shortDay, day), std::optional<TWorkHours>(shortDay));
    QCOMPARE(StoredWeekday(off, day), std::optional<TWorkHours>(off));

    // A day off has no error even though its times are 0 to 0.
    QVERIFY(WorkHoursError(off, QStringLiteral("Четверг")).isEmpty());
    // An end before the begin is refused, with the day's name at the start of the message.
    QCOMPARE(WorkHoursError({true, 15 * 60, 10 * 60}, QStringLiteral("Четверг")),
             QStringLiteral("Четверг: время «до» должно быть позже времени «с»."));
}

VISTEMAR_TEST_MAIN(TestWorkDay, QCoreApplication)
#include "tst_workday.moc"
