// The splash's fixed texts on the offscreen platform: the picture the build drew is shown where
// the label would draw exactly it, the text is drawn where anything differs (size, colours,
// text, direction, state, the face's rendering settings), and either way the label shows the
// same pixels as its text drawn now.

#include "TestEnv.h"
#include "ui/AppStyle.h"
#include "ui/SplashText.h"
#include "ui/frm_Splh.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QTest>
#include <cstdio>
#include <functional>

using namespace vistemar;

namespace {

// The program's texts, as main() shows them.
const QString kName = QStringLiteral("Vistemar");
const QString kDescription = QStringLiteral("Создание графика рабочего времени");

// Made as the program makes it, before its first show.
std::unique_ptr<TfrmSplh> newSplash()
{
    auto splash = std::make_unique<TfrmSplh>();
    splash->lbAppNm->setText(kName);
    splash->lbAppDesc->setText(kDescription);
    splash->pnlTxt->setText(QStringLiteral("Выполняется запуск..."));
    return splash;
}

QImage pixels(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The label's look drawn now, on its ground.
QImage drawnNow(const TSplashTextLabel* label)
{
    return RenderSplashText(label->Look()).convertToFormat(QImage::Format_ARGB32);
}

// Pixels in which the two images differ (all of them when the sizes differ).
int differing(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// The child process of fontSettingsDecide: shows the splash and prints which labels were
// painted from the build's pictures.
int paintSplashAndSay()
{
    InstallAppStyle();
    InstallAppFont();
    const auto splash = newSplash();
    splash->show();
    if (!QTest::qWaitForWindowExposed(splash.get()))
        return 1;
    QCoreApplication::processEvents();
    std::printf("%d %d\n", int(splash->lbAppNm->PaintedBaked()),
                int(splash->lbAppDesc->PaintedBaked()));
    return 0;
}

} // namespace

class TestSplash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void bakedOnlyWhereTheLookIsAsBuilt_data();
    void bakedOnlyWhereTheLookIsAsBuilt();
    void bakedDescriptionAsAPlainLabel();
    void fontSettingsDecide_data();
    void fontSettingsDecide();
};

void TestSplash::initTestCase()
{
    // As main() sets the application up before the splash.
    InstallAppStyle();
    InstallAppFont();
}

void TestSplash::init()
{
    // Asking a face whether it draws sub-pixel colours warns nothing on the console.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("subpixel")));
}

void TestSplash::bakedOnlyWhereTheLookIsAsBuilt_data()
{
    using TChange = std::function<void(TfrmSplh&)>;
    QTest::addColumn<TChange>("change");
    QTest::addColumn<bool>("nameBaked");
    QTest::addColumn<bool>("descriptionBaked");
    const auto both = [](const std::function<void(QLabel*)>& f) {
        return TChange([f](TfrmSplh& s) {
            f(s.lbAppNm);
            f(s.lbAppDesc);
        });
    };
    QTest::newRow("as built") << TChange([](TfrmSplh&) {}) << true << true;
    QTest::newRow("larger font") << both([](QLabel* l) {
        QFont f = l->font();
        if (f.pixelSize() > 0)
            f.setPixelSize(f.pixelSize() + 1);
        else
            f.setPointSizeF(f.pointSizeF() + 1);
        l->setFont(f);
    }) << false << false;
    QTest::newRow("other family") << both([](QLabel* l) {
        QFont f = l->font();
        f.setFamily(QStringLiteral("DejaVu Serif"));
        l->setFont(f);
    }) << false << false;
    QTest::newRow("other text colour") << both([](QLabel* l) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, QColor(0, 0, 128));
        l->setPalette(p);
    }) << false << false;
    QTest::newRow("other shadow colour") << TChange([](TfrmSplh& s) {
        QPalette p = s.lbAppNm->palette();
        p.setColor(QPalette::Dark, QColor(200, 0, 0));
        s.lbAppNm->setPalette(p);
    }) << false << true;
    QTest::newRow("other window colour") << TChange([](TfrmSplh& s) {
        QPalette p = s.palette();
        p.setColor(QPalette::Window, QColor(255, 255, 224));
        s.setPalette(p);
    }) << false << false;
    QTest::newRow("other text") << TChange([](TfrmSplh& s) {
        s.lbAppNm->setText(QStringLiteral("Vistemar 2"));
        s.lbAppDesc->setText(QStringLiteral("Запись клиентов"));
    }) << false << false;
    QTest::newRow("wider") << both([](QLabel* l) { l->resize(l->width() + 10, l->height()); })
                           << false << false;
    QTest::newRow("disabled") << TChange([](TfrmSplh& s) { s.setEnabled(false); }) << false
                              << false;
    QTest::newRow("other style") << both([](QLabel* l) {
        static QStyle* const windows = [] {
            QStyle* style = QStyleFactory::create(QStringLiteral("Windows"));
            style->setParent(qApp); // freed with the application
            return style;
        }();
        l->setStyle(windows);
    }) << false << false;
    QTest::newRow("right to left")
        << TChange([](TfrmSplh& s) { s.setLayoutDirection(Qt::RightToLeft); }) << false << false;
}

