#pragma once

#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Controls.h"
#include "tests/support/PrivatePulseServer.h"
#include "ui/WGenForm.h"

namespace quarnel::testing {

using support::kSilentHead;

// How long a wait for a state may take before the run counts as hung. It measures nothing: a
// slow machine or an emulator only takes longer to get there.
inline constexpr int kHungMs = 30000;

// Where the recorded sound ends: after it only silence follows.
inline std::size_t EndOfSound(const std::vector<int16_t>& rec) {
    std::size_t end = rec.size();
    while (end > 0 && rec[end - 1] == 0) --end;
    return end;
}

// Waits until the recording holds at least `soundSamples` non-zero samples and, after the last of
// them, `silentSamples` of silence: the end of a play has reached the monitor. Holds the event
// loop running meanwhile.
inline bool WaitForSoundThenSilence(support::PrivatePulseServer& server, std::size_t soundSamples,
                                    std::size_t silentSamples, int timeoutMs = kHungMs) {
    const bool reached = QTest::qWaitFor(
        [&] {
            const std::vector<int16_t> rec = server.Recording();
            const std::size_t end = EndOfSound(rec);
            if (rec.size() < end + silentSamples) return false;
            return static_cast<std::size_t>(std::count_if(rec.begin(),
                                                          rec.begin() + static_cast<std::ptrdiff_t>(end),
                                                          [](int16_t s) { return s != 0; })) >= soundSamples;
        },
        timeoutMs);
    if (!reached) {
        // Whether the recording stalled, the sound went on, or too little of it was heard; a
        // recording stalls when the server has gone, and its log then says why.
        const std::vector<int16_t> rec = server.Recording();
        const std::size_t end = EndOfSound(rec);
        qWarning("recorded %zu samples, sound up to %zu, %zu of them sound", rec.size(), end,
                 static_cast<std::size_t>(
                     std::count_if(rec.begin(), rec.end(), [](int16_t s) { return s != 0; })));
        if (!server.Running()) qWarning("the server has stopped:\n%s", server.Log().c_str());
    }
    return reached;
}

// Waits until the recording holds at least `soundSamples` non-zero samples.
inline bool WaitForSound(support::PrivatePulseServer& server, std::size_t soundSamples,
                         int timeoutMs = kHungMs) {
    return WaitForSoundThenSilence(server, soundSamples, 0, timeoutMs);
}

// 1000 Hz by the digit buttons. Its wave repeats only every 4800 frames, so a buffer cannot be
// found at a false place in a recording and no short period hides a slipped sample.
inline void SetThousandHertz(TDualWaveGen& w) {
    QTest::mouseClick(Button(w, "Button2"), Qt::LeftButton);                              // 1440
    for (int i = 0; i < 4; ++i) QTest::mouseClick(Button(w, "Button7"), Qt::LeftButton);  // 1040
    for (int i = 0; i < 4; ++i) QTest::mouseClick(Button(w, "Button8"), Qt::LeftButton);  // 1000
    QCOMPARE(w.form().State().left.frequency, 1000);
}

}  // namespace quarnel::testing
