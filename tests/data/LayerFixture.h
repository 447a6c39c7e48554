#pragma once

// The data layer tests' set-up: a fresh database, an SQLite file or, with VISTEMAR_TEST_PG,
// a new database on the PostgreSQL test server named in the workstation file, and a data
// module connected to it. Header-only, shared by the data tests.

#include "PgTestServer.h"
#include "TestEnv.h"
#include "TestWorkstation.h"
#include "core/DateTime.h"
#include "data/Schema.h"
#include "data/frm_DM.h"

#include <memory>

namespace vistemar::test {

inline QDateTime at(int day, int hour, int minute = 0)
{
    return MakeDateTime(QDate(2021, 7, day), QTime(hour, minute));
}

inline bool onServer()
{
    return PgAvailable();
}

// A fresh database (an SQLite file, or a new database on the test server named in the
// workstation file), with the schema unless told otherwise, and a data module connected
// to it.
struct Fixture
{
    TAppFiles files;
    TServerParams server;
    std::unique_ptr<TDM> dm;

    explicit Fixture(const QString& name, bool withSchema = true)
    {
        const QString dir = test::NewCaseDir(name);
        files.DBFileName = dir + QStringLiteral("/Vistemar.mdb");
        files.WsIni = std::make_unique<TIniFile>(dir + QStringLiteral("/Vistemar.ini"));
        files.UserCfgDir = dir + QStringLiteral("/user/");
        if (onServer()) {
            server = test::NewPgDatabase();
            // The data module finds the password sealed in the workstation file only.
            qunsetenv("PGPASSWORD");
            test::WriteServerDbSettings(*files.WsIni, files.SecretKeyFileName(), server);
        }
        {
            std::unique_ptr<TConnection> c = connect(/*create=*/true);
            if (withSchema)
                Schema::Create(*c);
        }
        dm = std::make_unique<TDM>(files);
        dm->ConnectDB();
        if (withSchema)
            dm->OpenSharedDataSets();
    }

    // Another connection to the same database: another workstation.
    std::unique_ptr<TConnection> connect(bool create = false) const
    {
        auto c = std::make_unique<TConnection>();
        if (onServer())
            c->ConnectPostgreSQL(server);
        else if (create)
            c->CreateSQLite(files.DBFileName);
        else
            c->ConnectSQLite(files.DBFileName);
        return c;
    }

    int addMaster(const QString& name)
    {
        dm->tbMstr->Append();
        dm->tbMstr->SetValue(QStringLiteral("MstrNm"), name);
        dm->tbMstr->Post();
        return dm->tbMstr->Value(QStringLiteral("MstrID")).toInt();
    }

    int addWork(int master, const QDateTime& begin, const QDateTime& end,
                const QString& client = QStringLiteral("Анна"))
    {
        TDataSet& dt = *dm->tbDT;
        dt.Append();
        dt.SetValue(QStringLiteral("Mstr"), master);
        dt.SetValue(QStringLiteral("BeginDT"), begin);
        dt.SetValue(QStringLiteral("EndDT"), end);
        dt.SetValue(QStringLiteral("ClntNm"), client);
        dt.Post();
        return dt.Value(QStringLiteral("DTID")).toInt();
    }

    int addNtf(int work, int state, const QDateTime& added)
    {
        TDataSet& ntf = *dm->tbNtf;
        ntf.Append();
        ntf.SetValue(QStringLiteral("DT"), work);
        ntf.SetValue(QStringLiteral("Sts"), state);
        ntf.SetValue(QStringLiteral("ADt"), added);
        ntf.SetValue(QStringLiteral("SDt"), added);
        ntf.SetValue(QStringLiteral("Recv"), QStringLiteral("a@example.org"));
        ntf.Post();
        return ntf.Value(QStringLiteral("NtfID")).toInt();
    }

    int countOverlaps(int master, int work, const QDateTime& from, const QDateTime& to)
    {
        TDataSet& q = *dm->qrChkTime;
        q.Close();
        q.SetParam(QStringLiteral("pFDt"), from);
        q.SetParam(QStringLiteral("pLDt"), to);
        q.SetParam(QStringLiteral("pMstr"), master);
        q.SetParam(QStringLiteral("pDTID"), work);
        q.Open();
        const int n = q.Value(QStringLiteral("Rslt")).toInt();
        q.Close();
        return n;
    }
};

} // namespace vistemar::test