void TestSplash::bakedOnlyWhereTheLookIsAsBuilt()
{
    QFETCH(std::function<void(TfrmSplh&)>, change);
    QFETCH(bool, nameBaked);
    QFETCH(bool, descriptionBaked);
    const auto splash = newSplash();
    change(*splash);
    splash->show();
    QVERIFY(QTest::qWaitForWindowExposed(splash.get()));
    const std::pair<TSplashTextLabel*, bool> labels[] = {{splash->lbAppNm, nameBaked},
                                                         {splash->lbAppDesc, descriptionBaked}};
    for (const auto& [label, baked] : labels) {
        const QImage shown = pixels(label);
        QCOMPARE(label->PaintedBaked(), baked);
        // The same pixels as its text drawn now, by the build's picture or not.
        QCOMPARE(differing(shown, drawnNow(label)), 0);
        // And that is text, not an empty ground.
        int inked = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                inked += shown.pixel(x, y) != shown.pixel(shown.width() - 1, 0);
        QVERIFY(inked > 20);
        // The label keeps its text, and screen readers read it.
        QVERIFY(!label->text().isEmpty());
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(label);
        QVERIFY(read);
        QCOMPARE(read->text(QAccessible::Name), label->text());
    }
}

void TestSplash::bakedDescriptionAsAPlainLabel()
{
    // The description from the build's picture against Qt's own label with the same settings.
    const auto splash = newSplash();
    splash->show();
    QVERIFY(QTest::qWaitForWindowExposed(splash.get()));
    const QImage baked = pixels(splash->lbAppDesc);
    QVERIFY(splash->lbAppDesc->PaintedBaked());

    QWidget window;
    window.setFixedSize(splash->size());
    QLabel plain(&window);
    plain.setGeometry(splash->lbAppDesc->geometry());
    plain.setWordWrap(true);
    plain.setFont(splash->lbAppDesc->font());
    plain.setText(kDescription);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(differing(baked, pixels(&plain)), 0);
}

void TestSplash::fontSettingsDecide_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("baked");
    QTest::newRow("as configured") << QString() << QStringLiteral("1 1");
    QTest::newRow("full hinting")
        << QStringLiteral("<edit name=\"hintstyle\" mode=\"assign\"><const>hintfull</const></edit>")
        << QStringLiteral("0 0");
    QTest::newRow("sub-pixel colours")
        << QStringLiteral("<edit name=\"rgba\" mode=\"assign\"><const>rgb</const></edit>")
        << QStringLiteral("0 0");
    QTest::newRow("no antialiasing")
        << QStringLiteral("<edit name=\"antialias\" mode=\"assign\"><bool>false</bool></edit>")
        << QStringLiteral("0 0");
}

void TestSplash::fontSettingsDecide()
{
    // Fontconfig's settings are read once per process: each runs this test in a process of its
    // own with a configuration that adds the setting to the machine's.
    QFETCH(QString, setting);
    QFETCH(QString, baked);
    const QString config =
        test::NewCaseDir(QStringLiteral("fonts")) + QStringLiteral("/fonts.conf");
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                       "<fontconfig><include>/etc/fonts/fonts.conf</include>\n"
                       "<match target=\"font\">%1</match></fontconfig>\n")
            .arg(setting)
            .toUtf8());
    file.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FONTCONFIG_FILE"), config);
    env.insert(QStringLiteral("VISTEMAR_TEST_SPLASH_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    QVERIFY(!child.readAllStandardError().contains("subpixel"));
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), baked);
}

int main(int argc, char** argv)
{
    vistemar::test::PrepareEnvironment();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    if (qEnvironmentVariableIsSet("VISTEMAR_TEST_SPLASH_CHILD"))
        return paintSplashAndSay();
    TestSplash tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_splash.moc"
