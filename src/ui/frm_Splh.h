#pragma once

#include "ui/SplashText.h"

#include <QIcon>
#include <QLabel>
#include <QWidget>

class QFrame;

namespace vistemar {

// A label of one of the splash's fixed texts. Where what it would draw is exactly a picture
// the build drew (SplashText), it shows that picture instead of loading the face and drawing
// the glyphs; otherwise it draws its text. Its text stays the label's, for screen readers too.
class TSplashTextLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TSplashTextLabel(QWidget* parent, bool shadow = false);
    // What the label draws as it is now.
    TSplashTextLook Look() const;
    // Whether its last paint showed the build's picture.
    bool PaintedBaked() const { return m_paintedBaked; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_shadow;
    bool m_paintedBaked = false;
};

// A label whose text has a one-pixel shadow in the palette's button-shadow colour.
class TShadowLabel : public TSplashTextLabel
{
    Q_OBJECT

public:
    explicit TShadowLabel(QWidget* parent)
        : TSplashTextLabel(parent, true)
    {}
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
    TSplashTextLabel* lbAppDesc;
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
