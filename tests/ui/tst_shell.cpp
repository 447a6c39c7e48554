// The application shell's windows on the offscreen platform: the image list, the splash,
// the main window's frame and closing rules, the ways out (tray menu, the window's own
// "Выход", the session's end), the wait cursor, and Russian standard dialogs.

#include "DbFixture.h"
#include "TestEnv.h"
#include "data/frm_DM.h"
#include "ui/IconPaint.h"
#include "ui/Images.h"
#include "ui/MessageDlg.h"
#include "ui/WaitCursor.h"
#include "ui/frm_DMUi.h"
#include "ui/frm_Help.h"
#include "ui/frm_Main.h"
#include "ui/frm_Splh.h"
#include "ui/mcgrid.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSessionManager>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <thread>

using namespace vistemar;

namespace {

// Counts the paint events of every widget while it lives.
class TPaintCounter : public QObject
{
public:
    TPaintCounter() { qApp->installEventFilter(this); }
    ~TPaintCounter() override { qApp->removeEventFilter(this); }
    int Count(const QObject* widget) const { return m_counts.value(widget); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_counts[watched];
        return false;
    }

private:
    QHash<const QObject*, int> m_counts;
};

QIcon solidIcon(std::initializer_list<std::pair<int, QColor>> images)
{
    QIcon icon;
    for (const auto& [size, color] : images) {
        QPixmap pm(size, size);
        pm.fill(color);
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace

class TestShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void imageListHasADistinctPictureForEachIndex();
    void picturesDrawnAtBuildAreTheDrawing_data();
    void picturesDrawnAtBuildAreTheDrawing();
    void splashKeepsOneWindowAndPicksTheFittingImage();
    void splashGoesAwayWhenHidden();
    void mainWindowFrame();
    void closeAction_data();
    void closeAction();
    void closingFollowsTheProcessingSwitch();
    void exitFromTrayMenu_data();
    void exitFromTrayMenu();
    void trayClicksShowTheWindow_data();
    void trayClicksShowTheWindow();
    void exitFromTheMainWindow_data();
    void exitFromTheMainWindow();
    void sessionEndsOnlyWhenItEnds();
    void waitCursorWhileAStatementWaits();
    void standardDialogsSpeakRussian();
    void messageBoxesCarryTheWholeTitle();
    void headingAnchors_data();
    void headingAnchors();
    void helpOpensTheGuide();
};

void TestShell::imageListHasADistinctPictureForEachIndex()
{
    const TImageList iml;
    QCOMPARE(iml.count(), int(TImageList::Count));
    QCOMPARE(int(TImageList::Count), 16);
    QList<QImage> seen;
    for (int i = 0; i < iml.count(); ++i) {
        const QImage img = iml.pixmap(i).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(img.size(), QSize(16, 16));
        QVERIFY2(img.hasAlphaChannel(), qPrintable(QString::number(i)));
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                opaque += qAlpha(img.pixel(x, y)) > 0;
        QVERIFY2(opaque > 40 && opaque < 256,
                 qPrintable(QString::number(i))); // drawn, with a transparent margin
        QVERIFY2(!seen.contains(img), qPrintable(QString::number(i)));
        seen << img;
    }
}

void TestShell::picturesDrawnAtBuildAreTheDrawing_data()
{
    QTest::addColumn<int>("picture");
    QTest::addColumn<int>("side");
    QTest::addColumn<bool>("baked");
    for (int picture = 0; picture < PictureCount; ++picture) {
        for (const int side : BakedSides(picture))
            QTest::addRow("picture %d at %d", picture, side) << picture << side << true;
    }
    // Sizes of a larger desktop font or a high-density screen are drawn when asked for.
    QTest::newRow("handbook at 24") << int(TImageList::Handbook) << 24 << false;
    QTest::newRow("application at 20") << int(PictureApplication) << 20 << false;
    QTest::newRow("tray at 64") << int(PictureTray) << 64 << false;
}

// The pictures drawn when the program was built are the pixels the drawing code gives now,
// and the icons show them, in the disabled look too.
void TestShell::picturesDrawnAtBuildAreTheDrawing()
{
    QFETCH(int, picture);
    QFETCH(int, side);
    QFETCH(bool, baked);
    const QImage drawn = RenderPicture(picture, side);
    QCOMPARE(drawn.size(), QSize(side, side));
    const QImage stored = BakedPicture(picture, side);
    QCOMPARE(!stored.isNull(), baked);
    if (baked)
        QCOMPARE(stored, drawn);

    const TImageList iml;
    const QIcon icon = picture == PictureApplication ? ApplicationIcon()
                       : picture == PictureTray      ? TrayIcon()
                                                     : iml.icon(picture);
    QCOMPARE(icon.pixmap(side, side).toImage().convertToFormat(drawn.format()), drawn);
    const QImage disabled =
        icon.pixmap(side, side, QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage normal = drawn.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const QRgb n = normal.pixel(x, y);
            const QRgb d = disabled.pixel(x, y);
            QCOMPARE(qAlpha(d), qAlpha(n) / 2);
            if (qAlpha(d) > 0)
                QVERIFY2(qRed(d) == qGreen(d) && qGreen(d) == qBlue(d),
                         qPrintable(QStringLiteral("grey at %1,%2").arg(x).arg(y)));
        }
    }
}

void TestShell::splashKeepsOneWindowAndPicksTheFittingImage()
{
    HideSplash(); // with no splash: nothing happens
    QVERIFY(!frmSplh());

    // The splash's parts are painted once by its first show, and again at once with new texts.
    TPaintCounter paints;
    const QIcon icon = solidIcon({{16, Qt::red}, {32, Qt::green}, {256, Qt::blue}});
    ShowSplash(QStringLiteral("Vistemar"), QStringLiteral("Выполняется запуск..."),
               QStringLiteral("Создание графика рабочего времени"), icon);
    TfrmSplh* first = frmSplh();
    QVERIFY(first && first->isVisible());
    QCOMPARE(paints.Count(first->lbAppNm), 1);
    QCOMPARE(paints.Count(first->pnlTxt), 1);
    QCOMPARE(first->size(), QSize(300, 92));
    QCOMPARE(first->imLogo->pixmap().toImage().pixelColor(16, 16), QColor(Qt::green));

    ShowSplash(QStringLiteral("Другое"), QStringLiteral("Второй текст"),
               QStringLiteral("Описание"));
    QCOMPARE(frmSplh(), first);
    QCOMPARE(first->lbAppNm->text(), QStringLiteral("Другое"));
    QCOMPARE(first->pnlTxt->text(), QStringLiteral("Второй текст"));
    QCOMPARE(paints.Count(first->pnlTxt), 2);

    ShowSplash(QString(), QStringLiteral("Только прогресс"), QStringLiteral("не меняется"));
    QCOMPARE(first->pnlTxt->text(), QStringLiteral("Только прогресс"));
    QCOMPARE(first->lbAppDesc->text(), QStringLiteral("Описание"));

    // The name is drawn: its label holds pixels of other colours than the background.
    const QImage name = first->lbAppNm->grab().toImage();
    int inked = 0;
    for (int y = 0; y < name.height(); ++y)
        for (int x = 0; x < name.width(); ++x)
            inked += name.pixelColor(x, y) != name.pixelColor(name.width() - 1, 0);
    QVERIFY(inked > 20);
    HideSplash();
}

void TestShell::splashGoesAwayWhenHidden()
{
    ShowSplash(QStringLiteral("Vistemar"), QStringLiteral("a"), QStringLiteral("b"));
    QPointer<TfrmSplh> splash = frmSplh();
    HideSplash();
    QVERIFY(!frmSplh());
    QTRY_VERIFY(splash.isNull()); // freed once the close event is over
    ShowSplash(QStringLiteral("Vistemar"), QStringLiteral("a"), QStringLiteral("b"));
    QVERIFY(frmSplh());
    HideSplash();
}

void TestShell::mainWindowFrame()
{
    TAppFiles files;
    TDM dm(files);
    TDMUi ui(dm);
    QApplication::setApplicationDisplayName(QStringLiteral("Планирование времени"));
    TfrmMain main(dm, ui);
    QCOMPARE(main.windowTitle(), QStringLiteral("Планирование времени"));
    QCOMPARE(main.size(), QSize(1175, 452)); // the designed size: the test screen is smaller
    // On a laptop's 1366-pixel screen the whole day is in view.
    const QSize laptop = main.DefaultSize(QSize(1366, 768));
    int day = 0;
    for (int c = 0; c < main.Grid->ColCount(); ++c)
        day += main.Grid->ColWidths(c);
    QVERIFY2(day < laptop.width() && laptop.width() <= 1366,
             qPrintable(QStringLiteral("%1 %2").arg(day).arg(laptop.width())));
    // Without masters the schedule says how to add them.
    QVERIFY(!main.lbNoMstr->isHidden());
    QVERIFY(main.lbNoMstr->text().contains(QStringLiteral("«Справочник мастеров...»")));
    QCOMPARE(main.pcMain->count(), 2);
    QCOMPARE(main.pcMain->tabText(0), QStringLiteral("График"));
    QCOMPARE(main.pcMain->tabText(1), QStringLiteral("Уведомления"));
    QCOMPARE(main.pcMain->currentWidget(), main.tsQue);
    QCOMPARE(main.tbHB->toolTip(), QStringLiteral("Справочник мастеров..."));
    QCOMPARE(main.tbCfg->toolTip(), QStringLiteral("Настройки..."));
    QVERIFY(main.tbAbout->toolTip().isEmpty());
    QCOMPARE(ui.ti->toolTip(), QStringLiteral("Vistemar - график рабочего времени"));
    QVERIFY(!ui.ti->isVisible());
    QCOMPARE(ui.miExit->text(), QStringLiteral("Выход"));
    QCOMPARE(ui.ti->contextMenu(), ui.pmti);
    QCOMPARE(ui.miExit->icon().pixmap(16).toImage(), ui.iml.pixmap(TImageList::Exit).toImage());
}

void TestShell::closeAction_data()
{
    QTest::addColumn<bool>("handler");
    QTest::addColumn<bool>("processing");
    QTest::addColumn<bool>("tray");
    QTest::addColumn<int>("action"); // TMainCloseAction
    QTest::newRow("processing off") << true << false << true << int(TMainCloseAction::Close);
    QTest::newRow("processing on: to the tray")
        << true << true << true << int(TMainCloseAction::HideToTray);
    QTest::newRow("processing on, no tray: minimised")
        << true << true << false << int(TMainCloseAction::Minimize);
    QTest::newRow("off, no tray") << true << false << false << int(TMainCloseAction::Close);
    QTest::newRow("session end") << false << true << true << int(TMainCloseAction::Close);
}

void TestShell::closeAction()
{
    QFETCH(bool, handler);
    QFETCH(bool, processing);
    QFETCH(bool, tray);
    QFETCH(int, action);
    QCOMPARE(int(MainCloseAction(handler, processing, tray)), action);
}

void TestShell::closingFollowsTheProcessingSwitch()
{
    TAppFiles files;
    TDM dm(files);
    TDMUi ui(dm);
    TfrmMain main(dm, ui);
    QCOMPARE(dm.NtfTimerText(), QStringLiteral("Отправка сообщений отключена"));
    QSignalSpy closed(&main, &TfrmMain::closed);
    dm.SetNtfEnabled(true);
    main.show(); // showing the window starts the countdown
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QCOMPARE(dm.NtfTimerText(), QStringLiteral("Обработка очереди сообщений через 10:00"));

    // Closing keeps the program running: hidden to the tray, or minimised without a tray
    // (the offscreen platform has none).
    main.close();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        QVERIFY(main.isHidden());
    } else {
        QVERIFY(main.isVisible());
        QVERIFY(main.isMinimized());
    }
    QCOMPARE(closed.count(), 0);
    ui.tiDblClick(); // back again
    QVERIFY(main.isVisible());
    QVERIFY(!main.isMinimized());

