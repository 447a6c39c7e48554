#include "frm_Splh.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QStyle>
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

TSplashTextLabel::TSplashTextLabel(QWidget* parent, bool shadow)
    : QLabel(parent)
    , m_shadow(shadow)
{}

TSplashTextLook TSplashTextLabel::Look() const
{
    TSplashTextLook look;
    look.text = text();
    look.font = font();
    // The shadowed text is aligned in the label's direction, QLabel's own in its text's.
    Qt::LayoutDirection alignedAs = layoutDirection();
    if (!m_shadow)
        alignedAs = text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    look.flags = int(QStyle::visualAlignment(alignedAs, alignment())) |
                 (wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine);
    look.direction = layoutDirection();
    look.enabled = isEnabled();
    // The style's own name (under the program's proxy style, its base's).
    const auto* proxy = qobject_cast<const QProxyStyle*>(style());
    look.style = (proxy && proxy->baseStyle() ? proxy->baseStyle() : style())->name();
    look.shadow = m_shadow;
    look.ink = palette().color(foregroundRole());
    if (m_shadow)
        look.shade = palette().color(QPalette::Dark);
    // Behind the text is the window's ground (the panels fill nothing), if it is one colour.
    const QWidget* w = window();
    const QBrush& ground = w->palette().brush(w->backgroundRole());
    if (!autoFillBackground() && ground.style() == Qt::SolidPattern)
        look.ground = ground.color();
    look.size = contentsRect().size();
    look.dpi = logicalDpiY();
    look.pixelRatio = devicePixelRatioF();
    return look;
}

void TSplashTextLabel::paintEvent(QPaintEvent* event)
{
    const TSplashTextLook look = Look();
    const QImage baked = BakedSplashText(look);
    m_paintedBaked = !baked.isNull();
    if (m_paintedBaked) {
        QPainter p(this);
        p.drawImage(contentsRect().topLeft(), baked);
    } else if (m_shadow) {
        QPainter p(this);
        PaintSplashText(p, contentsRect(), look);
    } else {
        QLabel::paintEvent(event);
    }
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
    lbAppNm->setGeometry(QRect(QPoint(58, 8), SplashNameSize()));
    lbAppNm->setFont(SplashNameFont(lbAppNm->font()));

    lbAppDesc = new TSplashTextLabel(pnlMain);
    lbAppDesc->setObjectName(QStringLiteral("lbAppDesc"));
    lbAppDesc->setGeometry(QRect(QPoint(58, 24), SplashDescriptionSize()));
    lbAppDesc->setWordWrap(true);
    lbAppDesc->setFont(SplashDescriptionFont(lbAppDesc->font()));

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
