#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace vistemar {

// The about box: the program's icon, name, description and version, and a footer notice.
// It exists only while shown (ShowAbout creates and frees it).
class TfrmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget* parent = nullptr);
    ~TfrmAbout() override;

    QFrame* pnlApp;
    QLabel* Img;
    QLabel* lbAppNm;
    QLabel* lbSlogan;
    QLabel* lbcVer;
    QLabel* lbVer;
    QFrame* bvl1;
    QFrame* pnlOK;
    QPushButton* btOk;
    QLabel* pnlFooter;

    // Fills the texts and sizes the box to them (at least 310 pixels wide).
    void Fill(const QString& name, const QString& description, const QString& footer);

protected:
    // FormShow: the version label.
    void showEvent(QShowEvent* event) override;

private:
    void fitSize();
};

// Shows the about box modally, centred on `owner` (the main window), and frees it once it
// has closed.
void ShowAbout(const QString& name, const QString& description, const QString& footer,
               QWidget* owner = nullptr);

// The about box on screen, or nullptr.
TfrmAbout* frmAbout();

// The program's version from the build: four numbers joined by ".", without leading zeros.
QString VersionText();
// The footer notice chosen when the program was built.
QString FooterText();

} // namespace vistemar
