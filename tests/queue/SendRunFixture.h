#pragma once

#include "DbFixture.h"
#include "TestEnv.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "data/Connection.h"
#include "data/Schema.h"
#include "data/frm_DM.h"

#include <QSqlQuery>
#include <memory>
#include <utility>

// A fresh database with the schema, a data module on it with queue processing switched on,
// and helpers that write works and notification rows directly. The database is an SQLite
// file, or whatever a prepared workstation names (TestWorkstation.h: also the test server).
namespace vistemar::test {

struct TSendRunFixture
{
    TAppFiles files;
    std::unique_ptr<TDM> dm;

    explicit TSendRunFixture(const QString& name)
    {
        files.DBFileName = NewDatabase(name);
        dm = OpenDataModule(files);
        dm->SetNtfEnabled(true);
    }

    explicit TSendRunFixture(TAppFiles workstation)
        : files(std::move(workstation))
    {
        dm = OpenDataModule(files);
        dm->SetNtfEnabled(true);
    }

    void UseServer(const QString& host, const QString& port)
    {
        TSmtpSettings smtp;
        smtp.FromEml = QStringLiteral("salon@example.test");
        smtp.FromNm = QStringLiteral("Салон");
        smtp.SMTPSrv = host;
        smtp.SMTPPrt = port;
        dm->SetSmtpSettings(smtp);
    }

    int AddWork(const QDateTime& begin)
    {
        TParams p;
        p.Set(QStringLiteral("b"), begin);
        p.Set(QStringLiteral("e"), begin.addSecs(3600));
        return dm->DB
            ->ExecuteInsert(QStringLiteral("INSERT INTO tbDT (Mstr, BeginDT, EndDT, ClntNm) "
                                           "VALUES (1, :b, :e, \"Анна\");"),
                            p, QStringLiteral("DTID"))
            .toInt();
    }

    int AddNtf(int work, int state, const QDateTime& due, const QString& recv,
               const QString& subject = QStringLiteral("Запись"))
    {
        TParams p;
        p.Set(QStringLiteral("DT"), work);
        p.Set(QStringLiteral("Sts"), state);
        p.Set(QStringLiteral("ADt"), due);
        p.Set(QStringLiteral("SDt"), due);
        p.Set(QStringLiteral("Recv"), recv);
        p.Set(QStringLiteral("Sbj"), subject);
        p.Set(QStringLiteral("Msg"), QStringLiteral("Текст"));
        return dm->DB
            ->ExecuteInsert(QStringLiteral("INSERT INTO tbNtf (DT, Sts, ADt, SDt, Recv, Sbj, Msg) "
                                           "VALUES (:DT, :Sts, :ADt, :SDt, :Recv, :Sbj, :Msg);"),
                            p, QStringLiteral("NtfID"))
            .toInt();
    }

    // Sts and PDt of a row, read from the table.
    std::pair<int, QDateTime> Row(int ntfId)
    {
        TParams p;
        p.Set(QStringLiteral("id"), ntfId);
        QSqlQuery q =
            dm->DB->Execute(QStringLiteral("SELECT Sts, PDt FROM tbNtf WHERE NtfID = :id;"), p);
        if (!q.next())
            return {-100, {}};
        return {q.value(0).toInt(), DateTimeFromDbText(q.value(1).toString())};
    }

    int CountInState(int state)
    {
        TParams p;
        p.Set(QStringLiteral("s"), state);
        QSqlQuery q =
            dm->DB->Execute(QStringLiteral("SELECT Count(*) FROM tbNtf WHERE Sts = :s;"), p);
        return q.next() ? q.value(0).toInt() : -1;
    }
};

} // namespace vistemar::test
