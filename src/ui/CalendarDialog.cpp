/*
 * A modal date picker. Execute() puts the public Date into the calendar when it is valid, runs the
 * dialog, and copies the selection back into Date only when the dialog is accepted. OK, Enter on
 * the default button, or activating a day in the calendar accepts it; Cancel or closing the window
 * rejects it and leaves Date unchanged.
 */
#include "CalendarDialog.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace vistemar {

TCalendarDialog::TCalendarDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("cd"));
    setWindowTitle(QApplication::applicationDisplayName());
    setAccessibleName(windowTitle());
    // Setting the flags replaces the defaults, so only the title, the system menu and the close
    // button are asked for.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("calendar"));
    // The Russian locale names the months and weekdays; Monday as the first day is set on its own.
    m_calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setGridVisible(true);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setAccessibleName(QStringLiteral("Календарь"));
    // The calendar's own parts come without names; the month and year buttons are read by
    // their texts.
    const std::pair<const char*, const char*> parts[] = {
        {"qt_calendar_prevmonth", "Предыдущий месяц"},
        {"qt_calendar_nextmonth", "Следующий месяц"},
        {"qt_calendar_yearedit", "Год"},
        {"qt_calendar_calendarview", "Дни месяца"},
    };
    for (const auto& [object, name] : parts) {
        // A part that is not found gives null and is skipped.
        if (auto* part = m_calendar->findChild<QWidget*>(QLatin1String(object)))
            part->setAccessibleName(QString::fromUtf8(name));
    }

    m_ok = new QPushButton(QStringLiteral("&ОК"), this);
    m_ok->setObjectName(QStringLiteral("btOK"));
    m_ok->setAccessibleName(QStringLiteral("ОК"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancel->setObjectName(QStringLiteral("btCancel"));
    m_cancel->setAccessibleName(m_cancel->text());
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double click or Enter on a day accepts at once, and Execute then reads the selected date.
    connect(m_calendar, &QCalendarWidget::activated, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_calendar);
    layout->addLayout(buttons);
}

bool TCalendarDialog::Execute()
{
    // With an invalid Date the calendar keeps what it last showed.
    if (Date.isValid())
        m_calendar->setSelectedDate(Date);
    // Focus goes to the calendar so the arrow keys move through the days at once.
    m_calendar->setFocus();
    if (exec() != QDialog::Accepted)
        return false;
    Date = m_calendar->selectedDate();
    return true;
}

} // namespace vistemar
