/*
 * Enforces the masters' table rules through dataset hooks. Install sets BeforePost to call
 * CheckName, and BeforeDelete to call CheckDeletable and then DeleteMstrSchedule.
 */
#include "MstrRules.h"

#include "Connection.h"
#include "DataSet.h"
#include "MstrHours.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"

#include <QSqlQuery>

namespace vistemar::MstrRules {

void CheckName(const QVariant& name)
{
    if (name.toString().trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Имя мастера не может быть пустым. Введите имя "
                                            "мастера или удалите запись."));
}

void CheckDeletable(TConnection& connection, const QVariant& mstrId, const QString& mstrName,
                    QDate today)
{
    TParams params;
    params.Set(QStringLiteral("pMstr"), mstrId);
    params.Set(QStringLiteral("pDt"), MakeDateTime(today));
    // Only works whose BeginDT is at or after MakeDateTime(today) are counted; earlier works do
    // not block the delete.
    QSqlQuery query =
        connection.Execute(QStringLiteral("SELECT Count(tbDT.DTID) AS Rslt FROM tbDT "
                                          "WHERE ((tbDT.Mstr)=:pMstr) AND ((tbDT.BeginDT)>=:pDt);"),
                           params);
    // A query that returns no row counts as no works.
    const int count = query.next() ? query.value(0).toInt() : 0;
    if (count > 0)
        throw EDatabaseError(
            QStringLiteral("Мастера «%1» нельзя удалить: у него есть работы, которые "
                           "начинаются сегодня или позже (%2). Перенесите их другому мастеру "
                           "или удалите их, а затем удалите мастера.")
                .arg(mstrName)
                .arg(count));
}

void Install(TDataSet& tbMstr)
{
    tbMstr.BeforePost = [](TDataSet& ds) { CheckName(ds.Value(QStringLiteral("MstrNm"))); };
    tbMstr.BeforeDelete = [](TDataSet& ds) {
        const QVariant id = ds.Value(QStringLiteral("MstrID"));
        // The check runs first, so a refused delete throws before any working hours are removed.
        CheckDeletable(*ds.Connection(), id, ds.Value(QStringLiteral("MstrNm")).toString(),
                       Clock::Today());
        // The master's working hours go with him.
        DeleteMstrSchedule(*ds.Connection(), id.toInt());
    };
}

} // namespace vistemar::MstrRules
