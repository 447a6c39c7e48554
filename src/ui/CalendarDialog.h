#pragma once

#include <QDate>
#include <QDialog>

class QCalendarWidget;
class QPushButton;

namespace vistemar {

// The calendar dialog of the data module (`DM.cd`): a month calendar with Russian month and
// day names and the buttons "&ОК" and "Отмена". Return or a double click on a day confirms,
// Escape cancels.
class TCalendarDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TCalendarDialog(QWidget* parent = nullptr);

    // The date shown when the dialog opens, and the date chosen after it was confirmed.
    QDate Date;

    // Shows the dialog modally with Date selected; true (and Date set) when confirmed.
    bool Execute();

    QCalendarWidget* Calendar() const { return m_calendar; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    QCalendarWidget* m_calendar;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

} // namespace vistemar