    main.hide(); // as in the tray: a double click on the icon brings it back
    dm.HaltNtfTimer();
    ui.tiDblClick();
    QVERIFY(main.isVisible());
    QCOMPARE(dm.NtfTimerText(), QStringLiteral("Обработка очереди сообщений через 10:00"));

    ui.AppEndSession(); // ends without asking, although processing is on
    QCOMPARE(closed.count(), 1);
    QCOMPARE(dm.NtfTimerText(), QStringLiteral("Отправка сообщений отключена"));
    QVERIFY(!dm.tmrSenfNtf->isActive());

    TfrmMain second(dm, ui);
    QSignalSpy closedSecond(&second, &TfrmMain::closed);
    dm.SetNtfEnabled(false);
    second.show();
    second.close();
    QCOMPARE(closedSecond.count(), 1);
}

void TestShell::exitFromTrayMenu_data()
{
    QTest::addColumn<bool>("processing");
    QTest::addColumn<int>("answer"); // QMessageBox::StandardButton
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("ends");
    QTest::newRow("processing on, No") << true << int(QMessageBox::No) << true << false;
    QTest::newRow("processing on, Yes") << true << int(QMessageBox::Yes) << true << true;
    QTest::newRow("processing off") << false << int(QMessageBox::Yes) << false << false;
}

