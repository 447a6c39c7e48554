#include "frm_Splh.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>

namespace vistemar {

namespace {

QPointer<TfrmSplh>& splash()
{
    static QPointer<TfrmSplh> instance;
    return instance;
}

QFrame* panel(QWidget* parent, QFrame::Shadow shadow, int x, int y, int w, int h)
{
    auto* f = new QFrame(parent);
    f->setFrameStyle(QFrame::Panel | shadow);
    f->setGeometry(x, y, w, h);
    return f;
}

} // namespace

void TShadowLabel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter p(this);
    const QRect r = contentsRect();
    const int flags = int(alignment()) | Qt::TextSingleLine;
    p.setPen(palette().color(QPalette::Dark));
    p.drawText(r.translated(1, 1), flags, text());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r, flags, text());
}

TfrmSplh::TfrmSplh()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplh"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(300, 92);

    pnlMain = new QFrame(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    pnlMain->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnlMain->setLineWidth(2);
    pnlMain->setGeometry(0, 0, 300, 92);

    pnlLogo = panel(pnlMain, QFrame::Sunken, 8, 8, 40, 38);
    pnlLogo->setObjectName(QStringLiteral("pnlLogo"));
    imLogo = new QLabel(pnlLogo);
    imLogo->setObjectName(QStringLiteral("imLogo"));
    imLogo->setGeometry(4, 3, 32, 32);
    imLogo->setAlignment(Qt::AlignCenter);

    lbAppNm = new TShadowLabel(pnlMain);
    lbAppNm->setObjectName(QStringLiteral("lbAppNm"));
    lbAppNm->setGeometry(58, 8, 236, 20);
    QFont bold = lbAppNm->font();
    bold.setBold(true);
    bold.setPixelSize(13);
    lbAppNm->setFont(bold);

    lbAppDesc = new QLabel(pnlMain);
    lbAppDesc->setObjectName(QStringLiteral("lbAppDesc"));
    lbAppDesc->setGeometry(58, 24, 236, 33);
    lbAppDesc->setWordWrap(true);
    QFont italic = lbAppDesc->font();
    italic.setItalic(true);
    lbAppDesc->setFont(italic);

    Bevel1 = new QFrame(pnlMain);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    Bevel1->setGeometry(8, 60, 286, 2);

    pnlTxt = new QLabel(pnlMain);
    pnlTxt->setObjectName(QStringLiteral("pnlTxt"));
    pnlTxt->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlTxt->setGeometry(8, 66, 286, 18);
    pnlTxt->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    pnlTxt->setIndent(3);
}

void TfrmSplh::closeEvent(QCloseEvent* event)
{
    hide();
    if (splash() == this)
        splash().clear();
    event->accept(); // WA_DeleteOnClose frees the window once the event is over
}

TfrmSplh* frmSplh()
{
    return splash().data();
}

void ShowSplash(const QString& name, const QString& text, const QString& description,
                const QIcon& picture)
{
    if (!splash()) {
        splash() = new TfrmSplh;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect r = splash()->frameGeometry();
            r.moveCenter(screen->availableGeometry().center());
            splash()->move(r.topLeft());
        }
    }
    TfrmSplh* s = splash();
    if (!name.isEmpty()) {
        s->pnlTxt->setText(text);
        s->lbAppDesc->setText(description);
        s->lbAppNm->setText(name);
        // The icon's image that best fits the 32 x 32 picture, not a scaled large one.
        if (!picture.isNull())
            s->imLogo->setPixmap(picture.pixmap(QSize(32, 32)));
    }
    s->pnlTxt->setText(text);
    // The caller is about to keep the event loop busy (connecting to the database), so the
    // window is painted completely before this returns: a new window by its first exposure
    // (painted then, once), a window already shown at once with its new texts.
    if (s->isVisible()) {
        s->repaint();
        return;
    }
    s->show();
    QDeadlineTimer deadline(500);
    while (s->windowHandle() && !s->windowHandle()->isExposed() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void HideSplash()
{
    if (TfrmSplh* s = splash())
        s->close();
}

} // namespace vistemar
