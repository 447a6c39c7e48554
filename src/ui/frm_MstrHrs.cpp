/*
 * A modal dialog edits one master's working hours: a week of seven rows, each with a checkbox and
 * from/to times, plus a date-ordered list of exceptions for single dates. ShowModal runs Load
 * before exec. Load reads the master's stored schedule as of today and fills the fields against
 * the working day from m_dm.WorkDay(). The add and delete buttons edit m_exceptions, and
 * showExceptions mirrors it into the table. On OK, done builds a schedule from the fields, checks
 * it and saves it; any error keeps the dialog open.
 */
#include "frm_MstrHrs.h"

#include "MessageDlg.h"
#include "core/Clock.h"
#include "core/Exceptions.h"
#include "data/frm_DM.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace vistemar {

namespace {

QTimeEdit* timeField(QWidget* parent, const QString& name, const QString& accessibleName)
{
    // Shows only hours and minutes, so minutesOf never loses seconds the user could have set.
    auto* edit = new QTimeEdit(parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setAccessibleName(accessibleName);
    return edit;
}

QTime clockOf(int minutes)
{
    // Converts minutes since midnight to a clock time, for example 570 to 09:30; QTime::addSecs
    // wraps past midnight, so 1440 gives 00:00.
    return QTime(0, 0).addSecs(minutes * 60);
}

int minutesOf(const QTimeEdit* edit)
{
    // The inverse of clockOf, for example 09:30 gives 570.
    return edit->time().hour() * 60 + edit->time().minute();
}

QString hoursText(const TWorkHours& hours)
{
    // Builds the text of the exception list's time column: "begin–end" from FormatClock, or
    // "выходной" for a day off.
    return hours.Works
               ? FormatClock(hours.BeginMin) + QStringLiteral("–") + FormatClock(hours.EndMin)
               : QStringLiteral("выходной");
}

} // namespace

// Only builds the widgets and their connections; the fields hold no master's data until Load runs.
TfrmMstrHrs::TfrmMstrHrs(TDM& dm, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("frmMstrHrs"));
    setWindowTitle(QStringLiteral("График работы"));
    setAccessibleName(windowTitle());

    lbMstr = new QLabel(this);
    lbMstr->setObjectName(QStringLiteral("lbMstr"));

    // The week: a row per day, the times enabled while the day is worked.
    gbWeek = new QGroupBox(QStringLiteral("Неделя"), this);
    gbWeek->setObjectName(QStringLiteral("gbWeek"));
    gbWeek->setAccessibleName(gbWeek->title());
    auto* week = new QGridLayout(gbWeek);
    week->addWidget(new QLabel(QStringLiteral("с"), gbWeek), 0, 1);
    week->addWidget(new QLabel(QStringLiteral("до"), gbWeek), 0, 2);
    for (int d = 0; d < 7; ++d) {
        const QString name = WeekdayName(d);
        // Object names count from 1 while the arrays count from 0. Each checkbox enables its row's
        // times through dayToggled.
        cbDay[d] = new QCheckBox(name, gbWeek);
        cbDay[d]->setObjectName(QStringLiteral("cbDay%1").arg(d + 1));
        cbDay[d]->setAccessibleName(name);
        edDayBgn[d] = timeField(gbWeek, QStringLiteral("edDayBgn%1").arg(d + 1),
                                name + QStringLiteral(", с"));
        edDayEnd[d] = timeField(gbWeek, QStringLiteral("edDayEnd%1").arg(d + 1),
                                name + QStringLiteral(", до"));
        week->addWidget(cbDay[d], d + 1, 0);
        week->addWidget(edDayBgn[d], d + 1, 1);
        week->addWidget(edDayEnd[d], d + 1, 2);
        connect(cbDay[d], &QCheckBox::toggled, this, [this, d] { dayToggled(d); });
    }

