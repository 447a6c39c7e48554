/*
 * Shows a Markdown user guide in one reusable top-level window. ShowHelp keeps that window in a
 * function-local static QPointer and makes a new one whenever the requested owner differs. It
 * loads the guide through Load, or shows a warning instead when loading fails. Load sets the
 * browser's source from a local file URL and then turns every heading into an anchor named by
 * HeadingAnchor, so the guide's links to its sections resolve. frmHelp reads the same pointer,
 * which QPointer clears once the window, deleted on close, is gone.
 */
#include "frm_Help.h"

#include "MessageDlg.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

namespace vistemar {

namespace {

QPointer<TfrmHelp>& instance()
{
    // The QPointer turns null by itself when the window is deleted, so callers never get a
    // dangling window.
    static QPointer<TfrmHelp> window;
    return window;
}

} // namespace

QString HeadingAnchor(const QString& heading)
{
    QString anchor;
    // Other characters are dropped and each space becomes a hyphen: "Part 2. Setup" gives
    // "part-2-setup", and two spaces give two hyphens.
    for (const QChar c : heading.toLower()) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))
            anchor += c;
        else if (c == QLatin1Char(' '))
            anchor += QLatin1Char('-');
    }
    return anchor;
}

TfrmHelp::TfrmHelp(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("Справка"));
    setAccessibleName(windowTitle());
    tbGuide = new QTextBrowser(this);
    tbGuide->setObjectName(QStringLiteral("tbGuide"));
    tbGuide->setAccessibleName(QStringLiteral("Руководство пользователя"));
    tbGuide->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tbGuide);
    resize(960, 720);
}

bool TfrmHelp::Load(const QString& fileName)
{
    // A missing or unreadable file returns false before the browser is touched.
    if (!QFileInfo(fileName).isReadable())
        return false;
    // The pictures' paths are relative to the guide's file.
    tbGuide->setSource(QUrl::fromLocalFile(fileName), QTextDocument::MarkdownResource);
    // Headings get the anchors that the guide's links to its sections name.
    QTextDocument* doc = tbGuide->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        // Headings have a level from 1 upwards; ordinary paragraphs report 0.
        if (block.blockFormat().headingLevel() == 0)
            continue;
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat anchor;
        anchor.setAnchor(true);
        anchor.setAnchorNames({HeadingAnchor(block.text())});
        // Merging adds the anchor while keeping the heading's own character format.
        cursor.mergeCharFormat(anchor);
    }
    // A readable but empty guide also counts as failure.
    return !doc->isEmpty();
}

void TfrmHelp::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

TfrmHelp* frmHelp()
{
    return instance().data();
}

void ShowHelp(const QString& fileName, QWidget* over)
{
    QPointer<TfrmHelp>& window = instance();
    // A window over a modal one must belong to it, or the modal window would block it.
    if (window && window->parentWidget() != over) {
        // The old window is deleted and not re-parented; the next block then makes a new one under
        // `over`.
        delete window;
        window = nullptr;
    }
    if (!window) {
        auto* created = new TfrmHelp(over);
        // Each close deletes the window, so the next ShowHelp loads the guide again.
        created->setAttribute(Qt::WA_DeleteOnClose);
        if (!created->Load(fileName)) {
            delete created;
            MessageDlg(over, QMessageBox::Warning,
                       QStringLiteral("Руководство пользователя не найдено: «%1».\nОно "
                                      "устанавливается вместе с программой (пакет vistemar).")
                           .arg(fileName));
            return;
        }
        window = created;
    }
    // A window that already exists is only brought to the front, without reloading the guide.
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace vistemar
