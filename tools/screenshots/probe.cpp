// The screenshot probe. tools/screenshots.sh loads it into the real program with LD_PRELOAD;
// it takes the pictures of the user guide from inside the running program.
//
// It links nothing of Vistemar: it finds the main window, its tool buttons, tabs and
// schedule grid by their object names, opens each window the way a user does (a tool
// button, a tab, a double click on a green block, a click on the date cell, a button of a
// window opened first, keys typed into a field), waits until
// the window is on screen, saves what it shows as a PNG file and closes it again (closing
// a window is always its Cancel). So the pictures show the windows exactly as the program
// builds them, and the probe keeps working while the windows change.
//
// Environment:
//   VISTEMAR_SHOTS_DIR      folder for the PNG files (required; the probe is idle without it)
//   VISTEMAR_SHOTS          the pictures to take, separated by blanks (default: all)
//   VISTEMAR_SHOTS_TIMEOUT  seconds to wait for each window (default 20)
//   VISTEMAR_SHOTS_FRAMES   1: a window manager runs, so windows are taken from the screen
//                           with their title bar and frame (else only their inside)
// One line per picture goes to standard error: "shot saved NAME.png (title)" or
// "shot failed NAME: reason". The program ends when the last picture is taken.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <vector>
#include <xcb/xcb.h>

namespace {

const QString kMainTitle = QStringLiteral("Планирование времени");
constexpr int kTickMs = 100;
constexpr int kSettleMs = 600;     // time for a shown window to lay itself out and paint
constexpr int kFrameWaitMs = 3000; // the longest wait for the window manager's frame

void report(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

QWidget* mainWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (w->isVisible() && w->objectName() == QLatin1String("frmMain"))
            return w;
    }
    for (QWidget* w : windows) {
        if (w->isVisible() && w->windowType() == Qt::Window && w->windowTitle() == kMainTitle)
            return w;
    }
    return nullptr;
}

QList<QWidget*> visibleWindows()
{
    QList<QWidget*> result;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (w->isVisible() && (type == Qt::Window || type == Qt::Dialog))
            result << w;
    }
    return result;
}

// The schedule grid: the scroll area on the schedule page's panel.
QAbstractScrollArea* scheduleGrid(QWidget* main)
{
    auto* panel = main->findChild<QWidget*>(QStringLiteral("pnlGrid"));
    return panel ? panel->findChild<QAbstractScrollArea*>() : nullptr;
}

// A press and a release (and for a double click a second press as a double click and its
// release) at pos of widget, with the pointer really there: the grid reads the pointer's
// position from the screen.
void click(QWidget* widget, QPoint pos, bool doubleClick)
{
    const QPoint global = widget->mapToGlobal(pos);
    QCursor::setPos(global);
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(pos), QPointF(global), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    if (doubleClick) {
        send(QEvent::MouseButtonDblClick, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
    }
}

// The first green block (a work) of the grid, found in what the grid shows.
bool findWorkBlock(QAbstractScrollArea* grid, QRect& block)
{
    const QImage image = grid->viewport()->grab().toImage();
    const QRgb green = qRgb(0, 128, 0);
    const auto isGreen = [&](int x, int y) {
        return x < image.width() && y < image.height() &&
               (image.pixel(x, y) & 0xFFFFFF) == (green & 0xFFFFFF);
    };
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!isGreen(x, y))
                continue;
            int right = x;
            while (isGreen(right + 1, y))
                ++right;
            int bottom = y;
            while (isGreen(x, bottom + 1))
                ++bottom;
            if (right - x < 8 || bottom - y < 8)
                continue; // a stray pixel, not a block
            // The image is in device pixels; the block is wanted in the widget's own.
            const qreal ratio = image.devicePixelRatio();
            block = QRectF(QPointF(x, y) / ratio, QPointF(right + 1, bottom + 1) / ratio)
                        .toAlignedRect();
            return true;
        }
    }
    return false;
}

// One picture: how to open the window and which window it is.
struct TShot
{
    QString name;
    QString title; // the window's expected caption; empty for the main window's pages
    // Opens the window (or the page); returns an empty text or why it cannot.
    std::function<QString(QWidget* main)> open;
    bool modal = true; // a window of its own, closed after the picture
    // The caption of a window on the way to this one (the handbook of "График работы"):
    // not taken, and closed after the picture.
    QString through = {};
    // What the user does in the window once it is on screen, before the picture (typing).
    std::function<void(QWidget* window)> ready = {};
    // For a page of the main window: what ends the state `open` made, after the picture.
    std::function<void(QWidget* main)> done = {};
};

