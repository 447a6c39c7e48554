#pragma once

#include <QIcon>
#include <QLabel>
#include <QWidget>

class QFrame;

namespace vistemar {

// A label whose text has a one-pixel shadow in the palette's button-shadow colour.
class TShadowLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The start-up splash: a small borderless window in the middle of the screen with the
// program's icon, name, description and a progress text. It exists only between ShowSplash
// and HideSplash.
class TfrmSplh : public QWidget
{
    Q_OBJECT

public:
    TfrmSplh();

    QFrame* pnlMain;
    QFrame* pnlLogo;
    QLabel* imLogo;
    TShadowLabel* lbAppNm;
    QLabel* lbAppDesc;
    QFrame* Bevel1;
    QLabel* pnlTxt;

protected:
    // FormClose: the window frees itself once closed, and the module forgets it.
    void closeEvent(QCloseEvent* event) override;
};

// Creates the splash if there is none, fills it and shows it, and paints it completely
// before returning, so it stays drawn while the caller keeps the event loop busy. With an
// empty name only the progress text changes.
void ShowSplash(const QString& name, const QString& text, const QString& description,
                const QIcon& picture = QIcon());
// Closes the splash, if there is one.
void HideSplash();
// The splash on screen, or nullptr.
TfrmSplh* frmSplh();

} // namespace vistemar