void TestShell::exitFromTrayMenu()
{
    QFETCH(bool, processing);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, ends);
    TAppFiles files;
    TDM dm(files);
    TDMUi ui(dm);
    dm.SetNtfEnabled(processing);

    QApplication::setQuitOnLastWindowClosed(false); // as the program runs
    QString question;
    QTimer answering;
    connect(&answering, &QTimer::timeout, this, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            question = box->text();
            box->button(QMessageBox::StandardButton(answer))->click();
        }
    });
    answering.start(20);
    QTimer giveUp; // the program keeps running: leave the loop with another code
    giveUp.setSingleShot(true);
    connect(&giveUp, &QTimer::timeout, this, [] { QCoreApplication::exit(7); });
    giveUp.start(1500);
    QTimer::singleShot(0, ui.miExit, &QAction::trigger);
    const int code = QApplication::exec();
    answering.stop();
    giveUp.stop();

    QCOMPARE(code, ends ? 0 : 7);
    QCOMPARE(
        question,
        asked ? QStringLiteral("Обработка очереди сообщений будет прекращена. Выйти из программы?")
              : QString());
}

namespace {

// Runs the event loop until the program leaves it (its exit code) or, when it keeps running,
// for `ms` (then 7). Message boxes that come up meanwhile are answered with `answer`; their
// texts are collected in `asked`.
int runAnswering(int answer, QStringList& asked, int ms = 1500)
{
    QTimer answering;
    QObject::connect(&answering, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            asked << box->text();
            box->button(QMessageBox::StandardButton(answer))->click();
        }
    });
    answering.start(20);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    giveUp.start(ms);
    const int code = QApplication::exec();
    answering.stop();
    giveUp.stop();
    return code;
}

