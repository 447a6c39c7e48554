// The notification queue at 100,000 rows: opening and refreshing tbNtf (its first page, with
// its calculated fields and sorted order) against one plain query reading the same rows, and
// re-reads of single rows found by NtfID, as a sending run does for every state change,
// against a refresh. Prints the times and the ratios with their targets.
// Usage: bench_ntf [ROWS, default 100000]

#include "core/DateTime.h"
#include "core/Value.h"
#include "data/Schema.h"
#include "data/frm_DM.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace vistemar;
using namespace Qt::StringLiterals;

namespace {

// The median of several runs, in milliseconds.
double medianMs(int runs, const std::function<void()>& work)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times << double(t.nsecsElapsed()) / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

void fill(TConnection& db, int rows)
{
    TTransaction t(db);
    const QDateTime start = MakeDateTime(QDate(2019, 1, 1), QTime(9, 0));
    const QString msg = u"Здравствуйте, Анна Петровна! Вы записаны к мастеру на 12.03.2021 в "
                        "14:00. Ждём вас по адресу: ул. Ленина, 1. Если планы изменятся, "
                        "позвоните нам, пожалуйста."_s;
    const QString insert = u"INSERT INTO tbNtf (DT, Recv, Sbj, Msg, ADt, SDt, PDt, Sts) "
                           "VALUES (:DT, :Recv, :Sbj, :Msg, :ADt, :SDt, :PDt, :Sts)"_s;
    for (int i = 0; i < rows; ++i) {
        const QDateTime added = start.addSecs(qint64(i) * 600);
        TParams p;
        p.Set(u"DT"_s, i / 2 + 1);
        p.Set(u"Recv"_s, u"79001234567@sms.example.ru"_s);
        p.Set(u"Sbj"_s, u"Запись на 12.03.2021"_s);
        p.Set(u"Msg"_s, msg);
        p.Set(u"ADt"_s, added);
        p.Set(u"SDt"_s, added.addSecs(i % 2 ? 3600 : 0));
        p.Set(u"PDt"_s, i % 5 ? QVariant(added.addSecs(60)) : QVariant());
        p.Set(u"Sts"_s, i % 7 == 0 ? 16 : 2);
        db.Execute(insert, p);
    }
    t.Commit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    QTemporaryDir dir;
    TAppFiles files;
    files.DBFileName = dir.path() + u"/Vistemar.mdb"_s;
    {
        TConnection c;
        c.CreateSQLite(files.DBFileName);
        Schema::Create(c);
        fill(c, rows);
    }
    TDM dm(files);
    dm.ConnectDB();
    TDataSet& ntf = *dm.tbNtf;
    const QString statement = ntf.SQL();

    // The floor: the same statement through the same connection, every value read and kept.
    const double plain = medianMs(5, [&] {
        TParams page;
        page.Set(u"pRows"_s, TDM::NtfPageRows);
        QSqlQuery q = dm.DB->Execute(statement, page);
        const int columns = q.record().count();
        QList<QVector<QVariant>> kept;
        while (q.next()) {
            QVector<QVariant> row(columns);
            for (int c = 0; c < columns; ++c)
                row[c] = q.value(c);
            kept.append(std::move(row));
        }
    });
    const double open = medianMs(5, [&] {
        ntf.Close();
        ntf.Open();
    });
    const double refresh = medianMs(5, [&] { ntf.Refresh(); });

    // Re-reads as a sending run does them: find the row by its key, read it again.
    QList<int> ids;
    const int key = ntf.FieldIndex(u"NtfID"_s);
    for (int i = 0; i < 1000; ++i)
        ids << ntf.RowValue(QRandomGenerator::global()->bounded(ntf.RecordCount()), key).toInt();
    ntf.Locate(u"NtfID"_s, ids.first()); // the key index is built once after a read
    QElapsedTimer t;
    t.start();
    for (int id : ids) {
        if (!ntf.Locate(u"NtfID"_s, id) || !ntf.RefreshRow())
            return 1;
    }
    const double reread = double(t.nsecsElapsed()) / 1e6 / ids.size();

    std::printf("rows                 %d\n", ntf.RecordCount());
    std::printf("plain query          %8.1f ms\n", plain);
    std::printf("open tbNtf           %8.1f ms   ratio %.2f (target <= 2)\n", open, open / plain);
    std::printf("refresh tbNtf        %8.1f ms   ratio %.2f (target <= 2)\n", refresh,
                refresh / plain);
    std::printf("locate + re-read one %8.3f ms   %.3f %% of a refresh (target <= 1 %%)\n", reread,
                100.0 * reread / refresh);
    const bool ok = open <= 2 * plain && refresh <= 2 * plain && reread <= refresh / 100;
    return ok ? 0 : 2;
}
