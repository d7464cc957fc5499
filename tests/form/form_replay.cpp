// Replays a script of clicks and slider moves through the real form, as the browser tests apply
// it to the page, and prints what the page must then show, play and save.
//
//   form_replay [--out DIR] STEP...
//   form_replay --layout   prints the digits' labels and buttons as the layout table has them,
//                          ten-thousands first: {"labels":[…],"up":[…],"down":[…]}
//     Name     a click on the control or menu item of that designer name
//     Name=N   the slider moved to N
//   PlayBtn is the whole two-second play: buffers A and B queued, A returned and refilled once,
//   then the timer ends it. PlayBtn:2 is the same play whose timer came only after B, too, had
//   come back and been refilled, as a late timer on a busy machine has it. WaveS1 saves under
//   the proposed name; WaveS1! does so even while the item is greyed, as a command sent straight
//   to a window (the Windows probe's) does. PlayBtn+Name (or PlayBtn:2+Name, +Name+Name …) is a
//   play during which those controls are clicked before buffer A has come back, as a click a
//   few tenths of a second into it is.
//
// Prints the form's state as one JSON object. With --out, DIR gets view.rgba (the view's image
// after the script), play.s16 (buffers A, B and the refilled A of the last play, interleaved
// little-endian) and wave.wav (the last save's bytes, dated today in local time).
#include <array>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "FakeFace.h"
#include "export/posix/ReplaceFile.h"
#include "tests/support/DigitControls.h"

using namespace quarnel;
using namespace quarnel::testing;

namespace {

struct Replay {
    FormFixture f;
    std::vector<int16_t> played;
    std::string savedName;
    std::vector<uint8_t> saved;

    Replay() { f.today = LocalToday(); }

    static void Append(std::vector<int16_t>& out, const BufferHeader* h) {
        out.insert(out.end(), h->data, h->data + h->bufferLength / sizeof(int16_t));
    }

    // `returned`: the buffers that come back, and are refilled, before the timer ends the play;
    // `during`: the clicks before the first of them.
    void Play(int returned, const std::vector<std::string>& during) {
        played.clear();
        f.Play();
        auto queue = f.fake->Queue();
        if (queue.size() != 2)
            throw std::runtime_error("the play queued " + std::to_string(queue.size()) +
                                     " buffers, not A and B");
        Append(played, queue[0]);
        Append(played, queue[1]);
        for (const std::string& name : during) Step(name);
        if (!f.fake->ReturnNext()) throw std::runtime_error("nothing to return");
        f.Pump();
        queue = f.fake->Queue();
        if (queue.size() != 2) throw std::runtime_error("buffer A was not queued again");
        Append(played, queue[1]);
        for (int i = 1; i < returned; ++i) {
            if (!f.fake->ReturnNext()) throw std::runtime_error("nothing to return");
            f.Pump();
        }
        f.EndPlay();
        if (f.State().playing) throw std::runtime_error("the timer did not end the play");
    }

    void Step(std::string step) {
        const bool forced = step == "WaveS1!";
        if (forced) step.pop_back();
        if (const auto eq = step.find('='); eq != std::string::npos) {
            f.form->SliderMoved(step.substr(0, eq), std::stoi(step.substr(eq + 1)));
            return;
        }
        if (step.starts_with("PlayBtn+") || step.starts_with("PlayBtn:2+") || step == "PlayBtn" ||
            step == "PlayBtn:2") {
            std::vector<std::string> during;
            for (auto plus = step.rfind('+'); plus != std::string::npos; plus = step.rfind('+')) {
                during.insert(during.begin(), step.substr(plus + 1));
                step.resize(plus);
            }
            if (!f.form->Enabled("PlayBtn")) throw std::runtime_error("PlayBtn is greyed");
            return Play(step == "PlayBtn" ? 1 : 2, during);
        }
        if (!FindControl(step) && step != "WaveS1" && step != "Exit1")
            throw std::runtime_error("no control " + step);
        if (!forced && !f.form->Enabled(step))
            throw std::runtime_error(step + " is greyed: the page delivers no click from it");
        if (step != "WaveS1") {
            f.form->Click(step);
            f.Pump();
            return;
        }
        f.form->Click(step);
        FakeFace::Dialog ask = f.face.Take("save");
        ask.answerName(ask.request.proposed);
        FakeFace::Dialog store = f.face.Take("store");
        savedName = store.text;
        saved = store.bytes;
        store.stored({});
        if (!f.face.pending.empty())
            throw std::runtime_error("the save left a " + f.face.pending.front().kind + " dialog");
    }
};

std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string Names(const std::array<const char*, 5>& names) {
    std::string out = "[";
    for (const char* n : names) {
        if (out.size() > 1) out += ',';
        out += Quoted(n);
    }
    return out + "]";
}

template <typename T>
void Write(const std::string& path, const std::vector<T>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size() * sizeof(T)));
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::string out;
        std::vector<std::string> steps;
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            if (a == "--layout") {
                std::cout << "{\"labels\":" << Names(support::DigitLabels()) << ",\"up\":"
                          << Names(support::DigitButtons(+1)) << ",\"down\":" << Names(support::DigitButtons(-1))
                          << "}\n";
                return 0;
            }
            if (a == "--out" && i + 1 < argc)
                out = argv[++i];
            else
                steps.push_back(a);
        }
        Replay r;
        for (const std::string& s : steps) r.Step(s);

        const GeneratorState& s = r.f.State();
        std::string digits;
        for (int32_t d : s.digitValues) digits += std::to_string(d);
        std::string json = "{\"frequency\":" + std::to_string(s.left.frequency) +
                           ",\"amplitude\":" + std::to_string(s.left.amplitude) +
                           ",\"zoom\":" + std::to_string(static_cast<int>(s.zoomMode)) + ",\"phase\":[" +
                           std::to_string(s.left.phase) + "," + std::to_string(s.right.phase) + "]" +
                           ",\"digits\":" + Quoted(digits);
        // What each display shows, as a screen reader reads it.
        json += ",\"shown\":{";
        bool first = true;
        for (const ControlSpec& c : WindowLayout()) {
            if (!c.readsValue) continue;
            const auto v = r.f.face.values.find(c.name);
            json += std::string(first ? "" : ",") + Quoted(c.name) + ":" +
                    Quoted(v != r.f.face.values.end() ? v->second : c.caption);
            first = false;
        }
        json += "},\"sliders\":{";
        first = true;
        for (const char* name : {"LeftVolBar", "TrackBar1"}) {
            json +=
                std::string(first ? "" : ",") + Quoted(name) + ":" + std::to_string(r.f.form->Value(name));
            first = false;
        }
        json += "},\"saved\":" + Quoted(r.savedName) +
                ",\"playedSamples\":" + std::to_string(r.played.size()) + "}";
        std::cout << json << "\n";

        if (!out.empty()) {
            Write(out + "/view.rgba", r.f.form->View().rgba);
            Write(out + "/play.s16", r.played);
            Write(out + "/wave.wav", r.saved);
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "form_replay: " << e.what() << "\n";
        return 2;
    }
}
