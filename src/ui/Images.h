#pragma once

#include <QIcon>
#include <QList>

// The program's pictures, drawn in code as vectors so they are crisp at any size.
namespace vistemar {

// The shared image list `iml` of the data module. Index meanings:
//   0 tab "График", 1 tab "Уведомления", 2 handbook, 3 settings, 4 about,
//   5..10 notification states (waiting, being processed, sent, expired, cancelled, error),
//   11 exit, 12 print, 13 help, 14 the notification state "Отправка прервана", 15 find.
class TImageList
{
public:
    enum Index {
        Schedule = 0,
        Notifications = 1,
        Handbook = 2,
        Settings = 3,
        About = 4,
        NtfWaiting = 5,
        NtfProcessing = 6,
        NtfSent = 7,
        NtfExpired = 8,
        NtfCancelled = 9,
        NtfError = 10,
        Exit = 11,
        Print = 12,
        Help = 13,
        NtfInterrupted = 14,
        Find = 15,
        Count = 16,
    };

    TImageList();

    int count() const { return int(m_icons.size()); }
    QIcon icon(int index) const;
    // A 16 x 16 picture (or the given size) with alpha.
    QPixmap pixmap(int index, int size = 16) const;

private:
    QList<QIcon> m_icons;
};

// The application icon: a calendar page with a clock, listed in the sizes of a window's icon
// (16 to 64 pixels) and drawn at any size asked for.
QIcon ApplicationIcon();
// The tray icon: an envelope with a clock, in several sizes.
QIcon TrayIcon();

} // namespace vistemar
