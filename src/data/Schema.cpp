/*
 * Describes the shared database to the rest of the program. The field lists tell the datasets
 * which columns to read and what types they have. Create builds the first-release SQLite tables,
 * their CHECKs and indexes, then inserts one configuration row filled with the default texts.
 * AddDemoData adds sample masters and works for a given day.
 */
#include "Schema.h"

#include "Connection.h"
#include "core/DateTime.h"

#include <QSqlQuery>

namespace vistemar::Schema {

namespace {

// A key is an integer field that the datasets mark read-only.
TFieldDef key(const char* name)
{
    return {QLatin1String(name), TFieldType::Integer, /*readOnly=*/true};
}

// A size of 0 means that no size is given.
TFieldDef field(const char* name, TFieldType type, int size = 0)
{
    TFieldDef f{QLatin1String(name), type};
    f.size = size;
    return f;
}

// A date-time column holds the fixed storage text only, so that comparisons in SQL are
// exact comparisons of clock times.
QString dateTimeCheck(const char* column)
{
    // The GLOB checks the shape one character at a time, for example "yyyy-MM-dd HH:mm:ss" with a
    // space between date and time. A 'T' separator, a fraction of a second or a time zone makes
    // the insert or update fail.
    return QStringLiteral(
               "CHECK (%1 IS NULL OR %1 GLOB "
               "'[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]')")
        .arg(QLatin1String(column));
}

QString textCheck(const char* column)
{
    // SQLite does not enforce the length in VARCHAR(255), so this CHECK does. For text, length()
    // counts characters, not bytes.
    return QStringLiteral("CHECK (%1 IS NULL OR length(%1) <= 255)").arg(QLatin1String(column));
}

} // namespace

QList<TFieldDef> MstrFields()
{
    // The 255 is the stored limit; displayWidth 50 is only how wide the field is shown.
    TFieldDef name = field("MstrNm", TFieldType::Text, 255);
    name.displayWidth = 50;
    return {key("MstrID"), name};
}

QList<TFieldDef> DTFields()
{
    // These fields are listed in the same order as the columns of tbDT in Create.
    return {key("DTID"),
            field("Mstr", TFieldType::Integer),
            field("BeginDT", TFieldType::DateTime),
            field("EndDT", TFieldType::DateTime),
            field("ClntNm", TFieldType::Text, 255),
            field("ClntTel", TFieldType::Text, 255),
            field("Txt", TFieldType::Memo)};
}

// DT holds the key of a work in tbDT, and the notification index below on (DT, Sts) serves deletes
// by work.
QList<TFieldDef> NtfFields()
{
    return {key("NtfID"),
            field("DT", TFieldType::Integer),
            field("Sbj", TFieldType::Text, 255),
            field("Recv", TFieldType::Text, 255),
            field("Msg", TFieldType::Memo),
            field("ADt", TFieldType::DateTime),
            field("SDt", TFieldType::DateTime),
            field("PDt", TFieldType::DateTime),
            field("Sts", TFieldType::Integer)};
}

QList<TFieldDef> CfgFields()
{
    return {key("CfgID"),
            field("Cfg", TFieldType::Memo),
            field("MsgRec", TFieldType::Memo),
            field("MsgRmd", TFieldType::Memo),
            field("NtfSbjTmpl", TFieldType::Text, 255),
            field("NtfToEmlTmpl", TFieldType::Text, 255)};
}

QString DefaultRecipientTemplate()
{
    // The names in square brackets are stored in tbCfg as they are, as part of the template text.
    return QStringLiteral("[clnttel]@sms.example.ru");
}

QString DefaultSubjectTemplate()
{
    return QStringLiteral("Запись на [wrkbgndate] в [wrkbgntime]");
}

QString DefaultBookingTemplate()
{
    return QStringLiteral("Здравствуйте, [clntnm]!\n"
                          "Вы записаны на [wrkbgndate] в [wrkbgntime].\n"
                          "Ждём вас!");
}

QString DefaultReminderTemplate()
{
    return QStringLiteral("Здравствуйте, [clntnm]!\n"
                          "Напоминаем: завтра, [wrkbgndate], в [wrkbgntime] вас ждёт мастер.");
}

QString DefaultSharedSettings()
{
    // INI-style text with one [Ntf] section. Only the port has a value (25); the other keys are
    // empty.
    return QStringLiteral("[Ntf]\nSMTPSrv=\nSMTPPrt=25\nSMTPUsr=\nFromEml=\nFromNm=\n");
}

void Create(TConnection& connection)
{
    // Each table has an AUTOINCREMENT key, so SQLite does not reuse the key of a deleted row.
    const QStringList statements = {
        QStringLiteral("CREATE TABLE tbMstr (MstrID INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "MstrNm VARCHAR(255) %1);")
            .arg(textCheck("MstrNm")),
        QStringLiteral("CREATE TABLE tbDT (DTID INTEGER PRIMARY KEY AUTOINCREMENT, Mstr INTEGER, "
                       "BeginDT DATETIME %1, EndDT DATETIME %2, ClntNm VARCHAR(255) %3, "
                       "ClntTel VARCHAR(255) %4, Txt TEXT);")
            .arg(dateTimeCheck("BeginDT"), dateTimeCheck("EndDT"), textCheck("ClntNm"),
                 textCheck("ClntTel")),
        QStringLiteral("CREATE TABLE tbNtf (NtfID INTEGER PRIMARY KEY AUTOINCREMENT, DT INTEGER, "
                       "Sbj VARCHAR(255) %1, Recv VARCHAR(255) %2, Msg TEXT, ADt DATETIME %3, "
                       "SDt DATETIME %4, PDt DATETIME %5, Sts INTEGER);")
            .arg(textCheck("Sbj"), textCheck("Recv"), dateTimeCheck("ADt"), dateTimeCheck("SDt"),
                 dateTimeCheck("PDt")),
        QStringLiteral("CREATE TABLE tbCfg (CfgID INTEGER PRIMARY KEY AUTOINCREMENT, Cfg TEXT, "
                       "MsgRec TEXT, MsgRmd TEXT, NtfSbjTmpl VARCHAR(255) %1, "
                       "NtfToEmlTmpl VARCHAR(255) %2);")
            .arg(textCheck("NtfSbjTmpl"), textCheck("NtfToEmlTmpl")),
        // The masters list is read sorted by name; a day is read per master and begin;
        // the overlap check also looks at ends; notifications are deleted per work and
        // state, taken by state and due time, and shown newest first.
        QStringLiteral("CREATE INDEX ixMstrNm ON tbMstr (MstrNm);"),
        QStringLiteral("CREATE INDEX ixDTMstrBegin ON tbDT (Mstr, BeginDT);"),
        QStringLiteral("CREATE INDEX ixDTMstrEnd ON tbDT (Mstr, EndDT);"),
        QStringLiteral("CREATE INDEX ixNtfDTSts ON tbNtf (DT, Sts);"),
        QStringLiteral("CREATE INDEX ixNtfStsSDt ON tbNtf (Sts, SDt);"),
        QStringLiteral("CREATE INDEX ixNtfADt ON tbNtf (ADt);"),
    };
    // The tables and indexes must exist before the configuration row below is inserted.
    connection.ExecuteScript(statements);

    TParams cfg;
    cfg.Set(QStringLiteral("Cfg"), DefaultSharedSettings());
    cfg.Set(QStringLiteral("MsgRec"), DefaultBookingTemplate());
    cfg.Set(QStringLiteral("MsgRmd"), DefaultReminderTemplate());
    cfg.Set(QStringLiteral("NtfSbjTmpl"), DefaultSubjectTemplate());
    cfg.Set(QStringLiteral("NtfToEmlTmpl"), DefaultRecipientTemplate());
    // Inserts exactly one tbCfg row; its CfgID is assigned by SQLite.
    connection.Execute(
        QStringLiteral("INSERT INTO tbCfg (Cfg, MsgRec, MsgRmd, NtfSbjTmpl, NtfToEmlTmpl) "
                       "VALUES (:Cfg, :MsgRec, :MsgRmd, :NtfSbjTmpl, :NtfToEmlTmpl);"),
        cfg);
}

void AddDemoData(TConnection& connection, QDate day)
{
    struct Work
    {
        int master; // index into the masters below
        int beginHour;
        int hours;
        const char* client;
        const char* phone;
        const char* text;
    };
    static const char* const masters[] = {"Иванова Анна", "Петров Сергей", "Смирнова Ольга",
                                          "Кузнецова Мария"};
    static const Work works[] = {
        {0, 9, 2, "Орлова Екатерина", "+7 900 111-22-33", "Стрижка и укладка"},
        {0, 13, 1, "Белова Ирина", "+7 900 222-33-44", "Маникюр"},
        {1, 10, 3, "Соколов Дмитрий", "+7 900 333-44-55", "Мужская стрижка\nБорода"},
        {2, 11, 1, "Новикова Елена", "+7 900 444-55-66", "Окрашивание: консультация"},
        {2, 12, 4, "Морозова Татьяна", "+7 900 555-66-77", "Окрашивание"},
        {3, 15, 2, "Волкова Наталья", "+7 900 666-77-88", "Педикюр"},
    };

    // The keys are collected in the order of `masters`, so Work::master indexes both arrays. For
    // example, index 2 is the third master's new MstrID.
    QList<QVariant> ids;
    for (const char* name : masters) {
        TParams p;
        p.Set(QStringLiteral("MstrNm"), QString::fromUtf8(name));
        // The call's result, asked for by the MstrID column, is kept as that master's key for the
        // works below.
        ids << connection.ExecuteInsert(
            QStringLiteral("INSERT INTO tbMstr (MstrNm) VALUES (:MstrNm);"), p,
            QStringLiteral("MstrID"));
    }
    for (const Work& w : works) {
        TParams p;
        // A work starts on the hour, and its end is begin plus 3600 seconds per hour. For example,
        // {2, 12, 4} runs from 12:00 to 16:00, right after the same master's 11:00–12:00 work.
        const QDateTime begin = MakeDateTime(day, QTime(w.beginHour, 0));
        p.Set(QStringLiteral("Mstr"), ids.at(w.master));
        p.Set(QStringLiteral("BeginDT"), begin);
        p.Set(QStringLiteral("EndDT"), begin.addSecs(3600 * w.hours));
        p.Set(QStringLiteral("ClntNm"), QString::fromUtf8(w.client));
        p.Set(QStringLiteral("ClntTel"), QString::fromUtf8(w.phone));
        p.Set(QStringLiteral("Txt"), QString::fromUtf8(w.text));
        connection.Execute(
            QStringLiteral("INSERT INTO tbDT (Mstr, BeginDT, EndDT, ClntNm, ClntTel, Txt) "
                           "VALUES (:Mstr, :BeginDT, :EndDT, :ClntNm, :ClntTel, :Txt);"),
            p);
    }
}

} // namespace vistemar::Schema
