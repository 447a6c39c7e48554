#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace vistemar {

// The user guide in a window of its own, "Справка": the Russian guide (Markdown) with its
// pictures, its links to its own sections followed. It stays open beside the program's
// other windows; Escape closes it.
class TfrmHelp : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmHelp(QWidget* parent = nullptr);

    QTextBrowser* tbGuide;

    // Reads the guide; false when the file cannot be read.
    bool Load(const QString& fileName);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The anchor that a heading gets, as the guide's own links name sections: lower case,
// punctuation dropped, spaces as hyphens ("Часть 1. Работа с записью" gives
// "часть-1-работа-с-записью").
QString HeadingAnchor(const QString& heading);

// Shows the guide `fileName` (F1, "Справка"): in the one help window, over `over` (the
// active modal window, so that it can be used while that is open). A missing guide is
// said in a message box instead.
void ShowHelp(const QString& fileName, QWidget* over);

// The help window on screen, or nullptr.
TfrmHelp* frmHelp();

} // namespace vistemar
