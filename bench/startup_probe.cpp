// Runs the program's own start-up and reports what a user would notice:
//   startup_probe first-paint   seconds from QUARNEL_PROBE_T0 (ns, CLOCK_REALTIME, taken by the
//                               caller just before exec) to the first paint of the waveform view,
//                               then the resident memory one second later
//   startup_probe stream N      a timed play of N seconds (1..11) to the default sink, with the
//                               CPU time and resident memory of the process while it streams
#include <QCoreApplication>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "FirstPaint.h"
#include "ui/App.h"
#include "ui/WGenForm.h"

namespace {

using quarnel::bench::Now;
using quarnel::bench::StatusKiB;

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// utime + stime of this process from /proc, in seconds (clock-tick resolution).
double ProcCpuSeconds() {
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name, which is in parentheses and may hold blanks.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string mode = argc > 1 ? argv[1] : "first-paint";
    if (mode == "first-paint") {
        quarnel::bench::FirstPaint probe(quarnel::bench::ProbeStart());
        return quarnel::RunApplication(argc, argv, [&probe](quarnel::TDualWaveGen& w) {
            w.findChild<QWidget*>(QStringLiteral("PaintBox1"))->installEventFilter(&probe);
        });
    }
    if (mode == "stream") {
        const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
        double cpu0 = 0, proc0 = 0, wall0 = 0;
        return quarnel::RunApplication(argc, argv, [&](quarnel::TDualWaveGen& w) {
            QTimer::singleShot(500, &w, [&w, seconds, &cpu0, &proc0, &wall0] {
                w.findChild<QSlider*>(QStringLiteral("TrackBar1"))->setValue(seconds);
                cpu0 = CpuSeconds();
                proc0 = ProcCpuSeconds();
                wall0 = Now();
                w.form().Click("Button14");  // the timed play, for the seconds of the track bar
                if (!w.form().State().playing) {
                    std::printf("error no sound device\n");
                    QCoreApplication::exit(1);
                    return;
                }
                auto* poll = new QTimer(&w);
                QObject::connect(poll, &QTimer::timeout, &w, [&w, poll, &cpu0, &proc0, &wall0] {
                    if (w.form().State().playing) return;
                    poll->stop();
                    const double wall = Now() - wall0, cpu = CpuSeconds() - cpu0;
                    const double proc = ProcCpuSeconds() - proc0;
                    std::printf("stream_wall_s %.3f\nstream_cpu_s %.4f\nstream_cpu_percent %.3f\n", wall, cpu,
                                100.0 * cpu / wall);
                    std::printf("stream_cpu_percent_from_proc %.2f\n", 100.0 * proc / wall);
                    std::printf("rss_streaming_kib %ld\nrss_peak_kib %ld\n", StatusKiB("VmRSS:"), StatusKiB("VmHWM:"));
                    QCoreApplication::quit();
                });
                poll->start(50);
            });
        });
    }
    std::fprintf(stderr, "usage: startup_probe first-paint | stream SECONDS\n");
    return 2;
}
