// The floor for the start-up figure: an empty Qt main window of the program's size, nothing
// of the program linked, its first paint reported as startup_probe reports the program's.
#include <QApplication>
#include <QMainWindow>

#include "FirstPaint.h"

int main(int argc, char* argv[]) {
    quarnel::bench::FirstPaint probe(quarnel::bench::ProbeStart());
    QApplication app(argc, argv);
    QMainWindow window;
    auto* client = new QWidget(&window);
    client->setFixedSize(633, 561);
    window.setCentralWidget(client);
    client->installEventFilter(&probe);
    window.show();
    return QApplication::exec();
}
