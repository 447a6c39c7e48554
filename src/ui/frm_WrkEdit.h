#pragma once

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
class TDayLayout;

// The work editor "Работа": edits the current row of tbDT in place. The master and the
// begin are fixed; the end follows the duration ("h:mm", in steps of the working day's
// slot, up to the day's end), which is checked against the day grid (the cell of the new
// end must be free or this work's own; a longer work reaching into the master's time off
// is asked about first). Closes with
// OK (1), Cancel (2: also Escape and the close box) or Abort (3: delete the work).
// Created once at start-up and reused.
class TfrmWrkEdit : public QDialog
{
    Q_OBJECT

public:
    // FormCreate. `day` is the main window's day layout; `gridRow` gives the grid's current
    // row (the row of the work's master).
    TfrmWrkEdit(TDM& dm, const TDayLayout& day, std::function<int()> gridRow,
                QWidget* parent = nullptr);

    // Prepares the controls from the current row of tbDT and shows the window modally;
    // returns its result.
    int ShowModal();
    // The preparation alone: the fields, the duration (without counting as a change) and
    // whether the work can be deleted.
    void Prepare();

    // Applies the editor's result to tbDT (saving with the overlap check, cancelling or
    // deleting) and tells the user when the time was taken meanwhile. `oldBegin` is the
    // begin the row had before the editor opened.
    void ApplyWorkEdit(int modalResult, const QDateTime& oldBegin);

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

    // The text of the delete confirmation for the current row.
    QString DeleteQuestion() const;

public Q_SLOTS:
    void reject() override; // Escape and the close box: Cancel

protected:
    void showEvent(QShowEvent* event) override;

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

    TDM& m_dm;
    const TDayLayout& m_day;
    std::function<int()> m_gridRow;
    QMetaObject::Connection m_timeChange;
};

} // namespace vistemar
