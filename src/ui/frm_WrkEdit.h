#pragma once

#include "data/Clients.h"

#include <QDateTime>
#include <QDialog>
#include <functional>

class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace vistemar {

// Asks "Мастер в это время не работает. Всё равно записать?" (the default answer "Нет");
// true when the user answers "Да".
bool ConfirmOffTime(QWidget* parent);

class TDM;
class TDataSet;
class TDayLayout;
class TWrkEditClients;

// The question before a work is deleted, for the current row of `works`: "Отметить время с
// ... по ... как свободное?".
QString WorkDeleteQuestion(const TDataSet& works);

// The work editor "Работа": edits the current row of tbDT in place. The master and the
// begin are fixed; the end follows the duration ("h:mm", in steps of the working day's
// slot, up to the day's end), which is checked against the day grid when it changes (the
// arrows at once, a typed value on leaving the field: the cell of the new end must be free
// or this work's own; a longer work reaching into the master's time off is asked about
// first). Closes with OK (1), Cancel (2: also Escape and the close box) or Abort (3: delete
// the work), each applied to tbDT before the window closes: a refused or failed save or
// delete keeps the window open with everything typed and says what to change. The client's
// fields offer the known clients, and the client's other works are listed under the texts
// (TWrkEditClients). Made by the main window at its first use and reused.
class TfrmWrkEdit : public QDialog
{
    Q_OBJECT

public:
    // FormCreate. `day` is the main window's day layout; `gridRow` gives the grid's current
    // row (the row of the work's master).
    TfrmWrkEdit(TDM& dm, const TDayLayout& day, std::function<int()> gridRow,
                QWidget* parent = nullptr);

    // Prepares the controls from the current row of tbDT and shows the window modally;
    // returns its result, which has been applied to tbDT. `oldBegin` is the begin the row
    // had before the editor opened. A new work whose begin has passed is asked about first
    // ("Нет": Cancel without showing the window).
    int ShowModal(const QDateTime& oldBegin);
    // The preparation alone: the fields, the duration (without counting as a change) and
    // whether the work can be deleted.
    void Prepare();

    // Applies a result to tbDT (ApplyWorkEdit of the data module: saving with the overlap
    // check, cancelling or deleting). Saving a new work, or a begin moved, whose begin has
    // passed asks first. False, after telling the user why and what to do, when the
    // window must stay open: the save was refused or failed (the edit is kept as typed),
    // the question was answered "Нет", or the delete failed.
    bool ApplyWorkEdit(int modalResult);

    QLabel* lbMstr;
    QComboBox* lcbMstr;
    QGroupBox* gbClnt;
    QLabel* lbClntNm;
    QLineEdit* dbeClntNm;
    QLabel* lbClntTel;
    QLineEdit* dbeClntTel;
    QGroupBox* gbWrk;
    QPlainTextEdit* dbmWrk;
    QLabel* lbBeginDT;
    QDateTimeEdit* ddtpBeginDT;
    QLabel* lbWrkTime;
    QSpinBox* seTime;
    QLabel* lbBeginDT1;
    QDateTimeEdit* ddtpEndDT;
    QPushButton* btDel;
    QPushButton* btOK;
    QPushButton* btCancel;

    // The work of the client's history that the user asked to see (the window closed with
    // Cancel for it), once; DTID 0 when none.
    TClientWork TakeChosenWork();
    // The suggestions and the client's history.
    TWrkEditClients* ClientsPart() const { return m_clients; }

    // The text of the delete confirmation for the current row.
    QString DeleteQuestion() const;

public Q_SLOTS:
    void reject() override; // Escape and the close box: Cancel
    // Every way of closing passes here: the result is applied first (ApplyWorkEdit) and
    // the window closes only when that went through.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    // Return in the duration field whose typed value was refused stays in the window.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void seTimeChange();
    void btDelClick();
    void attachTime();
    void detachTime();
    // Whole minutes between the row's begin and end, as the spin shows them.
    int rowMinutes() const;
    void showRow(); // fields of the current row into the controls
    void showEnd(); // the end's picker
    void editField(const QString& field, const QVariant& value);
    // The end of a work of `duration` minutes (the spin's unit) from the row's begin.
    QDateTime endAfter(int duration) const;
    // The spin's typed text taken as its value (checked as a change); false when the check
    // refused it.
    bool takeTypedDuration();
    // Asks whether to book a begin that has passed; true for "Да".
    bool confirmPassed();
    bool save();
    void goToWork(const TClientWork& work);
    void showSaveRefused();

    TDM& m_dm;
    const TDayLayout& m_day;
    std::function<int()> m_gridRow;
    QMetaObject::Connection m_timeChange;
    QDateTime m_oldBegin;           // the begin before the editor opened
    QDateTime m_passedConfirmed;    // a begin in the past the user agreed to book
    bool m_durationRefused = false; // the last duration change was refused
    TWrkEditClients* m_clients = nullptr;
    TClientWork m_chosenWork;
};

// Asks "Время уже прошло. Всё равно записать?" (the default answer "Нет"); true for "Да".
bool ConfirmPastTime(QWidget* parent);

} // namespace vistemar
