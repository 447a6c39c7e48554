/*
 * Fills one measured day and copies of it on the days around it, all committed together at the
 * end. On `day` each master is inserted, then its works one statement at a time. Each other day
 * then gets one INSERT ... SELECT that copies the measured day's rows shifted by d days.
 */
#include "BenchDay.h"

#include "core/DateTime.h"
#include "data/Connection.h"

namespace vistemar::bench {

void FillDay(TConnection& db, QDate day, int masters, int worksPerMaster, int otherDays)
{
    TTransaction transaction(db);
    // The works of the measured day, one statement each, ...
    for (int m = 0; m < masters; ++m) {
        TParams p;
        p.Set(QStringLiteral("n"), QStringLiteral("Мастер %1").arg(m, 3, 10, QLatin1Char('0')));
        const QVariant id =
            db.ExecuteInsert(QStringLiteral("INSERT INTO tbMstr (MstrNm) VALUES (:n);"), p,
                             QStringLiteral("MstrID"));
        for (int w = 0; w < worksPerMaster; ++w) {
            // Work w starts at 9 + w o'clock and lasts an hour, so w = 2 runs from 11:00 to 12:00.
            const QDateTime begin = MakeDateTime(day, QTime(9 + w, 0));
            TParams q;
            q.Set(QStringLiteral("m"), id);
            q.Set(QStringLiteral("b"), begin);
            q.Set(QStringLiteral("e"), begin.addSecs(3600));
            q.Set(QStringLiteral("t"), QStringLiteral("Работа %1").arg(w));
            db.Execute(QStringLiteral("INSERT INTO tbDT (Mstr, BeginDT, EndDT, ClntNm, Txt) "
                                      "VALUES (:m, :b, :e, 'Клиент', :t);"),
                       q);
        }
    }
    // ... and the same works on the other days, copied by the database (a statement per
    // row would take minutes on a server).
    for (int d = -otherDays / 2; d <= otherDays / 2; ++d) {
        // d runs from -otherDays / 2 to otherDays / 2 without 0. For 60 that is -30 .. -1 and 1 ..
        // 30, which makes 60 copies.
        if (d == 0)
            continue;
        TParams p;
        p.Set(QStringLiteral("d"), d);
        p.Set(QStringLiteral("a"), MakeDateTime(day));
        p.Set(QStringLiteral("b"), MakeDateTime(day.addDays(1)));
        // The WHERE keeps only BeginDT from this day's midnight up to the next midnight. So each
        // pass copies the measured day alone, and copies made by earlier passes lie on other days
        // and are never copied again.
        db.Execute(QStringLiteral("INSERT INTO tbDT (Mstr, BeginDT, EndDT, ClntNm, Txt) "
                                  "SELECT Mstr, DateAdd(\"d\", :d, BeginDT), "
                                  "DateAdd(\"d\", :d, EndDT), ClntNm, Txt FROM tbDT "
                                  "WHERE BeginDT >= :a AND BeginDT < :b;"),
                   p);
    }
    transaction.Commit();
}

} // namespace vistemar::bench
