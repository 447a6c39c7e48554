#pragma once

#include <QProxyStyle>
#include <thread>

namespace vistemar {

// The program's style: the platform's own, except for the pictures of the tool bars'
// extension buttons and (without an icon theme) of the arrows, which are read by name, each
// size's file when a size first needs it (a bar made is not yet a bar painted). The
// platform's style adds them by file, and Qt then guesses each file's format from its
// contents by loading every image-format plugin (and libjpeg behind one) at the first tool
// bar or arrow.
class TAppStyle : public QProxyStyle
{
public:
    explicit TAppStyle(QStyle* base); // takes ownership of `base`
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                       const QWidget* widget) const override;
};

// Puts a TAppStyle over a new instance of the application's current style. Main thread,
// after the QApplication is made and before its first window.
void InstallAppStyle();

// Gives the application's font the name of the family it is drawn with, when the desktop
// names it by an alias that the font database lists without a file of its own (the generic
// "Sans Serif" of a desktop without a font setting). Qt looks such a name up through the
// list of fallback families (fontconfig's sort of every font installed) again at each new
// face: the splash's bold and italic and the grid's bold each cost as much as the first.
// By its family's name each face is found at once; what is drawn does not change. A font
// named by its family stays as it is and goes on following the desktop. Main thread, after
// the QApplication is made and before its first window.
void InstallAppFont();

// Loads the system's font configuration (fontconfig's settings files and font caches: most of
// the font database's first use, about a third of a start's work) on a thread of its own and
// leaves it in place, where Qt's font database finds it. Needs no application object: the
// program starts it first thing and waits for it with Wait() before the first font is
// looked up (InstallAppFont), which would otherwise build the same configuration a second
// time. The destructor waits for the thread.
class TFontConfigLoad
{
public:
    TFontConfigLoad();
    ~TFontConfigLoad();
    TFontConfigLoad(const TFontConfigLoad&) = delete;
    TFontConfigLoad& operator=(const TFontConfigLoad&) = delete;

    void Wait();

private:
    std::thread m_thread;
};

} // namespace vistemar
