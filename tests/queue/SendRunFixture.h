#pragma once

#include "DbFixture.h"
#include "TestEnv.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/NtfQueue.h"
#include "data/Connection.h"
#include "data/Schema.h"
#include "data/frm_DM.h"

#include <QList>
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

// A queue with a row of every kind for a run over the rows due at `now` (sent, expired,
// not yet due, untouched, failed), each with the state the run must leave it in. The
// recipients "refused…" need a server in the mode "refuse-some-rcpt"; the rows to be sent
// go to b@example.test and r7@example.test.
struct TQueueCase
{
    const char* name;
    int ntfId;
    int state; // before the run
    int expected;
};

inline QList<TQueueCase> AddQueueCases(TSendRunFixture& f, const QDateTime& now)
{
    const int w7 = f.AddWork(now.addSecs(7 * 3600));
    const int w5 = f.AddWork(now.addSecs(5 * 3600));
    const int later = f.AddWork(now.addDays(2));
    const QDateTime hourAgo = now.addSecs(-3600);
    struct TRow
    {
        const char* name;
        int work, state;
        QDateTime due;
        QString recv;
        int expected;
    };
    const QList<TRow> rows = {
        {"reminder 7 h before", w7, 0, now.addSecs(7 * 3600).addDays(-1),
         QStringLiteral("r7@example.test"), nsSent},
        {"reminder 5 h before", w5, 0, now.addSecs(5 * 3600).addDays(-1),
         QStringLiteral("r5@example.test"), nsExpired},
        {"booking in time", later, 0, now.addSecs(-600), QStringLiteral("b@example.test"), nsSent},
        {"missing work", 99999, 0, hourAgo, QStringLiteral("m@example.test"), nsExpired},
        {"not yet due", later, 0, now.addSecs(60), QStringLiteral("n@example.test"), nsWaiting},
        {"cancelled", later, nsCancelled, hourAgo, QStringLiteral("c@example.test"), nsCancelled},
        {"failed before", later, 13, hourAgo, QStringLiteral("f@example.test"), 13},
        {"empty recipient", later, 0, hourAgo, QString(), 16},
        {"refused recipient", later, 0, hourAgo, QStringLiteral("refused@example.test"), 13},
    };
    QList<TQueueCase> cases;
    for (const TRow& r : rows)
        cases.append({r.name, f.AddNtf(r.work, r.state, r.due, r.recv), r.state, r.expected});
    return cases;
}

} // namespace vistemar::test
