#pragma once

#include <QString>
#include <QStringList>

namespace quarnel {

// What the command line asks for, decided before any window system is needed.
struct CommandLineOutcome {
    bool run = true;  // open the window; otherwise print and exit with exitCode
    int exitCode = 0;
    QString out;      // for stdout
    QString err;      // for stderr
};

// Reads the arguments (argv[0] first). Qt's own options (-platform, -style ...) pass through
// to the application, which takes them out of argv itself.
CommandLineOutcome ReadCommandLine(const QStringList& arguments, const QString& version);

}  // namespace quarnel
