#include "frm_Main.h"

#include "NtfView.h"
#include "Placement.h"
#include "PrintPreview.h"
#include "core/Exceptions.h"
#include "core/FontSizes.h"
#include "data/frm_DM.h"
#include "frm_About.h"
#include "frm_Cfg.h"
#include "frm_DMUi.h"
#include "frm_HdBk.h"
#include "frm_Help.h"
#include "frm_MstrHrs.h"
#include "frm_Search.h"
#include "frm_WrkEdit.h"
#include "mcgrid.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vistemar {

namespace {

QToolButton* toolButton(QToolBar* bar, const QIcon& icon, const QString& name, const QString& hint)
{
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setIcon(icon);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setIconSize(bar->iconSize()); // a widget of the bar does not take the bar's size itself
    bar->addWidget(b);
    return b;
}

// The main window is a plain top-level widget, which screen readers would take for a panel
// ("filler" over AT-SPI): it is a window (a frame), titled, as a QMainWindow would be.
QAccessibleInterface* mainWindowAccessible(const QString&, QObject* object)
{
    auto* window = qobject_cast<TfrmMain*>(object);
    return window ? new QAccessibleWidget(window, QAccessible::Window) : nullptr;
}

} // namespace

TfrmMain::TfrmMain(TDM& dm, TDMUi& dmUi, QWidget* parent)
    : QWidget(parent)
    , m_dm(dm)
    , m_dmUi(dmUi)
{
    static const bool accessible = [] {
        QAccessible::installFactory(mainWindowAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QApplication::applicationDisplayName());
    setWindowIcon(QApplication::windowIcon());

    // A plain window with a layout: the main window needs no menus, docks or status bar,
    // and a tool bar outside a main window's tool bar area paints far less.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tbMain = new QToolBar(this);
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbMain->setAccessibleName(QStringLiteral("Панель инструментов"));
    tbMain->setMovable(false);
    tbMain->setFloatable(false);
    // The tool bar's and the tabs' icons and the bar's height follow the desktop's font.
    const int lineHeight = fontMetrics().height();
    const int iconSide = FontScaled(16, lineHeight);
    tbMain->setIconSize(QSize(iconSide, iconSide));
    tbMain->setFixedHeight(FontScaled(26, lineHeight));
    layout->addWidget(tbMain);
    auto* toolBarEdge = new QFrame(this); // the tool bar's bottom edge line
    toolBarEdge->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    layout->addWidget(toolBarEdge);

    const TImageList& iml = m_dmUi.iml;
    tbHB = toolButton(tbMain, iml.icon(TImageList::Handbook), QStringLiteral("tbHB"),
                      QStringLiteral("Справочник мастеров..."));
    tbCfg = toolButton(tbMain, iml.icon(TImageList::Settings), QStringLiteral("tbCfg"),
                       QStringLiteral("Настройки..."));
    tbPrint = toolButton(tbMain, iml.icon(TImageList::Print), QStringLiteral("tbPrint"),
                         QStringLiteral("Печать..."));
    tbFind = toolButton(tbMain, iml.icon(TImageList::Find), QStringLiteral("tbFind"),
                        QStringLiteral("Найти..."));
    tbUndo =
        toolButton(tbMain, style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("tbUndo"),
                   QStringLiteral("Отменить последнее удаление или перемещение работы "
                                  "(Ctrl+Z)"));
    tbUndo->setAccessibleName(QStringLiteral("Отменить"));
    tbUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    tbUndo->setEnabled(false);
    connect(tbUndo, &QToolButton::clicked, this, &TfrmMain::tbUndoClick);
    spr1 = tbMain->addSeparator();
    spr1->setObjectName(QStringLiteral("spr1"));
    tbHelp = toolButton(tbMain, iml.icon(TImageList::Help), QStringLiteral("tbHelp"),
                        QStringLiteral("Справка (F1)"));
    tbAbout = toolButton(tbMain, iml.icon(TImageList::About), QStringLiteral("tbAbout"), QString());
    spr2 = tbMain->addSeparator();
    spr2->setObjectName(QStringLiteral("spr2"));
    tbExit = toolButton(tbMain, iml.icon(TImageList::Exit), QStringLiteral("tbExit"),
                        QStringLiteral("Выход"));
    tbExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    pcMain->setIconSize(QSize(iconSide, iconSide));
    pcMain->setDocumentMode(true); // pages without a frame: one background to paint, not three
    layout->addWidget(pcMain);

    tsQue = new QWidget;
    tsQue->setObjectName(QStringLiteral("tsQue"));
    auto* queLayout = new QVBoxLayout(tsQue);
    queLayout->setContentsMargins(0, 0, 0, 0);
    lbNoMstr = new QLabel(tsQue);
    lbNoMstr->setObjectName(QStringLiteral("lbNoMstr"));
    lbNoMstr->setTextFormat(Qt::RichText); // its text comes with the first day without masters
    lbNoMstr->setAccessibleName(QStringLiteral("В графике пока нет мастеров"));
    lbNoMstr->setWordWrap(true);
    lbNoMstr->setContentsMargins(8, 8, 8, 8);
    lbNoMstr->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    lbNoMstr->hide();
    connect(lbNoMstr, &QLabel::linkActivated, this, [this] { tbHBClick(); });
    queLayout->addWidget(lbNoMstr);
    pnlGrid = new QWidget(tsQue);
    pnlGrid->setObjectName(QStringLiteral("pnlGrid"));
    queLayout->addWidget(pnlGrid);
    pcMain->addTab(tsQue, iml.icon(TImageList::Schedule), QStringLiteral("График"));

    tsNtf = new QWidget;
    tsNtf->setObjectName(QStringLiteral("tsNtf"));
    tsNtf->setAccessibleName(QStringLiteral("Уведомления"));
    auto* ntfLayout = new QVBoxLayout(tsNtf);
    ntfLayout->setContentsMargins(0, 0, 0, 0);
    pcMain->addTab(tsNtf, iml.icon(TImageList::Notifications), QStringLiteral("Уведомления"));
    pcMain->setCurrentWidget(tsQue);
    // The notifications view is made when its page is first shown: the start-up does without
    // its table's widgets (about 1 MiB resident).
    connect(pcMain, &QTabWidget::currentChanged, this, [this, ntfLayout] {
        if (pcMain->currentWidget() != tsNtf || tsNtf->findChild<TNtfView*>())
            return;
        auto* view = new TNtfView(m_dm, m_dmUi.iml, tsNtf);
        ntfLayout->addWidget(view);
        view->show(); // now, not when the layout gets to it
    });

    setAccessibleName(windowTitle());
    tbHB->setAccessibleName(tbHB->toolTip());
    tbCfg->setAccessibleName(tbCfg->toolTip());
    tbHelp->setAccessibleName(QStringLiteral("Справка"));
    tbPrint->setAccessibleName(tbPrint->toolTip());
    connect(tbPrint, &QToolButton::clicked, this, &TfrmMain::tbPrintClick);
    auto* printKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    connect(printKey, &QShortcut::activated, this, &TfrmMain::tbPrintClick);
    tbFind->setAccessibleName(tbFind->toolTip());
    connect(tbFind, &QToolButton::clicked, this, &TfrmMain::tbFindClick);
    auto* findKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(findKey, &QShortcut::activated, this, &TfrmMain::tbFindClick);
    m_dmUi.SetMainForm(this);
    connect(tbCfg, &QToolButton::clicked, this, &TfrmMain::tbCfgClick);

    CreateSchedule();
    m_dm.DisableNtfTimer();

    // The whole day in view where the screen allows, centred on the screen at the first show.
    const QScreen* screen = QGuiApplication::primaryScreen();
    resize(DefaultSize(screen ? screen->availableGeometry().size() : QSize()));
    if (screen) {
        QRect r(QPoint(), size());
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }

    // The guide: F1 in any of the program's windows, and the tool button.
    auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
    f1->setContext(Qt::ApplicationShortcut);
    connect(f1, &QShortcut::activated, this, &TfrmMain::tbHelpClick);
    connect(tbHelp, &QToolButton::clicked, this, &TfrmMain::tbHelpClick);

    connect(tbHB, &QToolButton::clicked, this, &TfrmMain::tbHBClick);
    tbAbout->setAccessibleName(QStringLiteral("О программе")); // it has no hint to lend one
    connect(tbAbout, &QToolButton::clicked, this, &TfrmMain::tbAboutClick);
    tbExit->setAccessibleName(tbExit->toolTip());
    connect(tbExit, &QToolButton::clicked, this, &TfrmMain::tbExitClick);
}

void TfrmMain::tbExitClick()
{
    m_dmUi.ExitProgram();
}

QSize TfrmMain::DefaultSize(const QSize& screen) const
{
    // The grid as wide as its columns, with room for a vertical scroll bar.
    int width = 2 * Grid->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (int c = 0; c < Grid->ColCount(); ++c)
        width += Grid->ColWidths(c);
    // Never narrower than designed; wider only as far as the screen allows. The designed
    // height grows with the font, as far as the screen allows.
    width = std::min(width, screen.width());
    int height = FontScaled(452, fontMetrics().height());
    if (screen.height() > 0)
        height = std::max(452, std::min(height, screen.height()));
    return QSize(std::max(width, MainWindowDesignWidth), height);
}

void TfrmMain::tbHelpClick()
{
    QWidget* modal = QApplication::activeModalWidget();
    ShowHelp(m_dm.Files().GuideFileName(), modal ? modal : this);
}

void TfrmMain::tbHBClick()
{
    // The handbook window is made at its first use and then kept (owned by this window).
    TfrmHdBk* handbook = frmHdBk();
    if (!handbook)
        handbook = new TfrmHdBk(this);
    // The current master's working hours, from the handbook's tool bar.
    const THdBkCommand hours{QStringLiteral("График работы..."), [this, handbook] {
                                 const TDataSet& masters = *m_dm.tbMstr;
                                 TfrmMstrHrs form(m_dm, handbook);
                                 form.ShowModal(masters.Value(QStringLiteral("MstrID")).toInt(),
                                                masters.Value(QStringLiteral("MstrNm")).toString());
                             }};
    ShowHandbook(*handbook, *m_dm.tbMstr, {QStringLiteral("MstrNm")}, {QStringLiteral("Мастер")},
                 QStringLiteral("Справочник мастеров"), QStringLiteral("MstrID"), QString(),
                 QString(), false, QStringLiteral("мастера"), hours);
    // The masters may have changed: rows and day are rebuilt in one update of the grid.
    Grid->BeginUpdate();
    LoadMasters(true);
    LoadDay(true, ScheduleDate());
    Grid->EndUpdate();
}

void TfrmMain::tbPrintClick()
{
    ShowPrintPreview(m_dm, Day, ScheduleDate(), this);
}

void TfrmMain::tbFindClick()
{
    TfrmSearch search(
        *m_dm.DB, [this](const TClientWork& work) { ShowWork(work.DTID, work.BeginDT.date()); },
        this);
    search.exec();
}

void TfrmMain::tbAboutClick()
{
    ShowAbout(QApplication::applicationDisplayName(),
              QStringLiteral("Создание графика рабочего времени"), FooterText(), this);
}

// FormDestroy: the sending run stops, then the placement of the window and the grid is
// written.
TfrmMain::~TfrmMain()
{
    DetachSchedule();
    m_dm.StopSendThr();
    try {
        SavePlacement(this, m_placementIni.get(), QStringLiteral("MainWindow"),
                      QStringLiteral("MainForm"));
        SavePlacement(Grid, m_placementIni.get(), QStringLiteral("MainWindow"),
                      QStringLiteral("Grid"));
    } catch (const Exception& e) {
        // A placement that cannot be written costs the user the sizes, nothing more.
        qWarning("%s", e.what());
    }
}

void TfrmMain::SetCfgForm(TfrmCfg* form)
{
    m_frmCfg = form;
}

TfrmCfg* TfrmMain::CfgForm()
{
    if (!m_frmCfg)
        m_frmCfg = new TfrmCfg(m_dm, m_dmUi, this);
    return m_frmCfg;
}

TfrmWrkEdit* TfrmMain::WrkEdit()
{
    if (!frmWrkEdit)
        frmWrkEdit = new TfrmWrkEdit(
            m_dm, Day, [this] { return GridRow(); }, this);
    return frmWrkEdit;
}

void TfrmMain::tbCfgClick()
{
    const bool timerWasOn = m_dm.tmrSenfNtf->isActive();
    m_dm.StopSendThr();
    m_dm.HaltNtfTimer();
    CfgForm()->ShowModal();
    ApplyWorkDay();
    if (m_dm.IsNtfEnabled())
        m_dm.RestartNtfTimer(/*reset=*/!timerWasOn);
    else
        m_dm.DisableNtfTimer();
}

bool TfrmMain::FormClose()
{
    switch (MainCloseAction(m_closeHandler, m_dm.IsNtfEnabled(),
                            QSystemTrayIcon::isSystemTrayAvailable())) {
    case TMainCloseAction::Close:
        return true;
    case TMainCloseAction::HideToTray:
        hide();
        return false;
    case TMainCloseAction::Minimize:
        showMinimized();
        return false;
    }
    return true;
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (!FormClose()) {
        event->ignore();
        return;
    }
    event->accept();
    Q_EMIT closed();
}

} // namespace vistemar
