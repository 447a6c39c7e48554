/*
 * Saves and restores where a widget sits and how big it is, as integer keys in one section of a
 * settings file: position and size for every control, each column width and row height of a string
 * grid, and for a top-level window the primary screen's size and its window state. SavePlacement
 * writes all keys and then flushes the file. Restoring scales saved values by the ratio of a
 * current size to the saved one: a grid's current size, or the primary screen's size for a window.
 * A window is restored before the grid inside it, so that the grid is measured after the window's
 * layout has been applied.
 */
#include "Placement.h"

#include "core/IniStore.h"
#include "stringgrid.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace vistemar {

namespace {

QSize primaryScreenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the size is QSize(), which is -1 x -1; saved as ScrX/ScrY it is not
    // positive, so scaled() later leaves the values unscaled.
    return screen ? screen->geometry().size() : QSize();
}

bool usable(const TIniFile* ini, const QString& section, const QString& prefix)
{
    // A missing file or an empty section or prefix makes both saving and restoring do nothing.
    return ini && !section.isEmpty() && !prefix.isEmpty();
}

QString key(const QString& prefix, const QString& name)
{
    // For example, prefix "Main" and name "PsX" give the key "Main-PsX".
    return prefix + QLatin1Char('-') + name;
}

// value x current / saved, truncated; unscaled when either size is not positive. Integer
// arithmetic, so that 540 on a 1080 screen is exactly 512 on a 1024 one.
int scaled(int value, int current, int saved)
{
    if (saved <= 0 || current <= 0)
        return value;
    // The product is taken in 64 bits so that it cannot overflow int before the division. For
    // example, 100 saved on a 1280 screen and restored on a 1920 one gives 100 * 1920 / 1280 =
    // 150.
    return int(qint64(value) * current / saved);
}

// A window of its own that is not a grid (a grid shown on its own is still a grid).
bool isForm(const QWidget* control)
{
    return control->isWindow() && !qobject_cast<const TStringGrid*>(control);
}

int windowStateCode(const QWidget* form)
{
    // Minimised is tested first, so a window minimised from maximised is saved as 1; full screen
    // is tested before maximised for the same reason.
    const Qt::WindowStates state = form->windowState();
    if (state & Qt::WindowMinimized)
        return 1;
    if (state & Qt::WindowFullScreen)
        return 3;
    if (state & Qt::WindowMaximized)
        return 2;
    return 0;
}

} // namespace

void SavePlacement(QWidget* control, TIniFile* ini, const QString& section, const QString& prefix)
{
    SavePlacement(control, ini, section, prefix, primaryScreenSize());
}

void SavePlacement(QWidget* control, TIniFile* ini, const QString& section, const QString& prefix,
                   QSize screen)
{
    if (!control || !usable(ini, section, prefix))
        return;
    QPoint pos = control->pos();
    QSize size = control->size();
    // A maximised or minimised window keeps the bounds it had as a normal window, so that
    // it comes back to them when restored to normal.
    const bool form = isForm(control);
    // pos() includes the window frame, while normalGeometry() is the client area. The frame offset
    // is therefore added back: pos (100,100) with a client top-left of (108,131) gives an offset
    // of (8,31), so a normal top-left of (50,60) is saved as (42,29), which is what move() takes
    // on restore.
    if (form && windowStateCode(control) != 0 && control->normalGeometry().isValid()) {
        const QPoint frameOffset = control->geometry().topLeft() - control->pos();
        pos = control->normalGeometry().topLeft() - frameOffset;
        size = control->normalGeometry().size();
    }
    ini->WriteInteger(section, key(prefix, QStringLiteral("PsX")), pos.x());
    ini->WriteInteger(section, key(prefix, QStringLiteral("PsY")), pos.y());
    ini->WriteInteger(section, key(prefix, QStringLiteral("SzX")), size.width());
    ini->WriteInteger(section, key(prefix, QStringLiteral("SzY")), size.height());
    // Every column and row is written, but no count is saved; restoring reads only the indices the
    // grid has at that time.
    if (const auto* grid = qobject_cast<const TStringGrid*>(control)) {
        for (int i = 0; i < grid->ColCount(); ++i)
            ini->WriteInteger(section, key(prefix, QStringLiteral("col-%1").arg(i)),
                              grid->ColWidths(i));
        for (int i = 0; i < grid->RowCount(); ++i)
            ini->WriteInteger(section, key(prefix, QStringLiteral("row-%1").arg(i)),
                              grid->RowHeights(i));
    }
    if (form) {
        ini->WriteInteger(section, key(prefix, QStringLiteral("ScrX")), screen.width());
        ini->WriteInteger(section, key(prefix, QStringLiteral("ScrY")), screen.height());
        ini->WriteInteger(section, key(prefix, QStringLiteral("WndState")),
                          windowStateCode(control));
    }
    ini->UpdateFile();
}