    // The exceptions: the list, and the fields of one exception under it.
    gbExc = new QGroupBox(QStringLiteral("Исключения"), this);
    gbExc->setObjectName(QStringLiteral("gbExc"));
    gbExc->setAccessibleName(gbExc->title());
    lvExc = new QTableWidget(0, 2, gbExc);
    lvExc->setObjectName(QStringLiteral("lvExc"));
    lvExc->setAccessibleName(gbExc->title());
    lvExc->setHorizontalHeaderLabels({QStringLiteral("Дата"), QStringLiteral("Время")});
    lvExc->horizontalHeader()->setStretchLastSection(true);
    lvExc->verticalHeader()->hide();
    lvExc->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvExc->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvExc->setSelectionMode(QAbstractItemView::SingleSelection);
    lvExc->setTabKeyNavigation(false);
    edExcDt = new QDateEdit(gbExc);
    edExcDt->setObjectName(QStringLiteral("edExcDt"));
    edExcDt->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edExcDt->setCalendarPopup(true);
    lbExcDt = new QLabel(QStringLiteral("Дата:"), gbExc);
    lbExcDt->setObjectName(QStringLiteral("lbExcDt"));
    lbExcDt->setBuddy(edExcDt);
    edExcDt->setAccessibleName(QStringLiteral("Дата"));
    cbExcOff = new QCheckBox(QStringLiteral("Выходной"), gbExc);
    cbExcOff->setObjectName(QStringLiteral("cbExcOff"));
    cbExcOff->setAccessibleName(cbExcOff->text());
    edExcBgn = timeField(gbExc, QStringLiteral("edExcBgn"), QStringLiteral("Исключение, с"));
    edExcEnd = timeField(gbExc, QStringLiteral("edExcEnd"), QStringLiteral("Исключение, до"));
    btExcAdd = new QPushButton(QStringLiteral("Добавить"), gbExc);
    btExcAdd->setObjectName(QStringLiteral("btExcAdd"));
    btExcDel = new QPushButton(QStringLiteral("Удалить"), gbExc);
    btExcDel->setObjectName(QStringLiteral("btExcDel"));
    // A day-off exception disables its times; btExcAddClick ignores their values when the box is
    // checked.
    connect(cbExcOff, &QCheckBox::toggled, this, [this](bool off) {
        edExcBgn->setEnabled(!off);
        edExcEnd->setEnabled(!off);
    });
    connect(btExcAdd, &QPushButton::clicked, this, &TfrmMstrHrs::btExcAddClick);
    connect(btExcDel, &QPushButton::clicked, this, &TfrmMstrHrs::btExcDelClick);
    auto* excFields = new QHBoxLayout;
    excFields->addWidget(lbExcDt);
    excFields->addWidget(edExcDt);
    excFields->addWidget(cbExcOff);
    const auto withLabel = [&](const char* text, QTimeEdit* edit) {
        auto* l = new QLabel(QString::fromUtf8(text), gbExc);
        l->setBuddy(edit);
        excFields->addWidget(l);
        excFields->addWidget(edit);
    };
    withLabel("с", edExcBgn);
    withLabel("до", edExcEnd);
    excFields->addStretch(1);
    auto* excButtons = new QHBoxLayout;
    excButtons->addWidget(btExcAdd);
    excButtons->addWidget(btExcDel);
    excButtons->addStretch(1);
    auto* exc = new QVBoxLayout(gbExc);
    exc->addWidget(lvExc, 1);
    exc->addLayout(excFields);
    exc->addLayout(excButtons);

    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    for (QPushButton* b : {btExcAdd, btExcDel, btOK, btCancel}) {
        b->setAccessibleName(b->text());
        // With autoDefault off, Enter in any field presses only the default OK button, which goes
        // through done's checks.
        b->setAutoDefault(false);
    }
    btOK->setDefault(true);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto* groups = new QHBoxLayout;
    groups->addWidget(gbWeek);
    groups->addWidget(gbExc, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbMstr);
    layout->addLayout(groups, 1);
    layout->addLayout(buttons);

