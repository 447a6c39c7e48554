#pragma once

#include "data/MstrHours.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimeEdit;

namespace vistemar {

class TDM;

// The window "График работы" of one master: his week (for each weekday a check box named by
// the day, "works", and the time fields "с" and "до") and his exceptions dated today or
// later (a list of dates with "выходной" or hours, and the fields that add or replace one).
// A weekday of the salon's whole day is stored as none, so it follows the salon's day.
// OK stores everything in one transaction; a refusal keeps the window open with everything
// as typed. Main thread only; a modal window made for each use.
class TfrmMstrHrs : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmMstrHrs(TDM& dm, QWidget* parent = nullptr);

    // Loads the master's hours, shows the window modally and stores them on OK; returns
    // the dialog result.
    int ShowModal(int master, const QString& name);
    // Loads the master's hours into the fields (ShowModal's first step).
    void Load(int master, const QString& name);

    // The hours as the fields show them.
    TMstrSchedule Schedule() const;

    QLabel* lbMstr;
    QGroupBox* gbWeek;
    std::array<QCheckBox*, 7> cbDay; // "Понедельник" .. "Воскресенье": works that day
    std::array<QTimeEdit*, 7> edDayBgn; // "Понедельник, с"
    std::array<QTimeEdit*, 7> edDayEnd; // "Понедельник, до"
    QGroupBox* gbExc;
    QTableWidget* lvExc; // "Дата", "Время": "выходной" or "10:00–15:00"
    QLabel* lbExcDt;
    QDateEdit* edExcDt;
    QCheckBox* cbExcOff; // "Выходной"
    QTimeEdit* edExcBgn; // "Исключение, с"
    QTimeEdit* edExcEnd; // "Исключение, до"
    QPushButton* btExcAdd;
    QPushButton* btExcDel;
    QPushButton* btOK;
    QPushButton* btCancel;

public Q_SLOTS:
    // OK stores the hours first: a refused or failed store shows why and keeps the window.
    void done(int result) override;

private:
    void btExcAddClick();
    void btExcDelClick();
    void showExceptions();
    void dayToggled(int day);

    TDM& m_dm;
    int m_master = 0;
    QList<TMstrException> m_exceptions; // by date
};

} // namespace vistemar
