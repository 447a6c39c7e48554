#pragma once

#include <QHeaderView>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

class QLabel;
class QToolBar;

namespace vistemar {

class TDM;
class TDataSet;
class TFieldColumnsModel;
class TImageList;

// Draws a cell of the notifications grid in the usual way and, in the state-name column, the
// state's icon over it: 16 x 16, its left edge 18 pixels left of the cell's right edge, its
// top on the cell's top (dbgNtfDrawColumnCell).
class TNtfStateDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The state of row r is the dataset's field `stsField` of row r.
    TNtfStateDelegate(const TImageList& iml, int stsNameColumn, const TDataSet& dataSet,
                      int stsField, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // A cell whose text the grid cuts short (too wide, or more than one line) shows the
    // whole text as its tooltip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    const TImageList& m_iml;
    mutable QList<QPixmap> m_icons; // by image index of the image list, drawn when first used
    int m_stsNameColumn;
    const TDataSet& m_dataSet;
    int m_stsField;
};

// The row indicator of a data grid: a narrow vertical header that marks the current row
// with a triangle.
// The tooltip of a grid cell `width` pixels wide showing `text` in `metrics`' font: the
// whole text when the cell cuts it short (room for the cell's margins and, in the state
// column, the icon taken off first), else nothing.
QString CellToolTip(const QString& text, const QFontMetrics& metrics, int width);

class TRowIndicator : public QHeaderView
{
    Q_OBJECT

public:
    explicit TRowIndicator(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

// The contents of the tab "Уведомления": the tool bar with the queue countdown and, beside
// it, why the queue waits (TDM::NtfNoticeText), and the read-only grid of the queue (tbNtf),
// newest first, with its chosen columns only. Shows the data module's tbNtf without copying
// its rows; tbNtf reads its next page as the grid scrolls to its end. The grid's current row
// follows the dataset's and back. An interrupted, expired or failed row is sent again from
// its context menu or the tool bar ("Отправить ещё раз").
class TNtfView : public QWidget
{
    Q_OBJECT

public:
    TNtfView(TDM& dm, const TImageList& iml, QWidget* parent = nullptr);

    QToolBar* tbNft;
    QLabel* lbNtfTmr;
    QLabel* lbNtfNotice;
    QTableView* dbgNtf;
    // "Отправить ещё раз" (the tool button tbResend and the context menu), enabled for an
    // interrupted, expired or failed current row.
    QAction* acResend;

    // Sends the current row again: an interrupted one is put back into the queue after the
    // question "Письмо могло уже уйти..." (answered "Да"); an expired or failed one goes as
    // a new row to the recipient confirmed or corrected in "Отправить ещё раз"
    // (TfrmSendAgain), the old row kept. Does nothing for other rows.
    void ResendCurrent();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int currentState() const; // -1 without a current row
    bool CurrentSendableAgain() const;
    void updateResend();
    void sendCopy();
    void syncCurrentFromDataSet(int row);
    // Reads the queue again after another workstation changed it, on the same row; tries
    // again shortly while the row is being edited. While the view is hidden (another tab,
    // the window in the tray) the reading waits until it is shown: the queue may be long,
    // and another workstation's run changes it twice a row.
    void refreshFromElsewhere();

    TDM& m_dm;
    TFieldColumnsModel* m_model;
    bool m_syncing = false;
    // The queue is read again at the first show: the view may be made long after the
    // dataset was opened (the main window makes it when its page is first shown).
    bool m_refreshPending = true;
};

} // namespace vistemar
