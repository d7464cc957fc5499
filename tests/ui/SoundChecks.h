#pragma once

#include <QPushButton>
#include <QtTest>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/WGenForm.h"

namespace quarnel::testing {

// A stream starting on an idle null sink loses up to ~20 ms of its head to silence in the
// monitor (the sink rewinds over what it had already rendered); 50 ms leaves room.
inline constexpr std::size_t kSilentHead = 2 * 2205;

// Where the recorded sound ends: after it only silence follows.
inline std::size_t EndOfSound(const std::vector<int16_t>& rec) {
    std::size_t end = rec.size();
    while (end > 0 && rec[end - 1] == 0) --end;
    return end;
}

// 1000 Hz by the digit buttons. Its wave repeats only every 4800 frames, so a buffer cannot be
// found at a false place in a recording and no short period hides a slipped sample.
inline void SetThousandHertz(TDualWaveGen& w) {
    QTest::mouseClick(w.Button2, Qt::LeftButton);                              // 1440
    for (int i = 0; i < 4; ++i) QTest::mouseClick(w.Button7, Qt::LeftButton);  // 1040
    for (int i = 0; i < 4; ++i) QTest::mouseClick(w.Button8, Qt::LeftButton);  // 1000
    QCOMPARE(w.State().left.frequency, 1000);
}

}  // namespace quarnel::testing