// A mouse event of the left button at pos of widget, the pointer really there.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    const QPoint global = widget->mapToGlobal(pos);
    QCursor::setPos(global);
    QMouseEvent event(type, QPointF(pos), QPointF(global),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Types `text` into the field as keys, so the window reacts as to a person's typing.
void typeInto(QWidget* field, const QString& text)
{
    field->setFocus(Qt::OtherFocusReason);
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(field, &release);
    }
}

// Makes the row of the table whose cell shows `text` current; false when there is none.
bool selectRowShowing(QAbstractItemView* table, const QString& text)
{
    QAbstractItemModel* model = table->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        for (int c = 0; c < model->columnCount(); ++c) {
            if (model->index(r, c).data().toString() == text) {
                table->setCurrentIndex(model->index(r, c));
                return true;
            }
        }
    }
    return false;
}

class TShotRunner : public QObject
{
public:
    TShotRunner(QString dir, QStringList wanted, int timeoutMs, bool frames)
        : QObject(qApp)
        , m_dir(std::move(dir))
        , m_wanted(std::move(wanted))
        , m_timeoutMs(timeoutMs)
        , m_frames(frames)
    {
        buildShots();
        qApp->installEventFilter(this);
        connect(&m_timer, &QTimer::timeout, this, &TShotRunner::tick);
        m_timer.start(kTickMs);
        m_deadline = QDeadlineTimer(m_timeoutMs * 3);
    }

protected:
    // The splash lives only while the program starts: it is taken as it closes.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::Close || event->type() == QEvent::Hide) && !m_splashTaken &&
            watched->isWidgetType() && watched->objectName() == QLatin1String("frmSplh") &&
            wanted(QStringLiteral("splash"))) {
            m_splashTaken = true;
            save(QStringLiteral("splash"), static_cast<QWidget*>(watched), false);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    enum class Phase { WaitMain, Open, WaitWindow, Settle, WaitClosed, Done };

    bool wanted(const QString& name) const { return m_wanted.isEmpty() || m_wanted.contains(name); }

    void buildShots()
    {
        m_shots.push_back({QStringLiteral("schedule"), QString(),
                           [](QWidget* main) { return showPage(main, QStringLiteral("tsQue")); },
                           false});
        m_shots.push_back({QStringLiteral("notifications"), QString(),
                           [](QWidget* main) { return showPage(main, QStringLiteral("tsNtf")); },
                           false});
        // A work being dragged: pressed on the first green block and moved, the button held,
        // to the next master's row, a block's width to the right. Escape ends the drag after
        // the picture, so nothing moves.
        m_shots.push_back({QStringLiteral("schedule-drag"),
                           QString(),
                           startDrag,
                           false,
                           QString(),
                           {},
                           [](QWidget* main) {
                               QAbstractScrollArea* grid = scheduleGrid(main);
                               if (!grid)
                                   return;
                               QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                               QCoreApplication::sendEvent(grid, &escape);
                               sendMouse(grid->viewport(), QEvent::MouseButtonRelease,
                                         grid->viewport()->mapFromGlobal(QCursor::pos()),
                                         Qt::NoButton);
                           }});
        m_shots.push_back({QStringLiteral("calendar"), QString(), [](QWidget* main) {
                               QAbstractScrollArea* grid = scheduleGrid(main);
                               if (!grid)
                                   return QStringLiteral("the schedule grid is not there");
                               // The date cell: the top left block over both header rows.
                               later(grid->viewport(),
                                     [grid] { click(grid->viewport(), QPoint(24, 8), false); });
                               return QString();
                           }});
        m_shots.push_back({QStringLiteral("work-editor"), QStringLiteral("Работа"), openFirstWork});
        m_shots.push_back({QStringLiteral("handbook"), QStringLiteral("Справочник мастеров"),
                           [](QWidget* main) { return clickTool(main, QStringLiteral("tbHB")); }});
        // The master's hours: the handbook's command for its first master.
        m_shots.push_back({QStringLiteral("work-hours"), QStringLiteral("График работы"),
                           [](QWidget* main) {
                               const QString why = clickTool(main, QStringLiteral("tbHB"));
                               if (why.isEmpty())
                                   clickInWindowLater(QStringLiteral("frmHdBk"),
                                                      QStringLiteral("btHdBkCmd"));
                               return why;
                           },
                           true, QStringLiteral("Справочник мастеров")});
        m_shots.push_back({QStringLiteral("settings"), QStringLiteral("Настройки"),
                           [](QWidget* main) { return clickTool(main, QStringLiteral("tbCfg")); }});
        m_shots.push_back(
            {QStringLiteral("print-preview"), QStringLiteral("Печать"),
             [](QWidget* main) { return clickTool(main, QStringLiteral("tbPrint")); }});
        m_shots.push_back(
            {QStringLiteral("about"), QStringLiteral("О программе"),
             [](QWidget* main) { return clickTool(main, QStringLiteral("tbAbout")); }});
        // The editor of the first work, its client's fields emptied and three digits of a
        // regular client's phone typed: the suggestion and the history.
        m_shots.push_back(
            {QStringLiteral("work-editor-clients"), QStringLiteral("Работа"), openFirstWork, true,
             QString(), [](QWidget* window) {
                 auto* name = window->findChild<QLineEdit*>(QStringLiteral("dbeClntNm"));
                 auto* tel = window->findChild<QLineEdit*>(QStringLiteral("dbeClntTel"));
                 if (!name || !tel) {
                     report(QStringLiteral("shot failed: no client fields in the editor"));
                     return;
                 }
                 name->clear();
                 tel->clear();
                 typeInto(tel, QStringLiteral("111"));
             }});
        m_shots.push_back({QStringLiteral("search"), QStringLiteral("Поиск работ"),
                           [](QWidget* main) { return clickTool(main, QStringLiteral("tbFind")); },
                           true, QString(),
                           [](QWidget* window) {
                               if (auto* field =
                                       window->findChild<QLineEdit*>(QStringLiteral("edFind")))
                                   typeInto(field, QStringLiteral("Орлова"));
                           }});
        // The failed message of the notifications page sent again.
        m_shots.push_back(
            {QStringLiteral("send-again"), QStringLiteral("Отправить ещё раз"), [](QWidget* main) {
                 QString why = showPage(main, QStringLiteral("tsNtf"));
                 auto* table = main->findChild<QAbstractItemView*>(QStringLiteral("dbgNtf"));
                 if (why.isEmpty() &&
                     (!table || !selectRowShowing(table, QStringLiteral("Ошибка 13"))))
                     why = QStringLiteral("no failed message on the notifications page");
                 return why.isEmpty() ? clickTool(main, QStringLiteral("tbResend")) : why;
             }});
    }

    // A double click on the first green block: the editor of its work.
    static QString openFirstWork(QWidget* main)
    {
        QAbstractScrollArea* grid = scheduleGrid(main);
        if (!grid)
            return QStringLiteral("the schedule grid is not there");
        QRect block;
        if (!findWorkBlock(grid, block))
            return QStringLiteral("no green block on the schedule");
        const QPoint centre = block.center();
        later(grid->viewport(), [grid, centre] { click(grid->viewport(), centre, true); });
        return QString();
    }

    static QString startDrag(QWidget* main)
    {
        QString why = showPage(main, QStringLiteral("tsQue"));
        QAbstractScrollArea* grid = scheduleGrid(main);
        if (why.isEmpty() && !grid)
            why = QStringLiteral("the schedule grid is not there");
        QRect block;
        if (why.isEmpty() && !findWorkBlock(grid, block))
            why = QStringLiteral("no green block on the schedule");
        if (!why.isEmpty())
            return why;
        QWidget* viewport = grid->viewport();
        const QPoint from = block.center();
        const QPoint to(block.right() + block.width() / 2, from.y() + block.height() + 2);
        sendMouse(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton);
        sendMouse(viewport, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        sendMouse(viewport, QEvent::MouseMove, to, Qt::LeftButton);
        return QString();
    }

    static QString showPage(QWidget* main, const QString& page)
    {
        auto* tabs = main->findChild<QTabWidget*>(QStringLiteral("pcMain"));
        auto* sheet = main->findChild<QWidget*>(page);
        if (!tabs || !sheet || tabs->indexOf(sheet) < 0)
            return QStringLiteral("the page %1 is not there").arg(page);
        tabs->setCurrentWidget(sheet);
        return QString();
    }

    // A modal window runs its own event loop inside the handler that opens it, so the
    // opening action runs as an event of its own and the probe's timer keeps ticking.
    static void later(QObject* context, std::function<void()> action)
    {
        QTimer::singleShot(0, context, std::move(action));
    }

    static QString clickTool(QWidget* main, const QString& name)
    {
        auto* button = main->findChild<QAbstractButton*>(name);
        if (!button)
            return QStringLiteral("the tool button %1 is not there").arg(name);
        later(button, [button] { button->click(); });
        return QString();
    }

    // Clicks the button of that name once the window of that name is on screen (it opens
    // modally, so the click waits in a timer of its own).
    static void clickInWindowLater(const QString& window, const QString& button)
    {
        auto* timer = new QTimer(qApp);
        timer->setInterval(kTickMs);
        QObject::connect(timer, &QTimer::timeout, [timer, window, button] {
            for (QWidget* w : visibleWindows()) {
                if (w->objectName() != window || !w->windowHandle() ||
                    !w->windowHandle()->isExposed())
                    continue;
                if (auto* b = w->findChild<QAbstractButton*>(button))
                    later(b, [b] { b->click(); });
                else
                    report(QStringLiteral("shot failed: no button %1 in %2").arg(button, window));
                // Stopped first: the click opens a modal window, and a deferred delete waits
                // until its event loop ends, so the timer would click again inside it.
                timer->stop();
                timer->deleteLater();
                return;
            }
        });
        timer->start();
    }

    void tick()
    {
        if (m_busy)
            return;
        m_busy = true;
        step();
        m_busy = false;
    }

    void step()
    {
        switch (m_phase) {
        case Phase::WaitMain:
            if (QWidget* main = mainWindow();
                main && main->windowHandle() && main->windowHandle()->isExposed()) {
                m_main = main;
                m_phase = Phase::Open;
                m_deadline = QDeadlineTimer(kSettleMs);
            } else if (m_deadline.hasExpired()) {
                QStringList seen;
                for (QWidget* w : QApplication::topLevelWidgets())
                    seen << QStringLiteral("%1 \"%2\" visible %3 exposed %4")
                                .arg(w->objectName(), w->windowTitle())
                                .arg(w->isVisible())
                                .arg(w->windowHandle() && w->windowHandle()->isExposed());
                report(QStringLiteral("shot failed: the main window did not appear (windows: %1)")
                           .arg(seen.join(QStringLiteral("; "))));
                finish();
            }
            return;
        case Phase::Open:
            if (!m_deadline.hasExpired())
                return; // let the previous window's closing settle
            openNext();
            return;
        case Phase::WaitWindow: {
            const TShot& shot = m_shots[m_index];
            if (!shot.modal) {
                m_window = m_main;
                m_phase = Phase::Settle;
                m_deadline = QDeadlineTimer(kSettleMs);
                m_frameDeadline = QDeadlineTimer(kFrameWaitMs);
                return;
            }
            for (QWidget* w : visibleWindows()) {
                if (!shot.through.isEmpty() && w->windowTitle() == shot.through)
                    continue;
                if (!m_before.contains(w) && w->windowHandle() && w->windowHandle()->isExposed()) {
                    m_window = w;
                    if (shot.ready)
                        shot.ready(w);
                    m_phase = Phase::Settle;
                    m_deadline = QDeadlineTimer(kSettleMs);
                    m_frameDeadline = QDeadlineTimer(kFrameWaitMs);
                    return;
                }
            }
            if (m_deadline.hasExpired()) {
                report(QStringLiteral("shot failed %1: no window opened within %2 s")
                           .arg(shot.name)
                           .arg(m_timeoutMs / 1000));
                nextShot();
            }
            return;
        }
        case Phase::Settle: {
            if (!m_deadline.hasExpired())
                return;
            if (m_window && m_frames && !hasFrame(m_window) && !m_frameDeadline.hasExpired())
                return;
            const TShot& shot = m_shots[m_index];
            if (!m_window) {
                report(QStringLiteral("shot failed %1: the window went away").arg(shot.name));
                nextShot();
                return;
            }
            if (!shot.title.isEmpty() && m_window->windowTitle() != shot.title) {
                report(QStringLiteral("shot failed %1: the window \"%2\" opened, not \"%3\"")
                           .arg(shot.name, m_window->windowTitle(), shot.title));
            } else {
                save(shot.name, m_window, m_frames);
            }
            if (!shot.modal && shot.done)
                shot.done(m_main);
            if (shot.modal) {
                m_window->close();
                m_phase = Phase::WaitClosed;
                m_deadline = QDeadlineTimer(m_timeoutMs);
            } else {
                nextShot();
            }
            return;
        }
        case Phase::WaitClosed:
            if (!m_window || !m_window->isVisible()) {
                // The windows on the way close in turn, the last opened first.
                const QList<QWidget*> open = visibleWindows();
                for (qsizetype i = open.size() - 1; i >= 0; --i) {
                    if (!m_before.contains(open[i])) {
                        m_window = open[i];
                        m_window->close();
                        return;
                    }
                }
                nextShot();
            } else if (m_deadline.hasExpired()) {
                report(QStringLiteral("shot failed: the window \"%1\" did not close")
                           .arg(m_window->windowTitle()));
                finish();
            }
            return;
        case Phase::Done:
            return;
        }
    }

    void openNext()
    {
        while (m_index < m_shots.size() && !wanted(m_shots[m_index].name))
            ++m_index;
        if (m_index >= m_shots.size()) {
            finish();
            return;
        }
        const TShot& shot = m_shots[m_index];
        m_before = visibleWindows();
        const QString why = shot.open(m_main);
        if (!why.isEmpty()) {
            report(QStringLiteral("shot failed %1: %2").arg(shot.name, why));
            nextShot();
            return;
        }
        m_phase = Phase::WaitWindow;
        m_deadline = QDeadlineTimer(m_timeoutMs);
    }

    void nextShot()
    {
        m_window = nullptr;
        ++m_index;
        m_phase = Phase::Open;
        m_deadline = QDeadlineTimer(kSettleMs);
    }

    // The window with the frame the window manager put around it (_NET_FRAME_EXTENTS, read
    // from the X server: Qt's own frame geometry of a window shown a second time can be
    // stale), or an empty rectangle while it has none.
    static QRect frameRect(QWidget* window)
    {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
        if (!connection)
            return {};
        static const char kName[] = "_NET_FRAME_EXTENTS";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, sizeof kName - 1, kName), nullptr);
        if (!atom)
            return {};
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, xcb_window_t(window->winId()),
                                                    atom->atom, XCB_ATOM_CARDINAL, 0, 4),
                                   nullptr);
        free(atom);
        QRect result;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
            const auto* e = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            // left, right, top, bottom
            if (e[0] + e[1] + e[2] + e[3] > 0)
                result = window->geometry().adjusted(-int(e[0]), -int(e[2]), int(e[1]), int(e[3]));
        }
        free(reply);
        return result;
    }

    static bool hasFrame(QWidget* window) { return !frameRect(window).isEmpty(); }

    // With a window manager the window is taken from the screen, title bar and frame
    // included; otherwise (or when the frame did not come) it is rendered on its own.
    void save(const QString& name, QWidget* window, bool withFrame)
    {
        QPixmap picture;
        const QRect frame = withFrame ? frameRect(window) : QRect();
        if (!frame.isEmpty() && window->screen()) {
            picture = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(),
                                                   frame.height());
        }
        if (picture.isNull())
            picture = window->grab();
        const QString file = QDir(m_dir).filePath(name + QStringLiteral(".png"));
        if (picture.save(file, "PNG"))
            report(QStringLiteral("shot saved %1.png (%2)").arg(name, window->windowTitle()));
        else
            report(QStringLiteral("shot failed %1: cannot write %2").arg(name, file));
    }

    void finish()
    {
        m_phase = Phase::Done;
        m_timer.stop();
        // Back to the schedule, then the program ends in its usual order.
        if (m_main)
            showPage(m_main, QStringLiteral("tsQue"));
        report(QStringLiteral("shots done"));
        QCoreApplication::exit(0);
    }

    QString m_dir;
    QStringList m_wanted;
    int m_timeoutMs;
    bool m_frames;
    std::vector<TShot> m_shots;
    size_t m_index = 0;
    Phase m_phase = Phase::WaitMain;
    QDeadlineTimer m_deadline;
    QDeadlineTimer m_frameDeadline;
    QTimer m_timer;
    QPointer<QWidget> m_main;
    QPointer<QWidget> m_window;
    QList<QWidget*> m_before;
    bool m_busy = false;
    bool m_splashTaken = false;
};

void startProbe()
{
    const QString dir = QString::fromLocal8Bit(qgetenv("VISTEMAR_SHOTS_DIR"));
    if (dir.isEmpty() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    const QStringList wanted = QString::fromLocal8Bit(qgetenv("VISTEMAR_SHOTS"))
                                   .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool ok = false;
    int seconds = qEnvironmentVariableIntValue("VISTEMAR_SHOTS_TIMEOUT", &ok);
    if (!ok || seconds <= 0)
        seconds = 20;
    QDir().mkpath(dir);
    new TShotRunner(dir, wanted, seconds * 1000,
                    qEnvironmentVariableIntValue("VISTEMAR_SHOTS_FRAMES") == 1);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
