#pragma once

// The schedule of the screen-reader tests: two masters, a work with a client and one
// without, shown as at start-up on the fixture's day.

#include "../data/SchedFixture.h"
#include "core/Clock.h"
#include "schedtestutil.h"
#include "ui/frm_Main.h"
#include "ui/mcgrid.h"

#include <QAccessible>
#include <QTest>
#include <memory>

namespace schedtest {

using namespace vistemar;
using namespace vistemar::test;

inline const QString kAnnaWork =
    QStringLiteral("Иванова Анна, 09:00–11:00, Орлова Екатерина, Стрижка и укладка");
inline const QString kMariaWork = QStringLiteral("Петрова Мария, 13:00–14:00, Маникюр");

// Two masters: Anna's work 09:00-11:00 with a client (grid columns 1-4), Maria's 13:00-14:00
// without one (columns 9-10). The day is 09:00-18:00 in hours: column 1 is 09:00, columns
// 2k and 2k+1 are 09:00 + k hours.
struct TAccessSchedule
{
    TSchedFixture f;
    int Anna = 0; // the masters' keys
    int Maria = 0;
    std::unique_ptr<schedtest::TShownSchedule> shown;

    explicit TAccessSchedule(const QString& name)
        : f(name)
    {
        Anna = f.AddMaster(QStringLiteral("Иванова Анна"));
        Maria = f.AddMaster(QStringLiteral("Петрова Мария"));
        store(Anna, hourOf(9), hourOf(11), QStringLiteral("Орлова Екатерина"),
              QStringLiteral("Стрижка и укладка"));
        store(Maria, hourOf(13), hourOf(14), QString(), QStringLiteral("Маникюр"));
        Clock::SetFixedNow(hourOf(8));
        shown = std::make_unique<schedtest::TShownSchedule>(*f.dm);
    }

    void store(int master, const QDateTime& begin, const QDateTime& end, const QString& client,
               const QString& txt)
    {
        TParams p;
        p.Set(QStringLiteral("m"), master);
        p.Set(QStringLiteral("b"), begin);
        p.Set(QStringLiteral("e"), end);
        p.Set(QStringLiteral("c"), client);
        p.Set(QStringLiteral("t"), txt);
        f.dm->DB->ExecuteInsert(QStringLiteral("INSERT INTO tbDT (Mstr, BeginDT, EndDT, ClntNm, "
                                               "Txt) VALUES (:m, :b, :e, :c, :t);"),
                                p, QStringLiteral("DTID"));
    }

    TfrmMain& main() { return shown->main; }
    TMCStringGrid& grid() { return *shown->main.Grid; }
    QAccessibleInterface* table() { return QAccessible::queryAccessibleInterface(&grid()); }
    QAccessibleTableInterface* tableIf() { return table()->tableInterface(); }
    // The cell of grid column `col` in the row of master `row` (0: Anna).
    QAccessibleInterface* cell(int col, int row) { return tableIf()->cellAt(row, col - 1); }

    // The grid shown, active and focused, as a clerk finds it.
    bool focused()
    {
        if (!QTest::qWaitForWindowExposed(&main()))
            return false;
        main().activateWindow();
        if (!QTest::qWaitForWindowActive(&main()))
            return false;
        grid().setFocus();
        return QTest::qWaitFor([this] { return grid().hasFocus(); });
    }
};

} // namespace schedtest