const QString kExitQuestion =
    QStringLiteral("Обработка очереди сообщений будет прекращена. Выйти из программы?");

// The program's shell on a fresh database: data module, its display part and the main
// window, shown.
struct TShownProgram
{
    TAppFiles files;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TDMUi> ui;
    std::unique_ptr<TfrmMain> main;

    explicit TShownProgram(const QString& caseName)
    {
        files.DBFileName = test::NewDatabase(caseName);
        dm = test::OpenDataModule(files);
        ui = std::make_unique<TDMUi>(*dm);
        main = std::make_unique<TfrmMain>(*dm, *ui);
    }
    ~TShownProgram()
    {
        main.reset();
        ui.reset();
        dm.reset();
    }
    bool Show()
    {
        main->show();
        return QTest::qWaitForWindowExposed(main.get());
    }
};

} // namespace

void TestShell::trayClicksShowTheWindow_data()
{
    QTest::addColumn<int>("reason"); // QSystemTrayIcon::ActivationReason
    QTest::addColumn<bool>("shows");
    // A D-Bus tray (KDE Plasma, GNOME's AppIndicator, Cinnamon) reports a click as Trigger
    // and never a double click; an XEmbed tray reports a double click as Trigger then
    // DoubleClick.
    QTest::newRow("click") << int(QSystemTrayIcon::Trigger) << true;
    QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << true;
    QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << false;
    QTest::newRow("context menu") << int(QSystemTrayIcon::Context) << false;
}

void TestShell::trayClicksShowTheWindow()
{
    QFETCH(int, reason);
    QFETCH(bool, shows);
    TAppFiles files;
    TDM dm(files);
    TDMUi ui(dm);
    TfrmMain main(dm, ui);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.hide(); // as in the tray
    Q_EMIT ui.ti->activated(QSystemTrayIcon::ActivationReason(reason));
    QCOMPARE(main.isVisible(), shows);
}

