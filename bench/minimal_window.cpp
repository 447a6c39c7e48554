// The floor for the start-up benchmark: a Qt program that shows one empty window and
// reports, as the program does, once the window is shown and the event loop runs.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1175, 452);
    window.setWindowTitle(QStringLiteral("minimal"));
    window.show();
    QTimer::singleShot(0, [] {
        std::fprintf(stderr, "main window shown\n");
        std::fflush(stderr);
    });
    return app.exec();
}
