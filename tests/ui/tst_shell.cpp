// The application shell's windows on the offscreen platform: the image list, the splash,
// the main window's frame and closing rules, and Russian standard dialogs.

#include "TestEnv.h"
#include "data/frm_DM.h"
#include "ui/Images.h"
#include "ui/frm_DMUi.h"
#include "ui/frm_Main.h"
#include "ui/frm_Splh.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace vistemar;

namespace {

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
    void splashKeepsOneWindowAndPicksTheFittingImage();
    void splashGoesAwayWhenHidden();
    void mainWindowFrame();
    void closeAction_data();
    void closeAction();
    void closingFollowsTheProcessingSwitch();
    void exitFromTrayMenu_data();
    void exitFromTrayMenu();
    void standardDialogsSpeakRussian();
};

void TestShell::imageListHasADistinctPictureForEachIndex()
{
    const TImageList iml;
    QCOMPARE(iml.count(), int(TImageList::Count));
    QCOMPARE(int(TImageList::Count), 13);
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

void TestShell::splashKeepsOneWindowAndPicksTheFittingImage()
{
    HideSplash(); // with no splash: nothing happens
    QVERIFY(!frmSplh());

    const QIcon icon = solidIcon({{16, Qt::red}, {32, Qt::green}, {256, Qt::blue}});
    ShowSplash(QStringLiteral("Vistemar"), QStringLiteral("Выполняется запуск..."),
               QStringLiteral("Создание графика рабочего времени"), icon);
    TfrmSplh* first = frmSplh();
    QVERIFY(first && first->isVisible());
    QCOMPARE(first->size(), QSize(300, 92));
    QCOMPARE(first->imLogo->pixmap().toImage().pixelColor(16, 16), QColor(Qt::green));

    ShowSplash(QStringLiteral("Другое"), QStringLiteral("Второй текст"),
               QStringLiteral("Описание"));
    QCOMPARE(frmSplh(), first);
    QCOMPARE(first->lbAppNm->text(), QStringLiteral("Другое"));
    QCOMPARE(first->pnlTxt->text(), QStringLiteral("Второй текст"));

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
    QCOMPARE(main.size(), QSize(1175, 452));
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

VISTEMAR_TEST_MAIN(TestShell, QApplication)
#include "tst_shell.moc"
