// The about box: the version of the build (also as a screen reader reads it), the
// description's label, a new box per showing.

#include "TestEnv.h"
#include "ui/frm_About.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace vistemar;

class TestAbout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTheBuildsVersionAndIsFreedAfterEachShowing();
};

void TestAbout::showsTheBuildsVersionAndIsFreedAfterEachShowing()
{
    QWidget owner;
    owner.setGeometry(100, 100, 800, 600);
    owner.show();

    struct Seen
    {
        QPointer<TfrmAbout> box;
        QString version, name, footer, title;
        bool sloganShown = false;
        Qt::WindowFlags flags;
        int width = 0;
        QPoint centre;
        QString spokenVersion, spokenVersionCaption; // what a screen reader reads
    };
    const auto showOnce = [&owner](const QString& description, bool viaOk) {
        Seen seen;
        QTimer::singleShot(0, [&seen, viaOk] {
            TfrmAbout* box = frmAbout();
            QVERIFY(box && box->isVisible());
            seen = {
                box,
                box->lbVer->text(),
                box->lbAppNm->text(),
                box->pnlFooter->text(),
                box->windowTitle(),
                !box->lbSlogan->isHidden(),
                box->windowFlags(),
                box->width(),
                box->frameGeometry().center(),
                QAccessible::queryAccessibleInterface(box->lbVer)->text(QAccessible::Name),
                QAccessible::queryAccessibleInterface(box->lbVer)->text(QAccessible::Description)};
            if (viaOk)
                box->btOk->click();
            else
                box->close();
        });
        ShowAbout(QStringLiteral("Планирование времени"), description, FooterText(), &owner);
        return seen;
    };

    const Seen first = showOnce(QStringLiteral("Создание графика рабочего времени"), true);
    QVERIFY(first.box.isNull()); // freed once closed
    QCOMPARE(first.version, QStringLiteral(VISTEMAR_TEST_VERSION));
    QCOMPARE(first.version.count(QLatin1Char('.')), 3);
    // The version's label is read out as the version, not only as its caption.
    QCOMPARE(first.spokenVersion, first.version);
    QCOMPARE(first.spokenVersionCaption, QStringLiteral("Версия"));
    QCOMPARE(first.name, QStringLiteral("Планирование времени"));
    QCOMPARE(first.title, QStringLiteral("О программе"));
    QCOMPARE(first.footer, QString::fromUtf8(VISTEMAR_TEST_FOOTER));
    QVERIFY(first.sloganShown);
    // A close box only: the window manager is told not to add minimise or maximise.
    QVERIFY(first.flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(first.flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!first.flags.testAnyFlags(Qt::WindowMinMaxButtonsHint));
    QVERIFY(first.width >= 310);
    QVERIFY((first.centre - owner.frameGeometry().center()).manhattanLength() <= 8);

    const Seen second = showOnce(QString(), false); // the close box
    QVERIFY(second.box.isNull());
    QVERIFY(!second.sloganShown);
    QCOMPARE(second.version, first.version);
    QCOMPARE(second.name, first.name);
    QVERIFY(!frmAbout());
}

VISTEMAR_TEST_MAIN(TestAbout, QApplication)
#include "tst_about.moc"
