#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "FakeFace.h"
#include "form/Keys.h"
#include "form/Layout.h"
#include "tests/support/DigitControls.h"

namespace quarnel::testing {
namespace {

const std::array<const char*, 5> kDigitLabels = support::DigitLabels();
const std::array<const char*, 5> kPlus = support::DigitButtons(+1);
const std::array<const char*, 5> kMinus = support::DigitButtons(-1);

std::array<int32_t, 5> ShownDigits(FakeFace& face) {
    std::array<int32_t, 5> d{};
    for (std::size_t i = 0; i < 5; ++i) d[i] = std::stoi(face.captions[kDigitLabels[i]]);
    return d;
}

// Reaches a digit pattern with the buttons, from the start value.
void Reach(FormFixture& f, const std::array<int32_t, 5>& target) {
    for (std::size_t i = 0; i < 5; ++i) {
        while (f.State().digitValues[i] < target[i]) f.form->Click(kPlus[i]);
        while (f.State().digitValues[i] > target[i]) f.form->Click(kMinus[i]);
    }
    ASSERT_EQ(f.State().digitValues, target);
}

TEST(FormStart, ShowsTheStartValuesAndTheFirstTrace) {
    FormFixture f;
    EXPECT_EQ(ShownDigits(f.face), (std::array<int32_t, 5>{0, 0, 4, 4, 0}));
    EXPECT_EQ(f.face.values["GroupBox1"], "440 Hz");
    EXPECT_EQ(f.State().zoomMode, ZoomMode::Normal);
    EXPECT_EQ(f.form->Value("LeftVolBar"), 2);
    EXPECT_EQ(f.form->Value("TrackBar1"), 2);
    EXPECT_EQ(f.form->Maximum("ProgressBar1"), 30);
    EXPECT_TRUE(f.form->Enabled("PlayBtn"));
    EXPECT_FALSE(f.form->Enabled("WaveS1"));
    EXPECT_EQ(f.face.timers["Timer1"].interval, 3000);
    EXPECT_EQ(f.face.timers["Timer2"].interval, 100);
    EXPECT_FALSE(f.face.timers["Timer1"].armed || f.face.timers["Timer2"].armed);
    EXPECT_GE(f.face.repaints, 1);
    EXPECT_EQ(f.State().mainTrace[1], (TracePoint{1, 164}));
    // The image shows the trace: yellow at its points.
    const ViewImage& v = f.form->View();
    ASSERT_EQ(v.rgba.size(), std::size_t{616 * 337 * 4});
    const TracePoint p = f.State().mainTrace[100];
    const uint8_t* px = &v.rgba[(static_cast<std::size_t>(p.y) * 616 + p.x) * 4];
    EXPECT_EQ((std::array<uint8_t, 3>{px[0], px[1], px[2]}), (std::array<uint8_t, 3>{255, 255, 0}));
}

// The start state a front end may make ahead (MakeFormStart) is what the form's own refresh draws
// at the start settings: the same zoom chosen again refills buffer A (at 440 Hz the phase is
// back at zero after a buffer) and redraws the trace and the image.
TEST(FormStart, TheStartStateIsWhatTheFormsOwnRefreshGives) {
    FormFixture f;
    const GeneratorState start = f.State();
    const ViewImage startView = f.form->View();
    f.form->Click("Button12");
    ASSERT_EQ(f.State().zoomMode, start.zoomMode);
    EXPECT_EQ(f.State().bufferA, start.bufferA);
    EXPECT_EQ(f.State().mainTrace, start.mainTrace);
    EXPECT_EQ(f.State().shadowTrace, start.shadowTrace);
    EXPECT_EQ(f.form->View().rgba, startView.rgba);
}

// The first play sounds as the volume slider stands at the start, as after moving it there.
TEST(FormStart, TheFirstPlayFollowsTheVolumeSlidersStartPosition) {
    const int start = FindControl("LeftVolBar")->value;
    FormFixture moved;
    moved.form->SliderMoved("LeftVolBar", start == 0 ? 1 : 0);
    moved.form->SliderMoved("LeftVolBar", start);
    FormFixture fresh;
    EXPECT_EQ(fresh.form->Value("LeftVolBar"), start);
    fresh.Play();
    ASSERT_TRUE(fresh.State().playing);
    EXPECT_EQ(fresh.State().left.amplitude, moved.State().left.amplitude);
    EXPECT_EQ(fresh.State().right.amplitude, moved.State().right.amplitude);
    EXPECT_GT(*std::max_element(fresh.State().bufferA.begin(), fresh.State().bufferA.end()), 0);
}

struct DigitCase {
    const char* name;
    std::array<int32_t, 5> start;
    const char* button;
    std::array<int32_t, 5> digits;
    int32_t frequency;
    bool refreshed;
};

// A failing case prints its name, not its bytes.
void PrintTo(const DigitCase& c, std::ostream* os) {
    *os << c.name;
}

class FormDigits : public ::testing::TestWithParam<DigitCase> {};

TEST_P(FormDigits, StopAtTheEndsAndClampTheFrequency) {
    const DigitCase& c = GetParam();
    FormFixture f;
    Reach(f, c.start);
    const int repaints = f.face.repaints;
    f.form->Click(c.button);
    EXPECT_EQ(f.State().digitValues, c.digits);
    EXPECT_EQ(ShownDigits(f.face), c.digits);
    EXPECT_EQ(f.State().left.frequency, c.frequency);
    EXPECT_EQ(f.State().right.frequency, c.frequency);
    EXPECT_EQ(f.face.values["GroupBox1"], std::to_string(c.frequency) + " Hz");
    EXPECT_EQ(f.face.repaints > repaints, c.refreshed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormDigits,
    ::testing::Values(DigitCase{"PlusUnderANine", {0, 1, 9, 0, 0}, "Button3", {0, 1, 9, 0, 0}, 1900, false},
                      DigitCase{"MinusUnderAZero", {0, 1, 9, 0, 0}, "Button10", {0, 1, 9, 0, 0}, 1900, false},
                      DigitCase{"TopPlusThousands", {2, 0, 0, 0, 0}, "Button2", {2, 0, 0, 0, 0}, 20000, true},
                      DigitCase{"TopPlusUnits", {2, 0, 0, 0, 0}, "Button9", {2, 0, 0, 0, 0}, 20000, true},
                      DigitCase{"From19999PlusFirst", {1, 9, 9, 9, 9}, "Button1", {2, 0, 0, 0, 0}, 20000, true},
                      DigitCase{"BottomMinusUnits", {0, 0, 0, 3, 5}, "Button10", {0, 0, 0, 3, 5}, 35, true},
                      DigitCase{"BottomMinusTens", {0, 0, 0, 3, 5}, "Button8", {0, 0, 0, 3, 5}, 35, true},
                      DigitCase{"StartPlusFirst", {0, 0, 4, 4, 0}, "Button1", {1, 0, 4, 4, 0}, 10440, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A frequency given whole, as a link gives it, lands on the digits as clicks would leave them.
TEST(FormDigits, SetFrequencyClampsAsTheDigitsDo) {
    struct Case {
        int hz;
        std::array<int32_t, 5> digits;
        int32_t frequency;
    };
    for (const Case& c : {Case{1000, {0, 1, 0, 0, 0}, 1000}, Case{35, {0, 0, 0, 3, 5}, 35},
                          Case{20000, {2, 0, 0, 0, 0}, 20000}, Case{34, {0, 0, 0, 3, 5}, 35},
                          Case{0, {0, 0, 0, 3, 5}, 35}, Case{-7, {0, 0, 0, 3, 5}, 35},
                          Case{20001, {2, 0, 0, 0, 0}, 20000}, Case{123456, {2, 0, 0, 0, 0}, 20000}}) {
        FormFixture f;
        f.form->SetFrequency(c.hz);
        EXPECT_EQ(f.State().digitValues, c.digits) << c.hz;
        EXPECT_EQ(ShownDigits(f.face), c.digits) << c.hz;
        EXPECT_EQ(f.State().left.frequency, c.frequency) << c.hz;
        EXPECT_EQ(f.State().right.frequency, c.frequency) << c.hz;
        EXPECT_EQ(f.face.values["GroupBox1"], std::to_string(c.frequency) + " Hz") << c.hz;
    }
}

TEST(FormDigits, AnnounceOnlyWhatChanged) {
    FormFixture f;
    Reach(f, {1, 9, 9, 9, 9});
    f.face.announced.clear();
    f.form->Click("Button1");  // 29999 becomes 20000
    EXPECT_EQ(f.face.announced, (std::vector<std::string>{"Label1=2", "Label2=0", "Label3=0", "Label4=0",
                                                          "Label6=0", "GroupBox1=20000 Hz"}));
}

TEST(FormVolume, EveryPositionGivesItsAmplitudeToBothChannels) {
    FormFixture f;
    const double table[] = {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0};
    for (int pos : {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
        f.form->SliderMoved("LeftVolBar", pos);
        EXPECT_EQ(f.State().left.amplitude, table[pos]) << pos;
        EXPECT_EQ(f.State().right.amplitude, table[pos]) << pos;
    }
    f.form->SliderMoved("LeftVolBar", 11);  // outside the table: kept
    EXPECT_EQ(f.State().left.amplitude, 1.0);
}

TEST(FormZoom, ButtonsSetTheModeTheCaptionAndRefresh) {
    FormFixture f;
    const struct {
        const char* button;
        ZoomMode mode;
        const char* caption;
    } cases[] = {{"Button11", ZoomMode::Quarter, "1/4 x"},
                 {"Button11", ZoomMode::Quarter, "1/4 x"},
                 {"Button13", ZoomMode::Fourfold, "4 x"},
                 {"Button12", ZoomMode::Normal, "1 x"}};
    for (const auto& c : cases) {
        const int repaints = f.face.repaints;
        const int32_t phase = f.State().left.phase;
        f.form->Click(c.button);
        EXPECT_EQ(f.State().zoomMode, c.mode);
        EXPECT_EQ(f.face.values["Label10"], c.caption);
        EXPECT_GT(f.face.repaints, repaints);
        EXPECT_EQ(f.State().left.phase, phase);  // 440 Hz: a refill ends where it began
    }
}

// Each key of the table acts as one click on its control, here and nowhere else.
struct KeyCase {
    const char* key;
    KeyPlace place;
    std::function<bool(const FormFixture&)> acted;
    const char* before = nullptr;  // a click first
};

TEST(FormKeys, EachKeyActsAsItsControl) {
    const std::vector<KeyCase> cases = {
        {"Q", kDesktopKey, [](const FormFixture& f) { return f.State().digitValues[0] == 1; }},
        {"W", kWebKey, [](const FormFixture& f) { return f.State().digitValues[1] == 1; }},
        {"E", kDesktopKey, [](const FormFixture& f) { return f.State().digitValues[2] == 5; }},
        {"R", kDesktopKey, [](const FormFixture& f) { return f.State().digitValues[3] == 5; }},
        {"T", kDesktopKey, [](const FormFixture& f) { return f.State().digitValues[4] == 1; }},
        {"D", kDesktopKey, [](const FormFixture& f) { return f.State().digitValues[2] == 3; }},
        {"F", kWebKey, [](const FormFixture& f) { return f.State().digitValues[3] == 3; }},
        {"Space", kDesktopKey, [](const FormFixture& f) { return f.State().playing; }},
        {"P", kDesktopKey, [](const FormFixture& f) { return f.State().playing; }},
        {"P", kWebKey, [](const FormFixture& f) { return f.State().playing; }},
        {"Up", kDesktopKey, [](const FormFixture& f) { return f.State().left.amplitude == 0.3; }},
        {"Down", kWebKey, [](const FormFixture& f) { return f.State().left.amplitude == 0.1; }},
        {"Right", kDesktopKey, [](const FormFixture& f) { return f.form->TimerInterval("Timer1") == 3000; }},
        {"Left", kDesktopKey, [](const FormFixture& f) { return f.form->TimerInterval("Timer1") == 1000; }},
        {"Ctrl++", kDesktopKey, [](const FormFixture& f) { return f.State().zoomMode == ZoomMode::Fourfold; }},
        {"Ctrl+=", kDesktopKey, [](const FormFixture& f) { return f.State().zoomMode == ZoomMode::Fourfold; }},
        {"Ctrl+-", kDesktopKey, [](const FormFixture& f) { return f.State().zoomMode == ZoomMode::Quarter; }},
        {"+", kWebKey, [](const FormFixture& f) { return f.State().zoomMode == ZoomMode::Fourfold; }},
        {"-", kWebKey, [](const FormFixture& f) { return f.State().zoomMode == ZoomMode::Quarter; }},
        // From 1/4 x, so that the key that gives 1 x shows it.
        {"Ctrl+0", kDesktopKey, [](const FormFixture& f) { return f.State().zoomMode == ZoomMode::Normal; }, "Button11"},
        {"0", kWebKey, [](const FormFixture& f) { return f.State().zoomMode == ZoomMode::Normal; }, "Button11"},
    };
    for (const KeyCase& c : cases) {
        FormFixture f;
        if (c.before) f.form->Click(c.before);
        EXPECT_TRUE(f.form->KeyPress(c.key, c.place)) << c.key;
        f.Pump();
        EXPECT_TRUE(c.acted(f)) << c.key;
        if (std::string_view(c.key) == "Up" || std::string_view(c.key) == "Down") {
            EXPECT_EQ(f.face.positions["LeftVolBar"], f.form->Value("LeftVolBar")) << c.key;
        }
    }
    // The browser keeps Ctrl with +, - and 0 for its own zoom; the desktop has no plain ones.
    FormFixture f;
    for (const char* key : {"Ctrl++", "Ctrl+-", "Ctrl+0"}) EXPECT_FALSE(f.form->KeyPress(key, kWebKey)) << key;
    for (const char* key : {"+", "-", "0"}) EXPECT_FALSE(f.form->KeyPress(key, kDesktopKey)) << key;
    EXPECT_FALSE(f.form->KeyPress("X", kDesktopKey));
    EXPECT_EQ(f.State().zoomMode, ZoomMode::Normal);
}

// A focused button keeps Space and a focused slider the arrows: the form leaves them to the
// control and does nothing itself. Every other key acts as the table says, whatever has the focus.
TEST(FormKeys, TheFocusedControlKeepsItsOwnKeys) {
    const struct {
        const char* key;
        const char* focused;
        bool taken;
        const char* changed;  // what the key changed, as Changes() names it; "" for nothing
    } cases[] = {
        {"Space", "", true, "play"},
        {"Space", "Button3", false, ""},
        {"Space", "PlayBtn", false, ""},
        {"Space", "Button12", false, ""},
        {"Space", "LeftVolBar", true, "play"},
        {"Space", "TrackBar1", true, "play"},
        {"P", "Button3", true, "play"},
        {"P", "PlayBtn", true, "play"},
        {"Up", "TrackBar1", false, ""},
        {"Down", "LeftVolBar", false, ""},
        {"Left", "TrackBar1", false, ""},
        {"Right", "LeftVolBar", false, ""},
        {"Up", "Button3", true, "volume"},
        {"Right", "PlayBtn", true, "timer"},
        {"Q", "TrackBar1", true, "digit"},
        {"Ctrl++", "Button1", true, "zoom"},
        {"Ctrl+0", "LeftVolBar", true, ""},  // "1 x" is the zoom in use already
        {"Space", "no such control", true, "play"},
    };
    for (const auto& c : cases) {
        for (const KeyPlace place : {kDesktopKey, kWebKey}) {
            if (!FindKey(c.key, place)) continue;
            SCOPED_TRACE(std::string(c.key) + " with the focus on " + c.focused);
            FormFixture f;
            EXPECT_EQ(f.form->KeyPress(c.key, place, c.focused), c.taken);
            f.Pump();
            std::string changed;
            if (f.State().playing) changed = "play";
            if (f.form->Value("LeftVolBar") != 2) changed = "volume";
            if (f.form->Value("TrackBar1") != 2) changed = "timer";
            if (f.State().digitValues[0] != 0) changed = "digit";
            if (f.State().zoomMode != ZoomMode::Normal) changed = "zoom";
            EXPECT_EQ(changed, c.changed);
        }
    }
}

TEST(FormKeys, ZoomKeysStepThroughTheButtonsAndStopAtTheEnds) {
    FormFixture f;
    f.form->KeyPress("Ctrl++", kDesktopKey);
    f.form->KeyPress("Ctrl++", kDesktopKey);
    EXPECT_EQ(f.face.values["Label10"], "4 x");
    f.form->KeyPress("Ctrl+0", kDesktopKey);
    EXPECT_EQ(f.face.values["Label10"], "1 x");
    for (int i = 0; i < 3; ++i) f.form->KeyPress("-", kWebKey);
    EXPECT_EQ(f.face.values["Label10"], "1/4 x");
}

TEST(FormKeys, SlidersStopAtTheirEndsWithoutRunningTheirHandler) {
    FormFixture f;
    f.form->SliderMoved("LeftVolBar", 10);
    const int repaints = f.face.repaints;
    f.form->KeyPress("Up", kDesktopKey);
    EXPECT_EQ(f.form->Value("LeftVolBar"), 10);
    EXPECT_EQ(f.face.repaints, repaints);
    for (int i = 0; i < 12; ++i) f.form->KeyPress("Left", kDesktopKey);
    EXPECT_EQ(f.form->Value("TrackBar1"), 1);
    EXPECT_EQ(f.face.positions["TrackBar1"], 1);
}

TEST(FormKeys, AGreyedButtonAndAnOpenDialogIgnoreKeys) {
    FormFixture f;
    f.Play();
    const int opens = f.fake->OpenCalls();
    EXPECT_TRUE(f.form->KeyPress("Space", kDesktopKey));  // PlayBtn is greyed while playing
    EXPECT_EQ(f.fake->OpenCalls(), opens);
    f.EndPlay();

    f.form->Click("WaveS1");  // the save dialog stays open until answered
    ASSERT_TRUE(f.form->DialogOpen());
    for (const char* key : {"Q", "Space", "Up", "Ctrl++"}) EXPECT_TRUE(f.form->KeyPress(key, kDesktopKey));
    EXPECT_EQ(f.State().digitValues[0], 0);
    EXPECT_FALSE(f.State().playing);
    EXPECT_EQ(f.form->Value("LeftVolBar"), 2);
    EXPECT_EQ(f.State().zoomMode, ZoomMode::Normal);
    f.face.AnswerSave(std::nullopt);
    EXPECT_FALSE(f.form->DialogOpen());
    f.form->KeyPress("Q", kDesktopKey);
    EXPECT_EQ(f.State().digitValues[0], 1);
}

TEST(FormLayout, EveryKeyedControlAndEveryKeyTargetIsInTheTable) {
    for (const KeyBinding& k : KeyTable()) {
        if (*k.control) {
            EXPECT_NE(FindControl(k.control), nullptr) << k.key;
        }
    }
    for (const ControlSpec& c : WindowLayout()) {
        if (!*c.key) continue;
        EXPECT_NE(ControlToolTip(c).find(c.key), std::string::npos) << c.name;
        EXPECT_NE(ControlDescription(c).find(c.key), std::string::npos) << c.name;
    }
    EXPECT_EQ(FindControl("PaintBox1")->geometry.width, 616);
    EXPECT_EQ(FindControl("nothing"), nullptr);
    // A digit button without a direction would turn its digit down.
    for (const ControlSpec& c : WindowLayout()) {
        if (c.tag != 0) {
            EXPECT_TRUE(c.step == 1 || c.step == -1) << c.name;
        }
    }
}

// A control's place in the client area adds up its parents' offsets, both ways: a slider drawn
// over its group box, a control two levels down, and one straight in the window.
TEST(FormLayout, ClientRectAddsTheParentsOffsets) {
    const struct {
        const char* name;
        int left, top, width, height;
    } cases[] = {
        {"Button1", 32, 40, 25, 25},      // in GroupBox1 (8, 8)
        {"TrackBar1", 248, 116, 185, 33}, // in GroupBox3 (232, 96)
        {"PaintBox1", 9, 192, 616, 337},  // in Panel2 (8, 184)
        {"PlayBtn", 464, 16, 97, 65},
    };
    for (const auto& c : cases) {
        const Rect r = ClientRect(*FindControl(c.name));
        EXPECT_EQ((std::array{r.left, r.top, r.width, r.height}), (std::array{c.left, c.top, c.width, c.height}))
            << c.name;
    }
}

// Every name the form sends is checked against the table, so a name the window lacks fails the
// tests above instead of going nowhere.
TEST(FormLayout, TheFakeFaceRefusesANameTheWindowLacks) {
    FakeFace face;
    EXPECT_THROW(face.SetEnabled("Button99", true), std::runtime_error);
    EXPECT_THROW(face.ShowValue("Label99", "0"), std::runtime_error);
    EXPECT_THROW(face.SetTimer("Timer3", 100, true), std::runtime_error);
    EXPECT_NO_THROW(face.SetEnabled("WaveS1", true));
}

// The front ends hand the form only the menu items that act: each of them must do something,
// and the others nothing.
TEST(FormLayout, TheMenuItemsThatActAreTheOnesTheFormHandles) {
    for (const MenuSpec& m : WindowMenu()) {
        if (!*m.parent || std::string_view(m.caption) == "-") continue;
        SCOPED_TRACE(m.name);
        FormFixture f;
        const int repaints = f.face.repaints;
        f.form->Click(m.name);
        const bool acted = f.face.closeRequested || !f.face.pending.empty() || f.face.repaints != repaints;
        EXPECT_EQ(acted, m.acts);
    }
}

// The layout names keys as a tooltip shows them; the key table acts on them. Each key of the
// table is named on its own control, and a control names no key the table does not give it.
TEST(FormLayout, TheNamedKeysAreTheTablesKeys) {
    const std::map<std::string, std::string> shown = {
        {"Space", "スペース"}, {"Up", "↑"}, {"Down", "↓"}, {"Right", "→"}, {"Left", "←"},
        {"Ctrl++", "Ctrl + +"}, {"Ctrl+-", "Ctrl + -"}, {"Ctrl+0", "Ctrl + 0"},
    };
    std::map<std::string, std::vector<std::string>> named;  // control: the keys its tooltip must name
    for (const KeyBinding& k : KeyTable()) {
        if ((k.places & kDesktopKey) == 0 || std::string_view(k.key) == "Ctrl+=") continue;  // "=" is "+" unshifted
        std::string control = k.control;
        if (k.action == KeyAction::ZoomLarger) control = "Button13";  // towards the largest zoom
        if (k.action == KeyAction::ZoomSmaller) control = "Button11";
        named[control].push_back(shown.count(k.key) ? shown.at(k.key) : k.key);
    }
    for (const ControlSpec& c : WindowLayout()) {
        SCOPED_TRACE(c.name);
        const auto it = named.find(c.name);
        if (it == named.end()) {
            EXPECT_EQ(std::string(c.key), "");
            continue;
        }
        std::string expected;
        for (const std::string& key : it->second) expected += (expected.empty() ? "" : " / ") + key;
        EXPECT_EQ(std::string(c.key).substr(0, expected.size()), expected);
        EXPECT_NE(ControlToolTip(c).find("（キー: " + expected), std::string::npos);
        EXPECT_NE(ControlDescription(c).find("（キー: " + expected), std::string::npos);
    }
}

TEST(FormExit, AsksTheFrontEndToClose) {
    FormFixture f;
    f.form->Click("Exit1");
    EXPECT_TRUE(f.face.closeRequested);
}

}  // namespace
}  // namespace quarnel::testing