void TestShell::exitFromTheMainWindow_data()
{
    QTest::addColumn<bool>("processing");
    QTest::addColumn<bool>("tray");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("ends");
    QTest::newRow("processing off: at once") << false << true << int(QMessageBox::No) << true;
    QTest::newRow("processing on, No") << true << true << int(QMessageBox::No) << false;
    QTest::newRow("processing on, Yes") << true << true << int(QMessageBox::Yes) << true;
    // Without a tray the window only minimises when closed; the way out still works.
    QTest::newRow("no tray, minimised, Yes") << true << false << int(QMessageBox::Yes) << true;
}

void TestShell::exitFromTheMainWindow()
{
    QFETCH(bool, processing);
    QFETCH(bool, tray);
    QFETCH(int, answer);
    QFETCH(bool, ends);
    TAppFiles files;
    TDM dm(files);
    TDMUi ui(dm);
    TfrmMain main(dm, ui);
    QCOMPARE(main.tbExit->toolTip(), QStringLiteral("Выход"));
    QCOMPARE(main.tbExit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    dm.SetNtfEnabled(processing);
    QApplication::setQuitOnLastWindowClosed(false);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    if (!tray)
        main.showMinimized();
    QTimer::singleShot(0, &main, [&main] { main.tbExit->click(); });
    QStringList asked;
    const int code = runAnswering(answer, asked);
    QCOMPARE(code, ends ? 0 : 7);
    QCOMPARE(asked, processing ? QStringList{kExitQuestion} : QStringList());
}

void TestShell::sessionEndsOnlyWhenItEnds()
{
    TShownProgram p(QStringLiteral("session"));
    TfrmMain& main = *p.main;
    TDM* dm = p.dm.get();
    QSignalSpy closed(&main, &TfrmMain::closed);
    dm->SetNtfEnabled(true);
    p.ui->WatchSessionEnd();
    QVERIFY(p.Show());

    // The session manager asks the program to save first; the user may still cancel the
    // logout, so the program keeps running as it was.
    auto* manager = qApp->findChild<QSessionManager*>();
    QVERIFY(manager);
    Q_EMIT qApp->commitDataRequest(*manager);
    QCoreApplication::processEvents();
    QVERIFY(main.isVisible());
    QVERIFY(dm->DB->Connected());
    QVERIFY(dm->tmrSenfNtf->isActive());
    QCOMPARE(closed.count(), 0);

    // Then it ends the session: the platform's request to quit runs the orderly end, without
    // the question of the tray's "Выход", although processing is on.
    QTimer::singleShot(0, [] {
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    });
    QStringList asked;
    QCOMPARE(runAnswering(int(QMessageBox::No), asked), 0);
    QVERIFY(asked.isEmpty());
    QCOMPARE(closed.count(), 1);
    QVERIFY(!dm->DB->Connected());
    QVERIFY(!dm->tmrSenfNtf->isActive());
}

void TestShell::waitCursorWhileAStatementWaits()
{
    TShownProgram p(QStringLiteral("busy"));
    QVERIFY(p.Show());
    const TAppFiles& files = p.files;
    TDM* dm = p.dm.get();

    // Another workstation holds the write lock for a while; the program's save waits for it.
    std::atomic<int> seenShape{-1};
    std::atomic<bool> locked{false};
    std::thread other([&] {
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            db.setDatabaseName(files.DBFileName);
            QSqlQuery q(db);
            const bool ok = db.open() && q.exec(QStringLiteral("BEGIN IMMEDIATE"));
            locked = true;
            if (!ok)
                return;
            QThread::msleep(3 * TWaitCursor::kDelayMs);
            // The main thread waits inside the statement: what it shows meanwhile.
            if (const QCursor* c = QGuiApplication::overrideCursor())
                seenShape = int(c->shape());
            QThread::msleep(TWaitCursor::kDelayMs);
            q.exec(QStringLiteral("COMMIT"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    });
    while (!locked)
        QThread::msleep(5);
    {
        TTransaction t(*dm->DB); // waits for the lock
        t.Commit();
    }
    other.join();
    QCOMPARE(seenShape.load(), int(Qt::WaitCursor));
    QVERIFY(p.ui->WaitCursor->ShownCount() >= 1);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr); // restored after the statement
    dm->tbMstr->Refresh();
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestShell::standardDialogsSpeakRussian()
{
    QVERIFY(InstallRussianTranslations());
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Да"));
    QCOMPARE(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Нет"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')),
             QStringLiteral("Отмена"));
    QVERIFY(box.button(QMessageBox::Ok)
                ->text()
                .contains(QRegularExpression(QStringLiteral("^&?(ОК|OK)$"))));
}

void TestShell::messageBoxesCarryTheWholeTitle()
{
    QApplication::setApplicationDisplayName(QStringLiteral("Планирование времени"));
    QString title;
    int width = 0;
    int needed = 0;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        title = box->windowTitle();
        width = box->width();
        needed = TitleFitWidth(*box, title);
        box->close();
    });
    // A short text: the box alone would be narrower than its title.
    MessageDlg(nullptr, QMessageBox::Information, QStringLiteral("Готово."));
    QCOMPARE(title, QStringLiteral("Планирование времени"));
    QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
}

void TestShell::headingAnchors_data()
{
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("anchor");
    QTest::newRow("numbered part") << QStringLiteral("Часть 1. Работа с записью")
                                   << QStringLiteral("часть-1-работа-с-записью");
    QTest::newRow("quotes dropped")
        << QStringLiteral("Вкладка «Уведомления»") << QStringLiteral("вкладка-уведомления");
    QTest::newRow("code and colon") << QStringLiteral("Проверка почты: vistemarctl sendmail")
                                    << QStringLiteral("проверка-почты-vistemarctl-sendmail");
}

void TestShell::headingAnchors()
{
    QFETCH(QString, heading);
    QFETCH(QString, anchor);
    QCOMPARE(HeadingAnchor(heading), anchor);
}

// F1 and the tool button open the guide with its pictures; every link of the guide to one
// of its sections finds that section. A missing guide is said plainly.
void TestShell::helpOpensTheGuide()
{
    TAppFiles files;
    files.DocDir = qEnvironmentVariable("VISTEMAR_DOC_DIR") + QLatin1Char('/');
    TDM dm(files);
    TDMUi ui(dm);
    TfrmMain main(dm, ui);
    QCOMPARE(main.tbHelp->accessibleName(), QStringLiteral("Справка"));
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QTest::keyClick(&main, Qt::Key_F1);
    TfrmHelp* help = frmHelp();
    QVERIFY(help && help->isVisible());
    QTextDocument* doc = help->tbGuide->document();
    QVERIFY(doc->toPlainText().contains(QStringLiteral("Часть 1. Работа с записью")));

    QSet<QString> anchors;
    int images = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            for (const QString& name : f.anchorNames())
                anchors.insert(name);
            if (f.isImageFormat()) {
                ++images;
                const QString name = f.toImageFormat().name();
                const QVariant data =
                    help->tbGuide->loadResource(QTextDocument::ImageResource, QUrl(name));
                QVERIFY2(!QImage::fromData(data.toByteArray()).isNull(), qPrintable(name));
            }
        }
    QVERIFY(images > 0);
    QFile guide(files.GuideFileName());
    QVERIFY(guide.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(guide.readAll());
    const QRegularExpression link(QStringLiteral("\\]\\(#([^)]+)\\)"));
    int links = 0;
    for (const auto& m : link.globalMatch(text)) {
        ++links;
        QVERIFY2(anchors.contains(m.captured(1)), qPrintable(m.captured(1)));
    }
    QVERIFY(links > 0);
    help->close();
    QTRY_VERIFY(!frmHelp());

    // The tool button does the same; without the guide the user is told where it comes from.
    main.tbHelp->click();
    QTRY_VERIFY(frmHelp() && frmHelp()->isVisible());
    frmHelp()->close();
    QTRY_VERIFY(!frmHelp());
    files.DocDir = test::NewCaseDir(QStringLiteral("noguide")) + QLatin1Char('/');
    QString said;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            said = box->text();
            box->close();
        }
    });
    main.tbHelp->click();
    QVERIFY2(said.contains(QStringLiteral("не найдено")), qPrintable(said));
}

VISTEMAR_TEST_MAIN(TestShell, QApplication)
#include "tst_shell.moc"