namespace {

void restore(QWidget* control, TIniFile* ini, const QString& section, const QString& prefix,
             QSize screen, const QRect& desktop);

} // namespace

// The desktop is the virtual geometry of all screens. Without a primary screen it is a rectangle
// of size -1 x -1, which is invalid, so the on-desktop clamping is skipped.
void RestorePlacement(QWidget* control, TIniFile* ini, const QString& section,
                      const QString& prefix)
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QSize screen = primaryScreenSize();
    restore(control, ini, section, prefix, screen,
            primary ? primary->virtualGeometry() : QRect(QPoint(), screen));
}

void RestorePlacement(QWidget* control, TIniFile* ini, const QString& section,
                      const QString& prefix, QSize screen)
{
    restore(control, ini, section, prefix, screen, QRect(QPoint(), screen));
}

namespace {

void restore(QWidget* control, TIniFile* ini, const QString& section, const QString& prefix,
             QSize screen, const QRect& desktop)
{
    if (!control || !usable(ini, section, prefix))
        return;
    // read() gives 0 for a missing key. The window part uses exists() to tell a missing key from a
    // saved 0, while the grid part skips any width or height that is not positive.
    const auto read = [&](const QString& name) {
        return ini->ReadInteger(section, key(prefix, name), 0);
    };
    const auto exists = [&](const QString& name) {
        return ini->ValueExists(section, key(prefix, name));
    };

    // Each width is scaled by the grid's current width over the saved SzX. For example, a saved
    // column of 80 in a 400-pixel grid that is now 600 pixels wide becomes 120. When SzX is
    // missing it reads 0, and the widths are used as saved.
    if (auto* grid = qobject_cast<TStringGrid*>(control)) {
        const int savedWidth = read(QStringLiteral("SzX"));
        const int savedHeight = read(QStringLiteral("SzY"));
        const auto limited = [](int v) { return std::clamp(v, 10, 32767); };
        grid->BeginUpdate();
        for (int i = 0; i < grid->ColCount(); ++i) {
            const int w = read(QStringLiteral("col-%1").arg(i));
            if (w > 0)
                grid->SetColWidths(i, limited(scaled(w, grid->width(), savedWidth)));
        }
        for (int i = 0; i < grid->RowCount(); ++i) {
            const int h = read(QStringLiteral("row-%1").arg(i));
            if (h > 0)
                grid->SetRowHeights(i, limited(scaled(h, grid->height(), savedHeight)));
        }
        grid->EndUpdate();
    }

    if (isForm(control)) {
        // The window is made normal first so that the move and resize below set its normal bounds;
        // it is maximised again only when WndState is 2.
        control->setWindowState(Qt::WindowNoState);
        const int scrX = read(QStringLiteral("ScrX"));
        const int scrY = read(QStringLiteral("ScrY"));
        // When ScrX or ScrY is missing it reads 0, and the values are then used unscaled.
        const auto sx = [&](const QString& name) {
            return scaled(read(name), screen.width(), scrX);
        };
        const auto sy = [&](const QString& name) {
            return scaled(read(name), screen.height(), scrY);
        };
        QPoint pos = control->pos();
        QSize size = control->size();
        if (exists(QStringLiteral("PsX")))
            pos.setX(std::max(0, sx(QStringLiteral("PsX"))));
        if (exists(QStringLiteral("PsY")))
            pos.setY(std::max(0, sy(QStringLiteral("PsY"))));
        // For example, a saved width of 1500 with ScrX 1920 on a 1280 screen scales to 1000; any
        // result above the screen's width is cut to it.
        if (exists(QStringLiteral("SzX")))
            size.setWidth(std::clamp(sx(QStringLiteral("SzX")), 0, std::max(0, screen.width())));
        if (exists(QStringLiteral("SzY")))
            size.setHeight(std::clamp(sy(QStringLiteral("SzY")), 0, std::max(0, screen.height())));
        // A file edited by hand, or written with a screen that is gone, must not open the
        // window where nobody can see it (nor have that saved back).
        if (desktop.isValid()) {
            // The upper bound is kept no lower than the lower bound, for a window wider than the
            // desktop. With a desktop 1920 wide from 0 and a width of 800, x lies in 0 .. 1120, so
            // a saved 1500 becomes 1120.
            pos.setX(std::clamp(pos.x(), desktop.left(),
                                std::max(desktop.left(), desktop.right() + 1 - size.width())));
            pos.setY(std::clamp(pos.y(), desktop.top(),
                                std::max(desktop.top(), desktop.bottom() + 1 - size.height())));
        }
        control->move(pos);
        control->resize(size);
        // Only code 2 is acted on; codes 1 and 3 leave the window normal.
        if (read(QStringLiteral("WndState")) == 2)
            control->setWindowState(Qt::WindowMaximized);
        // The children (the grid) take their new sizes now, so a grid restored next is
        // scaled against its size in the restored window.
        if (control->layout())
            control->layout()->activate();
    }
}

} // namespace

} // namespace vistemar
