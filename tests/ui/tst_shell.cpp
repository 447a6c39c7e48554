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
    void imageListHasTwelveDistinctPictures();
    void splashKeepsOneWindowAndPicksTheFittingImage();
    void splashGoesAwayWhenHidden();
    void mainWindowFrame();
    void closingFollowsTheProcessingSwitch();
    void standardDialogsSpeakRussian();
};

void TestShell::imageListHasTwelveDistinctPictures()
{
    const TImageList iml;
    QCOMPARE(iml.count(), 12);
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
}

void TestShell::closingFollowsTheProcessingSwitch()
{
    TAppFiles files;
    TDM dm(files);
    TDMUi ui(dm);
    TfrmMain main(dm, ui);
    QSignalSpy closed(&main, &TfrmMain::closed);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));

    dm.SetNtfEnabled(true);
    main.close(); // hides to the tray
    QVERIFY(main.isHidden());
    QCOMPARE(closed.count(), 0);

    ui.tiDblClick(); // back again
    QVERIFY(main.isVisible());

    ui.AppEndSession(); // ends without asking, although processing is on
    QCOMPARE(closed.count(), 1);

    TfrmMain second(dm, ui);
    QSignalSpy closedSecond(&second, &TfrmMain::closed);
    dm.SetNtfEnabled(false);
    second.show();
    second.close();
    QCOMPARE(closedSecond.count(), 1);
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
