/*
 * Builds the about box with fixed pixel geometry and no layouts; fitSize places every band once
 * Fill has set the texts. ShowAbout creates the box, records it in a guarded pointer, fills it,
 * runs it modally and deletes it, so frmAbout returns the box only during that run. VersionText
 * normalises the build's version macro to four numbers, and the build fails unless both macros are
 * defined.
 */
#include "frm_About.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

#ifndef VISTEMAR_VERSION
#error "VISTEMAR_VERSION must be set by the build"
#endif
#ifndef VISTEMAR_ABOUT_FOOTER
#error "VISTEMAR_ABOUT_FOOTER must be set by the build"
#endif

namespace vistemar {

namespace {

// A function-local guarded pointer that nulls itself when the box is destroyed.
QPointer<TfrmAbout>& current()
{
    static QPointer<TfrmAbout> box;
    return box;
}

constexpr int kMinWidth = 310;

} // namespace

QString VersionText()
{
    const QStringList parts =
        QString::fromUtf8(VISTEMAR_VERSION).split(QLatin1Char('.'), Qt::SkipEmptyParts);
    QStringList numbers;
    for (int i = 0; i < 4; ++i)
        numbers << QString::number(i < parts.size() ? parts.at(i).toUInt() : 0u);
    return numbers.join(QLatin1Char('.'));
}

QString FooterText()
{
    return QString::fromUtf8(VISTEMAR_ABOUT_FOOTER);
}

TfrmAbout::TfrmAbout(QWidget* parent)
    // Only the close box: without CustomizeWindowHint a window manager adds its own
    // minimise and maximise buttons.
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("О программе"));
    setAccessibleName(windowTitle());

    pnlApp = new QFrame(this);
    pnlApp->setObjectName(QStringLiteral("pnlApp"));
    Img = new QLabel(pnlApp);
    Img->setObjectName(QStringLiteral("Img"));
    // The icon sits in a fixed 32 x 32 cell at the panel's left; the texts start at x = 48 beside
    // it.
    Img->setGeometry(8, 4, 32, 32);
    Img->setAlignment(Qt::AlignCenter);
    Img->setScaledContents(true);
    lbAppNm = new QLabel(pnlApp);
    lbAppNm->setObjectName(QStringLiteral("lbAppNm"));
    QFont bold = lbAppNm->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    lbAppNm->setFont(bold);
    lbAppNm->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lbSlogan = new QLabel(pnlApp);
    lbSlogan->setObjectName(QStringLiteral("lbSlogan"));
    QFont italic = lbSlogan->font();
    italic.setItalic(true);
    lbSlogan->setFont(italic);
    lbSlogan->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The caption's geometry is fixed in fitSize; only the version's width follows the box.
    lbcVer = new QLabel(QStringLiteral("Версия:"), pnlApp);
    lbcVer->setObjectName(QStringLiteral("lbcVer"));
    lbcVer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbVer = new QLabel(pnlApp);
    lbVer->setObjectName(QStringLiteral("lbVer"));
    lbVer->setFont(italic);
    lbcVer->setBuddy(lbVer);
    // A screen reader reads the version itself (a label's name is its text), with the
    // caption as its description.
    lbVer->setAccessibleDescription(QStringLiteral("Версия"));

    bvl1 = new QFrame(this);
    bvl1->setObjectName(QStringLiteral("bvl1"));
    bvl1->setFrameStyle(QFrame::HLine | QFrame::Sunken);

    pnlOK = new QFrame(this);
    pnlOK->setObjectName(QStringLiteral("pnlOK"));
    btOk = new QPushButton(QStringLiteral("OK"), pnlOK);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setAccessibleName(btOk->text());
    btOk->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    btOk->setDefault(true);
    // A fixed width lets fitSize centre the button: in a box 310 wide it sits at x = (310 - 75) /
    // 2 = 117.
    btOk->setFixedSize(75, 30);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept); // btOkClick

    pnlFooter = new QLabel(this);
    pnlFooter->setObjectName(QStringLiteral("pnlFooter"));
    pnlFooter->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlFooter->setFont(italic);
    pnlFooter->setIndent(3);

    // Focus goes to OK, so Enter or Space closes the box.
    btOk->setFocus();
}

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::Fill(const QString& name, const QString& description, const QString& footer)
{
    // The icon's image that best fits 32 x 32, not a scaled large one.
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        Img->setPixmap(icon.pixmap(QSize(32, 32)));
    lbAppNm->setText(name);
    lbSlogan->setText(description);
    // A hidden slogan adds no width, because need returns 0 for hidden labels.
    lbSlogan->setVisible(!description.isEmpty());
    pnlFooter->setText(footer);
    pnlFooter->setAccessibleName(footer);
    lbVer->setText(VersionText());
    fitSize();
}

void TfrmAbout::fitSize()
{
    // Automatic size: as wide as the widest text needs, never narrower than 310 pixels.
    const auto need = [](const QLabel* l, int left) {
        return l->isHidden() ? 0 : left + l->sizeHint().width() + 8;
    };
    // Each label needs its left offset, its hinted width and a margin of 8. For example, a name
    // 300 wide needs 48 + 300 + 8 = 356, which beats 310.
    const int width = std::max({kMinWidth, need(lbAppNm, 48), need(lbSlogan, 48), need(lbVer, 72),
                                pnlFooter->sizeHint().width() + 8});
    lbAppNm->setGeometry(48, 0, width - 56, 24);
    lbSlogan->setGeometry(48, 25, width - 56, 15);
    lbcVer->setGeometry(8, 40, 57, 16);
    lbVer->setGeometry(72, 40, width - 80, 16);
    pnlApp->setGeometry(0, 0, width, 60);
    bvl1->setGeometry(0, 60, width, 4);
    pnlOK->setGeometry(0, 64, width, 40);
    btOk->move((width - btOk->width()) / 2, 5);
    pnlFooter->setGeometry(0, 104, width, 20);
    // The height is the sum of the bands: 60 + 4 + 40 + 20 = 124.
    setFixedSize(width, 124);
}

void TfrmAbout::showEvent(QShowEvent* event)
{
    // The version is set again on every show, in addition to Fill.
    lbVer->setText(VersionText());
    QDialog::showEvent(event);
}

TfrmAbout* frmAbout()
{
    return current().data();
}

void ShowAbout(const QString& name, const QString& description, const QString& footer,
               QWidget* owner)
{
    auto* box = new TfrmAbout(owner);
    // Recorded before Fill and exec, so frmAbout returns the box while it is open.
    current() = box;
    box->Fill(name, description, footer);
    box->exec(); // a dialog with an owner opens centred on the owner's window
    // Deleted right after the modal run; the guarded pointer then returns null.
    delete box;
}

} // namespace vistemar
