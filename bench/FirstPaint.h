#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

// What both start-up probes report, measured the same way.
namespace quarnel::bench {

inline double Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// CPU time of the calling thread: for the UI thread, the part of the start-up that the machine's
// other work cannot stretch (a busy machine makes the wall time wait for a core).
inline double ThreadCpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// QUARNEL_PROBE_T0 (ns, CLOCK_REALTIME) is taken by the caller just before exec.
inline double ProbeStart() {
    const char* t0 = std::getenv("QUARNEL_PROBE_T0");
    return t0 ? std::strtod(t0, nullptr) * 1e-9 : Now();
}

inline long StatusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::strtol(line.c_str() + n + 1, nullptr, 10);
    return -1;
}

// Installed on the widget whose first paint counts: prints the seconds since the probe's
// start once that paint has been handled, and the UI thread's CPU seconds until then, then the
// resident memory a second later, and quits.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(double t0) : t0_(t0) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, [this] {
                const double wall = Now() - t0_;
                std::printf("first_paint_s %.4f\nfirst_paint_ui_cpu_s %.4f\n", wall, ThreadCpu());
            });
            QTimer::singleShot(1000, [] {
                std::printf("rss_after_start_kib %ld\n", StatusKiB("VmRSS:"));
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    double t0_;
    bool seen_ = false;
};

}  // namespace quarnel::bench
