#pragma once

// A fresh database with the schema and a data module connected to it, with helpers to add
// masters and works: shared by the schedule's data tests. The database is an SQLite file,
// or whatever a prepared workstation names (TestWorkstation.h: also the test server).

#include "DbFixture.h"
#include "TestEnv.h"
#include "core/DateTime.h"
#include "data/Schema.h"
#include "data/frm_DM.h"

#include <memory>
#include <utility>

namespace vistemar::test {

inline const QDate kSchedDay(2021, 7, 5);

inline QDateTime hourOf(int hour, int dayOffset = 0)
{
    return MakeDateTime(kSchedDay.addDays(dayOffset), QTime(0, 0)).addSecs(qint64(hour) * 3600);
}

struct TSchedFixture
{
    TAppFiles files;
    std::unique_ptr<TDM> dm;

    explicit TSchedFixture(const QString& name)
    {
        files.DBFileName = NewDatabase(name);
        dm = Connect();
    }

    explicit TSchedFixture(TAppFiles workstation)
        : files(std::move(workstation))
    {
        dm = Connect();
    }

    // Another data module on the same database: another workstation.
    std::unique_ptr<TDM> Connect()
    {
        auto m = std::make_unique<TDM>(files);
        m->ConnectDB();
        m->OpenSharedDataSets();
        return m;
    }

    int AddMaster(const QString& name)
    {
        TParams p;
        p.Set(QStringLiteral("n"), name);
        const int id =
            dm->DB
                ->ExecuteInsert(QStringLiteral("INSERT INTO tbMstr (MstrNm) VALUES (:n);"), p,
                                QStringLiteral("MstrID"))
                .toInt();
        dm->tbMstr->Refresh();
        return id;
    }

    // Stores a work directly in the database (tbDT is not re-read).
    int StoreWork(int master, const QVariant& begin, const QVariant& end,
                  const QString& txt = QStringLiteral("работа"))
    {
        TParams p;
        p.Set(QStringLiteral("m"), master);
        p.Set(QStringLiteral("b"), begin);
        p.Set(QStringLiteral("e"), end);
        p.Set(QStringLiteral("t"), txt);
        return dm->DB
            ->ExecuteInsert(QStringLiteral("INSERT INTO tbDT (Mstr, BeginDT, EndDT, Txt) "
                                           "VALUES (:m, :b, :e, :t);"),
                            p, QStringLiteral("DTID"))
            .toInt();
    }
};

} // namespace vistemar::test
