#include <QString>
#include <QStringList>
#include <cstdio>

#include "app/CommandLine.h"
#include "ui/App.h"

int main(int argc, char* argv[]) {
    // Help, version and mistakes are answered before Qt looks for a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const quarnel::CommandLineOutcome outcome = quarnel::ReadCommandLine(arguments, QStringLiteral(QUARNEL_VERSION));
    if (!outcome.run) {
        std::fputs(outcome.out.toLocal8Bit().constData(), stdout);
        std::fputs(outcome.err.toLocal8Bit().constData(), stderr);
        return outcome.exitCode;
    }
    return quarnel::RunApplication(argc, argv);
}