    // Tab follows the layout: the week row by row, the exception's fields, the list, OK.
    QList<QWidget*> order;
    for (int d = 0; d < 7; ++d)
        order << cbDay[d] << edDayBgn[d] << edDayEnd[d];
    order << lvExc << edExcDt << cbExcOff << edExcBgn << edExcEnd << btExcAdd << btExcDel << btOK
          << btCancel;
    // Chains each widget to the next, so Tab follows the list built above.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TfrmMstrHrs::Load(int master, const QString& name)
{
    // Kept for done, which saves the schedule under this master.
    m_master = master;
    lbMstr->setText(QStringLiteral("Мастер: ") + name);
    const TWorkDay day = m_dm.WorkDay();
    const QDate today = Clock::Today();
    const TMstrSchedule schedule = LoadMstrSchedule(*m_dm.DB, master, today);
    for (int d = 0; d < 7; ++d) {
        // Passing no exception resolves only the stored weekday against the working day.
        const TWorkHours hours = ResolveHours(std::nullopt, schedule.Week[d], day);
        cbDay[d]->setChecked(hours.Works);
        // An unworked day shows the working day's hours, so checking its box starts from them.
        edDayBgn[d]->setTime(clockOf(hours.Works ? hours.BeginMin : day.BeginMin));
        edDayEnd[d]->setTime(clockOf(hours.Works ? hours.EndMin : day.EndMin));
        // Called directly because setChecked emits toggled only when the state changes, and the
        // enabled state must match in either case.
        dayToggled(d);
    }
    m_exceptions = schedule.Exceptions;
    showExceptions();
    // New exceptions cannot be dated before today. They default to a day off, with the working
    // day's hours ready if the box is cleared.
    edExcDt->setMinimumDate(today);
    edExcDt->setDate(today);
    cbExcOff->setChecked(true);
    edExcBgn->setTime(clockOf(day.BeginMin));
    edExcEnd->setTime(clockOf(day.EndMin));
}

int TfrmMstrHrs::ShowModal(int master, const QString& name)
{
    Load(master, name);
    // Returns exec's result, which is Accepted only after done has saved.
    cbDay[0]->setFocus();
    return exec();
}

TMstrSchedule TfrmMstrHrs::Schedule() const
{
    const TWorkDay day = m_dm.WorkDay();
    TMstrSchedule s;
    for (int d = 0; d < 7; ++d) {
        // An unchecked day is stored as not working, with zero times, whatever its fields show.
        const TWorkHours hours =
            cbDay[d]->isChecked() ? TWorkHours{true, minutesOf(edDayBgn[d]), minutesOf(edDayEnd[d])}
                                  : TWorkHours{false, 0, 0};
        // StoredWeekday gives the form the weekday is kept in, relative to the working day.
        s.Week[d] = StoredWeekday(hours, day);
    }
    s.Exceptions = m_exceptions;
    return s;
}

void TfrmMstrHrs::dayToggled(int day)
{
    edDayBgn[day]->setEnabled(cbDay[day]->isChecked());
    edDayEnd[day]->setEnabled(cbDay[day]->isChecked());
}

void TfrmMstrHrs::showExceptions()
{
    // Rebuilds the whole table, so row i always shows m_exceptions[i]; btExcDelClick relies on
    // this.
    lvExc->setRowCount(int(m_exceptions.size()));
    for (int i = 0; i < m_exceptions.size(); ++i) {
        const TMstrException& e = m_exceptions.at(i);
        lvExc->setItem(i, 0, new QTableWidgetItem(e.Date.toString(QStringLiteral("dd.MM.yyyy"))));
        lvExc->setItem(i, 1, new QTableWidgetItem(hoursText(e.Hours)));
    }
    // Deletion is offered only when there is something to delete.
    btExcDel->setEnabled(!m_exceptions.isEmpty());
}

void TfrmMstrHrs::btExcAddClick()
{
    TMstrException e;
    e.Date = edExcDt->date();
    e.Hours = cbExcOff->isChecked() ? TWorkHours{false, 0, 0}
                                    : TWorkHours{true, minutesOf(edExcBgn), minutesOf(edExcEnd)};
    // The date's text is passed to WorkHoursError to name the exception in its message. On an
    // error nothing is added and focus goes to the begin time.
    const QString error = WorkHoursError(e.Hours, e.Date.toString(QStringLiteral("dd.MM.yyyy")));
    if (!error.isEmpty()) {
        MessageDlg(this, QMessageBox::Warning, error);
        edExcBgn->setFocus();
        return;
    }
    // One exception a date: a date already listed gets the new hours.
    const auto at =
        std::lower_bound(m_exceptions.begin(), m_exceptions.end(), e.Date,
                         [](const TMstrException& x, const QDate& date) { return x.Date < date; });
    // lower_bound keeps the list in date order if it already is. For example, with 01.03 and 05.03
    // listed, adding 03.03 inserts at row 1, and adding 05.03 replaces row 1.
    const int row = int(at - m_exceptions.begin());
    if (at != m_exceptions.end() && at->Date == e.Date)
        *at = e;
    else
        m_exceptions.insert(row, e);
    showExceptions();
    // Selects the added or replaced exception, so Delete acts on it next.
    lvExc->selectRow(row);
}

void TfrmMstrHrs::btExcDelClick()
{
    const int row = lvExc->currentRow();
    // currentRow is -1 when no row is current; both bounds are checked before removeAt.
    if (row < 0 || row >= m_exceptions.size())
        return;
    m_exceptions.removeAt(row);
    showExceptions();
}

void TfrmMstrHrs::done(int result)
{
    // Both the OK button and Enter reach accept and so arrive here; Cancel and Escape close the
    // dialog without saving.
    if (result == QDialog::Accepted) {
        const TMstrSchedule schedule = Schedule();
        QString error = MstrScheduleError(schedule);
        if (error.isEmpty()) {
            try {
                // Saved as of today, the same date Load read the schedule for; the database's
                // Exception message becomes the dialog's error.
                SaveMstrSchedule(*m_dm.DB, m_master, Clock::Today(), schedule);
            } catch (const Exception& e) {
                error = e.message();
            }
        }
        if (!error.isEmpty()) {
            MessageDlg(this, QMessageBox::Warning, error);
            // Returning without QDialog::done leaves the dialog open with the user's edits intact.
            return;
        }
    }
    QDialog::done(result);
}

} // namespace vistemar
