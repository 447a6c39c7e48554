// The handbook's controls: the grid THdBkGrid with its keys, the icon column's delegate
// (the record's icon and a button that loads another), and the link label TLinkLabel.
#include "data/FieldColumnsModel.h"
#include "frm_HdBk.h"
#include "frm_HdBkImpl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace vistemar {

namespace {

// The icon column: each cell shows the record's 16 x 16 icon one pixel in from its top-left
// corner and a small button at its right end that loads another icon.
class TIconColumnDelegate : public QStyledItemDelegate
{
public:
    TIconColumnDelegate(THdBkGrid* grid, bool drawIcons)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
        , m_drawIcons(drawIcons)
    {}

    static QRect buttonRect(const QRect& cell)
    {
        const int w = std::min(cell.width(), 18);
        return QRect(cell.right() - w + 1, cell.top(), w, cell.height());
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        base.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, base.widget);

        if (m_drawIcons) { // dbgDrawColumnCell
            const QByteArray bytes = index.data(TFieldColumnsModel::BlobRole).toByteArray();
            if (!bytes.isEmpty()) {
                const QImage icon = QImage::fromData(bytes, "ICO");
                if (!icon.isNull())
                    painter->drawImage(option.rect.topLeft() + QPoint(1, 1), icon);
            }
        }
        QStyleOptionButton button;
        button.rect = buttonRect(option.rect);
        button.text = QStringLiteral("…");
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton &&
                buttonRect(option.rect).contains(me->position().toPoint())) {
                m_grid->setCurrentIndex(index);
                Q_EMIT m_grid->editButtonClicked(index);
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    THdBkGrid* m_grid;
    bool m_drawIcons;
};

} // namespace

QAbstractItemDelegate* hdbk::NewIconColumnDelegate(THdBkGrid* grid, bool drawIcons)
{
    return new TIconColumnDelegate(grid, drawIcons);
}

// --- THdBkGrid ---

void THdBkGrid::EndCellEdit()
{
    if (state() != EditingState)
        return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void THdBkGrid::keyPressEvent(QKeyEvent* event)
{
    if (state() != EditingState) {
        const int key = event->key();
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::ControlModifier &&
            currentIndex().isValid()) {
            Q_EMIT editButtonClicked(currentIndex());
            return;
        }
        if (key == Qt::Key_Delete && mods == Qt::ControlModifier) {
            Q_EMIT deleteRequested();
            return;
        }
        // The record is stored, and Return goes on to the window (OK where there is one).
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier)
            Q_EMIT storeRequested();
    }
    QTableView::keyPressEvent(event);
}

void THdBkGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    // Return in a cell's editor ends the edit with this hint.
    if (hint == QAbstractItemDelegate::SubmitModelCache)
        Q_EMIT storeRequested();
}

// --- TLinkLabel ---

TLinkLabel::TLinkLabel(QWidget* parent)
    : QLabel(parent)
{
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setForegroundRole(QPalette::Link);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QLabel::mouseReleaseEvent(event);
}

void TLinkLabel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        Q_EMIT clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

} // namespace vistemar
