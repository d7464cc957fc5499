// The behaviour suite (tests/behaviour/scenarios.json) on the Linux desktop: every scenario runs
// against the real window with its real dialogs and its PulseAudio output, on a private Xvfb
// display, with a private server whose null sink is recorded. The mouse and the keys go through
// XTEST and the X server, so grabs, modality, the focus and shortcuts all act as for a user.
// What is seen, heard and saved is compared with form_replay's output for the scenario's model.
//
// A scenario at another display scale runs in a child of this program with QT_SCALE_FACTOR set,
// on the same display.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <csignal>
#include <map>

#include "Controls.h"
#include "XInput.h"
#include "form/Layout.h"
#include "tests/support/DigitControls.h"
#include "tests/support/PrivatePulseServer.h"
#include "ui/Fonts.h"
#include "ui/Translations.h"
#include "ui/WGenForm.h"

using namespace quarnel;
using namespace quarnel::testing;
using quarnel::support::ChildProcess;
using quarnel::support::kSilentHead;
using quarnel::support::PrivatePulseServer;

namespace {

constexpr const char* kFrontEnd = "qt";
constexpr int kRate = 44100;
// Silence this long ends one play's sound; a tone has no such gap of its own.
constexpr std::size_t kGapFrames = kRate / 20;

double Scale() {
    return qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                                                        : 1.0;
}

QString Json(const QJsonValue& v) {
    if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

QJsonObject Table() {
    QFile f(QStringLiteral(QUARNEL_SCENARIOS));
    if (!f.open(QIODevice::ReadOnly)) qFatal("cannot read %s", QUARNEL_SCENARIOS);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    if (doc.isNull()) qFatal("%s: %s", QUARNEL_SCENARIOS, qPrintable(error.errorString()));
    return doc.object();
}

// What the model's script gives: form_replay's view, play and save.
struct Model {
    QByteArray view, play, wave;
    QString error;
};

Model RunModel(const QStringList& script) {
    QTemporaryDir out;
    QProcess replay;
    replay.setProcessChannelMode(QProcess::MergedChannels);
    replay.start(QStringLiteral(QUARNEL_FORM_REPLAY),
                 QStringList{QStringLiteral("--out"), out.path()} + script);
    Model m;
    if (!replay.waitForFinished(30000) || replay.exitCode() != 0) {
        m.error =
            QStringLiteral("form_replay %1: %2").arg(script.join(u' '), QString::fromUtf8(replay.readAll()));
        return m;
    }
    const auto read = [&](const char* name) {
        QFile f(out.filePath(QLatin1String(name)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    m.view = read("view.rgba");
    m.play = read("play.s16");
    m.wave = read("wave.wav");
    return m;
}

// The model, and its variants where a play's timer came late (PlayBtn:2): a late timer on a busy
// machine lets one more buffer come back before the play ends, which moves the phase after it.
std::vector<Model> Models(const QStringList& script) {
    static std::map<QString, std::vector<Model>> cache;
    const QString key = script.join(u'\n');
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::vector<int> plays;
    for (int i = 0; i < script.size(); ++i)
        if (script[i] == QLatin1String("PlayBtn") || script[i].startsWith(QLatin1String("PlayBtn+")))
            plays.push_back(i);
    std::vector<Model> models;
    for (int mask = 0; mask < (1 << std::min<int>(plays.size(), 3)); ++mask) {
        QStringList s = script;
        for (std::size_t b = 0; b < plays.size() && b < 3; ++b)
            if (mask & (1 << b)) s[plays[b]].replace(0, 7, QStringLiteral("PlayBtn:2"));
        models.push_back(RunModel(s));
    }
    return cache[key] = models;
}

// One play's sound in a recording: samples [start, end), from the first sound to the last.
struct Sound {
    std::size_t start = 0, end = 0;
};

// The sounds, split where the silence lasts kGapFrames; `ended`: silence that long follows the last.
std::vector<Sound> Sounds(const std::vector<int16_t>& rec, bool* ended) {
    std::vector<Sound> sounds;
    std::size_t silent = kGapFrames;
    for (std::size_t i = 0; i + 1 < rec.size(); i += 2) {
        if (rec[i] == 0 && rec[i + 1] == 0) {
            ++silent;
            continue;
        }
        if (silent >= kGapFrames) sounds.push_back({i, i + 2});
        sounds.back().end = i + 2;
        silent = 0;
    }
    *ended = silent >= kGapFrames;
    return sounds;
}

// Where the model's stream begins before `sound.start`, when what was heard is that stream
// exactly: its head may have reached the monitor as silence. Else the longest agreement found.
std::optional<std::size_t> MatchPlay(const std::vector<int16_t>& rec, const Sound& sound,
                                     const QByteArray& model, QString* why) {
    const auto* m = reinterpret_cast<const int16_t*>(model.constData());
    const std::size_t mSize = static_cast<std::size_t>(model.size()) / 2;
    const std::size_t heard = sound.end - sound.start;
    std::size_t best = 0, bestHead = 0;
    // The head stands in the silence before the sound, which lasts kGapFrames or more.
    for (std::size_t head = 0; head <= kSilentHead && head < mSize && head <= sound.start; head += 2) {
        std::size_t same = 0;
        while (same < heard && head + same < mSize && rec[sound.start + same] == m[head + same]) ++same;
        if (same == heard) return head;
        if (same > best) best = same, bestHead = head;
    }
    if (heard > mSize) {
        *why = QStringLiteral("the sound lasts longer than the model's three buffers");
    } else {
        const std::size_t at = sound.start + best;
        *why = QStringLiteral("the sound differs from the model's %1 s into it (recorded %2, model %3)")
                   .arg(static_cast<double>(best + bestHead) / 2 / kRate, 0, 'f', 4)
                   .arg(rec[at])
                   .arg(m[bestHead + best]);
    }
    return std::nullopt;
}

class InputMarks : public QAbstractNativeEventFilter {
public:
    uint32_t atom = 0, seen = 0;
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        const auto* c = static_cast<const xcb_client_message_event_t*>(message);
        if (c->type != atom) return false;
        seen = std::max(seen, c->data.data32[0]);
        return true;
    }
};

enum class Outcome { Done, Pending, Failed };

}  // namespace

class TstBehaviour : public QObject {
    Q_OBJECT

    QJsonObject table = Table();
    std::unique_ptr<PrivatePulseServer> server;
    std::unique_ptr<XInput> input;
    InputMarks marks;
    // The scenario's world.
    std::unique_ptr<TDualWaveGen> w;
    std::unique_ptr<QTemporaryDir> folder;
    QJsonObject current;
    QStringList setupFiles;
    std::vector<Model> models;
    Model reference;  // a save of the start tone, for "bytes": "wave"
    std::size_t recordFrom = 0;
    bool serverSpoilt = false;  // killed or stopped: a fresh one for the next scenario
    bool serverPaused = false;
    // The steps' progress.
    int index = 0, phase = 0;
    QElapsedTimer stepClock, phaseClock;
    uint32_t markSent = 0;
    int markStep = 0;  // the step whose input the mark follows
    bool markRound = false;
    bool finished = false;
    QString failure;
    QStringList seenLog;

    // ---- what the user sees ----

    QWidget* Control(const QString& name) const { return w->findChild<QWidget*>(name); }
    QAction* MenuItem(const QString& name) const {
        for (QAction* a : w->findChildren<QAction*>(name)) return a;
        return nullptr;
    }
    QMenu* MenuOf(const QString& item) const {
        for (const MenuSpec& m : WindowMenu())
            if (item == QLatin1String(m.name)) return w->findChild<QMenu*>(QLatin1String(m.parent));
        return nullptr;
    }
    template <typename T>
    static T* Visible() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<T*>(top); t && t->isVisible()) return t;
        return nullptr;
    }
    QString Digits() const {
        QString d;
        for (const char* l : support::DigitLabels()) d += Label(*w, l)->text();
        return d;
    }
    QString FocusName() const {
        QWidget* f = QApplication::focusWidget();
        if (!f || f == w.get()) return {};
        return f->objectName().isEmpty() ? QString::fromLatin1(f->metaObject()->className())
                                         : f->objectName();
    }
    // The screen's pixels where a point of a widget is.
    QPoint Native(QWidget* widget, QPointF local) const {
        return (widget->mapToGlobal(local) * Scale()).toPoint();
    }
    QPoint NativeCentre(QWidget* widget, const QRect& r) const { return Native(widget, QRectF(r).center()); }

    // ---- the hands ----

    bool ClickAt(QPoint p, int clicks = 1) {
        input->Click(p.x(), p.y(), clicks);
        return Mark();
    }
    bool Keys(const std::vector<std::string>& keys) {
        std::string why;
        if (!input->Chord(keys, &why)) return Fail(QString::fromStdString(why));
        return Mark();
    }
    bool Mark() {
        markStep = index;
        input->Mark(w->winId(), ++markSent);
        markRound = true;
        phaseClock.start();
        return true;
    }
    bool Fail(const QString& why) {
        if (failure.isEmpty()) failure = why;
        return false;
    }
    // The keys of the table, as this desktop's keyboard types them.
    static std::optional<std::vector<std::string>> KeyNames(const QString& key) {
        static const std::map<QString, std::vector<std::string>> named = {
            {"Space", {"space"}},
            {"Enter", {"Return"}},
            {"Escape", {"Escape"}},
            {"Tab", {"Tab"}},
            {"Shift+Tab", {"Shift_L", "Tab"}},
            {"Up", {"Up"}},
            {"Down", {"Down"}},
            {"Left", {"Left"}},
            {"Right", {"Right"}},
            {"Alt+F", {"Alt_L", "f"}},
            {"ZoomIn", {"Control_L", "plus"}},
            {"ZoomOut", {"Control_L", "minus"}},
            {"ZoomReset", {"Control_L", "0"}},
        };
        if (auto it = named.find(key); it != named.end()) return it->second;
        if (key.size() == 1 && key[0].isLetter())
            return std::vector<std::string>{key.toLower().toStdString()};
        if (key.size() == 7 && key.startsWith(QLatin1String("Shift+")) && key[6].isLetter())
            return std::vector<std::string>{"Shift_L", key.right(1).toLower().toStdString()};
        return std::nullopt;
    }

    // What a window manager does: the dialog on top, else the window, gets the input focus.
    QWidget* Top() const {
        QWidget* modal = QApplication::activeModalWidget();
        return modal && modal->isVisible() ? modal : w.get();
    }
    bool Activated() {
        if (QApplication::activePopupWidget()) return true;
        QWidget* top = Top();
        if (QApplication::activeWindow() == top) return true;
        top->activateWindow();
        return false;
    }

    // ---- the checks ----

    QString CheckPlayed(const QJsonObject& e) {
        if (!server->Running() && e.value("plays").toInt() > 0)
            return QStringLiteral("no server is recording");
        const std::vector<int16_t> rec = server->Recording(recordFrom);
        bool ended = false;
        const std::vector<Sound> sounds = Sounds(rec, &ended);
        const int plays = e.value("plays").toInt();
        QStringList lengths;
        for (const Sound& s : sounds)
            lengths << QString::number(static_cast<double>(s.end - s.start) / 2 / kRate, 'f', 3);
        const QString heard = QStringLiteral("heard %1 sound(s) [%2 s]%3")
                                  .arg(sounds.size())
                                  .arg(lengths.join(QStringLiteral(", ")),
                                       ended ? QString() : QStringLiteral(", the last still sounding"));
        if (static_cast<int>(sounds.size()) != plays || (plays > 0 && !ended)) return heard;
        if (plays == 0) return {};
        QString why;
        for (const Model& m : models) {
            if (!m.error.isEmpty()) return m.error;
            const auto head = MatchPlay(rec, sounds.back(), m.play, &why);
            if (!head) continue;
            const double seconds =
                static_cast<double>(sounds.back().end - sounds.back().start + *head) / 2 / kRate;
            seenLog << QStringLiteral("played %1 s").arg(seconds, 0, 'f', 3);
            if (std::fabs(seconds - e.value("seconds").toDouble()) > 0.1)
                return QStringLiteral("the play lasted %1 s").arg(seconds, 0, 'f', 3);
            return {};
        }
        return models.empty() ? QStringLiteral("the scenario has no model")
                              : heard + QStringLiteral(": ") + why;
    }

    QString CheckView() {
        if (models.empty()) return QStringLiteral("the scenario has no model");
        QWidget* view = Control(QStringLiteral("PaintBox1"));
        const double s = Scale();
        const QImage screen = w->screen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        // The view's box on the screen: the window stands at the screen's origin.
        const QPointF origin = QPointF(view->mapTo(w.get(), QPoint(0, 0))) * s;
        // The pixels whose centres lie inside it; one whose centre lies on its edge may show either side.
        const auto inside = [](double edge) { return static_cast<int>(std::floor(edge - 0.5 + 1e-3)) + 1; };
        const int x0 = inside(origin.x()), y0 = inside(origin.y());
        const int x1 = inside(origin.x() + kViewWidth * s - 2e-3),
                  y1 = inside(origin.y() + kViewHeight * s - 2e-3);
        if (x1 > screen.width() || y1 > screen.height()) return QStringLiteral("the view is off the screen");
        // Each screen pixel shows the model's pixel under its centre; one that lies on the edge
        // between two may show either.
        const auto sources = [s](double centre, double from, int size) {
            const double u = (centre - from) / s;
            int a = static_cast<int>(std::floor(u)), b = a;
            if (u - a < 1e-3) b = a - 1;
            if (a + 1 - u < 1e-3) b = a + 1;
            return std::pair{std::clamp(a, 0, size - 1), std::clamp(b, 0, size - 1)};
        };
        QString last;
        for (const Model& m : models) {
            if (m.view.size() != kViewWidth * kViewHeight * 4) return QStringLiteral("the model has no view");
            const auto* px = reinterpret_cast<const uint8_t*>(m.view.constData());
            const auto rgb = [&](int x, int y) {
                const uint8_t* p = px + (static_cast<std::ptrdiff_t>(y) * kViewWidth + x) * 4;
                return qRgb(p[0], p[1], p[2]);
            };
            int wrong = 0;
            QPoint first;
            for (int y = y0; y < y1; ++y) {
                const auto [ya, yb] = sources(y + 0.5, origin.y(), kViewHeight);
                for (int x = x0; x < x1; ++x) {
                    const auto [xa, xb] = sources(x + 0.5, origin.x(), kViewWidth);
                    const QRgb got = screen.pixel(x, y) & 0xffffff;
                    if (got == (rgb(xa, ya) & 0xffffff) || got == (rgb(xb, yb) & 0xffffff) ||
                        got == (rgb(xa, yb) & 0xffffff) || got == (rgb(xb, ya) & 0xffffff))
                        continue;
                    if (wrong++ == 0) first = {x - x0, y - y0};
                }
            }
            if (wrong == 0) return {};
            last = QStringLiteral(
                       "%1 of the view's %2 x %3 screen pixels differ from the model's, the first at %4, %5")
                       .arg(wrong)
                       .arg(x1 - x0)
                       .arg(y1 - y0)
                       .arg(first.x())
                       .arg(first.y());
        }
        return last;
    }

    QString CheckBox(const QJsonValue& want) {
        QMessageBox* box = Visible<QMessageBox>();
        if (want.isNull()) return box ? QStringLiteral("a box is open: ") + box->text() : QString();
        if (!box) return QStringLiteral("no box is open");
        const QJsonObject b = want.toObject();
        const QString kind = b.value("kind").toString();
        const bool question = box->button(QMessageBox::Yes) && box->button(QMessageBox::No);
        const bool ok = box->button(QMessageBox::Ok) && box->buttons().size() == 1;
        QString seen = QStringLiteral("?");
        if (box->windowTitle() == QString::fromUtf8(kWarningTitle) && box->icon() == QMessageBox::Warning &&
            ok)
            seen = QStringLiteral("warning");
        else if (box->windowTitle() == QString::fromUtf8(kInformationTitle) && question)
            seen = QStringLiteral("question");
        else if (box->windowTitle() == QString::fromUtf8(kInformationTitle) && ok)
            seen = QStringLiteral("information");
        const QString text = box->text();
        const bool textOk = b.contains("text") ? text == b.value("text").toString()
                                               : text.startsWith(b.value("textStarts").toString());
        if (seen == kind && textOk) return {};
        return QStringLiteral("a box \"%1\" (%2) says: %3").arg(box->windowTitle(), seen, text);
    }

    QString CheckSaved(const QJsonObject& s) {
        QFile f(folder->filePath(s.value("name").toString()));
        if (!f.open(QIODevice::ReadOnly)) return s.value("name").toString() + QStringLiteral(" is not there");
        const QByteArray got = f.readAll();
        const QString bytes = s.value("bytes").toString();
        if (bytes == QLatin1String("old"))
            return got == "old\n" ? QString() : QStringLiteral("it was replaced");
        if (bytes == QLatin1String("wave")) {
            const QByteArray& r = reference.wave;
            if (got.size() == r.size() && got.left(44) == r.left(44) &&
                got.mid(44 + 88400) == r.mid(44 + 88400))
                return {};
            return QStringLiteral("it holds %1 bytes, not a saved tone's header and sound").arg(got.size());
        }
        for (const Model& m : models)
            if (got == m.wave) return {};
        if (models.empty()) return QStringLiteral("the scenario has no model");
        return QStringLiteral("it holds %1 bytes, not the model's %2")
            .arg(got.size())
            .arg(models.front().wave.size());
    }

    QString CheckOne(const QString& what, const QJsonValue& v) {
        if (what == QLatin1String("digits")) {
            const QString d = Digits();
            return d == v.toString() ? QString() : QStringLiteral("the digits show ") + d;
        }
        if (what == QLatin1String("zoom")) {
            const QString z = Label(*w, "Label10")->text();
            return z == v.toString() ? QString() : QStringLiteral("the zoom box shows ") + z;
        }
        if (what == QLatin1String("values")) {
            QStringList wrong;
            const QJsonObject o = v.toObject();
            for (auto it = o.begin(); it != o.end(); ++it) {
                auto* s = qobject_cast<QSlider*>(Control(it.key()));
                if (!s) return it.key() + QStringLiteral(" is no slider");
                if (s->value() != it.value().toInt())
                    wrong << QStringLiteral("%1 at %2").arg(it.key()).arg(s->value());
            }
            return wrong.join(QStringLiteral(", "));
        }
        if (what == QLatin1String("enabled")) {
            QStringList wrong;
            const QJsonObject o = v.toObject();
            for (auto it = o.begin(); it != o.end(); ++it) {
                bool enabled = false;
                if (QAction* a = MenuItem(it.key())) {
                    // As the menu has it: its own item.
                    QMenu* menu = MenuOf(it.key());
                    if (!menu || !menu->actions().contains(a))
                        return it.key() + QStringLiteral(" is in no menu");
                    enabled = a->isEnabled();
                } else if (QWidget* c = Control(it.key())) {
                    enabled = c->isEnabled();
                } else {
                    return QStringLiteral("no control ") + it.key();
                }
                if (enabled != it.value().toBool())
                    wrong << it.key() + (enabled ? QStringLiteral(" enabled") : QStringLiteral(" greyed"));
            }
            return wrong.join(QStringLiteral(", "));
        }
        if (what == QLatin1String("focus")) {
            const QString f = FocusName();
            const QString want = v.isNull() ? QString() : v.toString();
            return f == want ? QString()
                             : QStringLiteral("the focus is on ") +
                                   (f.isEmpty() ? QStringLiteral("no control") : f);
        }
        if (what == QLatin1String("view")) return CheckView();
        if (what == QLatin1String("played")) return CheckPlayed(v.toObject());
        if (what == QLatin1String("box")) return CheckBox(v);
        if (what == QLatin1String("dialog")) {
            QFileDialog* d = Visible<QFileDialog>();
            if (v.isNull()) return d ? QStringLiteral("the save dialog is open") : QString();
            if (!d) return QStringLiteral("no save dialog is open");
            QWidget* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            return QApplication::focusWidget() == name ? QString()
                                                       : QStringLiteral("the focus is on ") + FocusName();
        }
        if (what == QLatin1String("proposed")) {
            QFileDialog* d = Visible<QFileDialog>();
            if (!d) return QStringLiteral("no save dialog is open");
            const QString name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            return name == v.toString() ? QString() : QStringLiteral("it proposes ") + name;
        }
        if (what == QLatin1String("saved")) return CheckSaved(v.toObject());
        if (what == QLatin1String("savedNothing")) {
            QStringList extra =
                QDir(folder->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            for (const QString& f : setupFiles) extra.removeOne(f);
            QStringList changed;
            for (const QString& f : setupFiles) {
                QFile file(folder->filePath(f));
                if (!file.open(QIODevice::ReadOnly) || file.readAll() != "old\n") changed << f;
            }
            if (extra.isEmpty() && changed.isEmpty()) return {};
            return QStringLiteral("the folder holds %1").arg((extra + changed).join(QStringLiteral(", ")));
        }
        return QStringLiteral("no such check on this desktop");
    }

    // ---- the steps ----

    Outcome Expect(const QJsonObject& e) {
        QStringList wrong;
        for (auto it = e.begin(); it != e.end(); ++it) {
            if (it.key() == QLatin1String("within")) continue;
            const QString why = CheckOne(it.key(), it.value());
            if (!why.isEmpty()) wrong << it.key() + QStringLiteral(": ") + why;
        }
        if (wrong.isEmpty()) return Outcome::Done;
        const QJsonValue box = e.value("box");
        const double within = box.isObject() && box.toObject().contains("within")
                                  ? box.toObject().value("within").toDouble()
                                  : 2.0;
        if (stepClock.elapsed() < within * 1000) return Outcome::Pending;
        Fail(QStringLiteral("after %1 s, ").arg(within) + wrong.join(QStringLiteral("; ")));
        return Outcome::Failed;
    }

    // Waits for `ready` up to `seconds`, then fails saying `what` was missing.
    Outcome Await(bool ready, const QString& what, double seconds = 2) {
        if (ready) return Outcome::Done;
        if (stepClock.elapsed() < seconds * 1000) return Outcome::Pending;
        Fail(QStringLiteral("after %1 s, ").arg(seconds) + what);
        return Outcome::Failed;
    }

    Outcome Click(const QString& name, int clicks) {
        QWidget* c = Control(name);
        if (!c) return Fail(QStringLiteral("no control ") + name), Outcome::Failed;
        if (Outcome o = Await(c->isVisible(), name + QStringLiteral(" is not shown")); o != Outcome::Done)
            return o;
        QRect r = c->rect();
        if (auto* s = qobject_cast<QSlider*>(c)) {  // on the thumb
            QStyleOptionSlider opt;
            opt.initFrom(s);
            opt.orientation = s->orientation();
            opt.minimum = s->minimum();
            opt.maximum = s->maximum();
            opt.sliderPosition = s->sliderPosition();
            opt.sliderValue = s->value();
            opt.tickPosition = s->tickPosition();
            opt.subControls = QStyle::SC_All;
            r = s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s);
        }
        ClickAt(NativeCentre(c, r), clicks);
        return Outcome::Done;
    }

    Outcome OpenMenu(QMenu* menu) {
        if (phase == 0) {
            if (Outcome o = Await(Activated(), QStringLiteral("the window is not active"));
                o != Outcome::Done)
                return o;
            QMenuBar* bar = w->menuBar();
            ClickAt(NativeCentre(bar, bar->actionGeometry(menu->menuAction())));
            phase = 1;
            return Outcome::Pending;
        }
        return Await(menu->isVisible(), menu->objectName() + QStringLiteral(" did not open"));
    }

    Outcome Menu(const QString& item) {
        QAction* a = MenuItem(item);
        QMenu* menu = MenuOf(item);
        if (!a || !menu) return Fail(QStringLiteral("no menu item ") + item), Outcome::Failed;
        if (phase < 2) {
            if (const Outcome o = OpenMenu(menu); o != Outcome::Done) return o;
            phase = 2;
        }
        ClickAt(NativeCentre(menu, menu->actionGeometry(a)));
        return Outcome::Done;
    }

    Outcome InSaveDialog(const std::function<void(QFileDialog*)>& act) {
        QFileDialog* d = Visible<QFileDialog>();
        if (Outcome o = Await(d && Activated(), QStringLiteral("no save dialog is open")); o != Outcome::Done)
            return o;
        act(d);
        return failure.isEmpty() ? Outcome::Done : Outcome::Failed;
    }

    Outcome Answer(const QString& answer) {
        QMessageBox* box = Visible<QMessageBox>();
        if (Outcome o = Await(box && Activated(), QStringLiteral("no box is open")); o != Outcome::Done)
            return o;
        const QMessageBox::StandardButton which = answer == QLatin1String("yes")  ? QMessageBox::Yes
                                                  : answer == QLatin1String("no") ? QMessageBox::No
                                                                                  : QMessageBox::Ok;
        QAbstractButton* b = box->button(which);
        if (!b) return Fail(QStringLiteral("the box has no button ") + answer), Outcome::Failed;
        ClickAt(NativeCentre(b, b->rect()));
        return Outcome::Done;
    }

    Outcome Server(const QJsonObject& step) {
        if (step.value("server") == QLatin1String("stall")) {
            server->Pause();
            serverPaused = serverSpoilt = true;
            return Outcome::Done;
        }
        if (phase == 0) {  // the play's first sound
            const std::vector<int16_t> rec = server->Recording(recordFrom);
            const bool sounded = std::any_of(rec.begin(), rec.end(), [](int16_t s) { return s != 0; });
            if (Outcome o = Await(sounded, QStringLiteral("nothing sounded"), 5); o != Outcome::Done)
                return o;
            phase = 1;
            phaseClock.start();
        }
        if (phaseClock.elapsed() < step.value("after").toDouble() * 1000) return Outcome::Pending;
        server->Kill();
        serverSpoilt = true;
        return Outcome::Done;
    }

    Outcome Step(const QJsonObject& step) {
        const QString verb = step.keys().value(0);
        if (step.contains("expect")) return Expect(step.value("expect").toObject());
        if (step.contains("click")) return Click(step.value("click").toString(), 1);
        if (step.contains("doubleClick")) return Click(step.value("doubleClick").toString(), 2);
        if (step.contains("key")) {
            const auto keys = KeyNames(step.value("key").toString());
            if (!keys) return Fail(QStringLiteral("no such key")), Outcome::Failed;
            if (Outcome o = Await(Activated(), QStringLiteral("no window is active")); o != Outcome::Done)
                return o;
            return Keys(*keys) ? Outcome::Done : Outcome::Failed;
        }
        if (step.contains("menu")) return Menu(step.value("menu").toString());
        if (step.contains("openMenu")) {
            QMenu* menu = w->findChild<QMenu*>(step.value("openMenu").toString());
            if (!menu)
                return Fail(QStringLiteral("no menu ") + step.value("openMenu").toString()), Outcome::Failed;
            return OpenMenu(menu);
        }
        if (step.contains("clickOutside")) {
            // The client area right of the view, where no control is.
            QWidget* client = Control(QLatin1String(kClientArea));
            QWidget* panel = Control(QStringLiteral("Panel2"));
            const QPoint p((panel->geometry().right() + client->width()) / 2 + 1,
                           panel->geometry().center().y());
            if (client->childAt(p))
                return Fail(QStringLiteral("a control stands at the empty place")), Outcome::Failed;
            ClickAt(Native(client, p));
            return Outcome::Done;
        }
        if (step.contains("saveAs") || step.contains("saveAccept")) {
            return InSaveDialog([&](QFileDialog*) {
                if (step.contains("saveAs")) {
                    const std::string name = step.value("saveAs").toString().toStdString();
                    std::string why;
                    input->Chord({"Control_L", "a"}, &why);
                    const bool typed =
                        name.empty() ? input->Chord({"BackSpace"}, &why) : input->Type(name, &why);
                    if (!typed) Fail(QString::fromStdString(why));
                }
                Keys({"Return"});
            });
        }
        if (step.contains("saveCancel")) {
            return InSaveDialog([&](QFileDialog* d) {
                auto* buttons = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
                QPushButton* cancel = buttons ? buttons->button(QDialogButtonBox::Cancel) : nullptr;
                if (!cancel) {
                    Fail(QStringLiteral("the save dialog has no キャンセル"));
                    return;
                }
                ClickAt(NativeCentre(cancel, cancel->rect()));
            });
        }
        if (step.contains("answer")) return Answer(step.value("answer").toString());
        if (step.contains("server")) return Server(step);
        if (step.contains("wait"))
            return stepClock.elapsed() >= step.value("wait").toDouble() * 1000 ? Outcome::Done
                                                                               : Outcome::Pending;
        if (step.contains("waitPlayEnd"))
            return Await(Control(QStringLiteral("PlayBtn"))->isEnabled(),
                         QStringLiteral("２秒間発信 stays greyed"), 5);
        Fail(QStringLiteral("no such step: ") + verb);
        return Outcome::Failed;
    }

    // One round of the steps, from a timer: it never waits, so that a modal dialog's own loop
    // runs the steps that answer it.
    void Tick() {
        if (finished) {
            // A failed scenario's dialogs are closed, so that their loops end.
            if (QWidget* m = QApplication::activeModalWidget()) {
                if (auto* d = qobject_cast<QDialog*>(m))
                    d->reject();
                else
                    m->close();
            }
            if (QWidget* p = QApplication::activePopupWidget()) p->close();
            return;
        }
        if (markRound) {
            // The input has been handled once its mark has come, and the events it posted one round later.
            if (marks.seen < markSent) {
                if (phaseClock.elapsed() > 5000) {
                    index = markStep;
                    Finish(QStringLiteral("the window did not take the input within 5 s"));
                }
                return;
            }
            markRound = false;
            return;
        }
        const QJsonArray steps = current.value("steps").toArray();
        if (index >= steps.size()) return Finish({});
        const Outcome o = Step(steps[index].toObject());
        if (o == Outcome::Failed || !failure.isEmpty()) return Finish(failure);
        if (o == Outcome::Done) {
            ++index;
            phase = 0;
            stepClock.start();
        }
    }

    void Finish(const QString& why) {
        finished = true;
        if (!why.isEmpty()) {
            const QJsonArray steps = current.value("steps").toArray();
            failure = QStringLiteral("step %1 %2: %3").arg(index + 1).arg(Json(steps[index]), why);
        }
    }

    bool EnsureServer() {
        if (serverPaused) server->Resume();
        serverPaused = false;
        if (serverSpoilt) server->Kill();
        serverSpoilt = false;
        return server->Start() && server->StartRecorder();
    }

    // Runs a scenario at another scale in a child of this program, on the same display.
    void RunScaled(const QString& name, double scale) {
        QTemporaryDir dir;
        const std::string log = dir.filePath(QStringLiteral("child.log")).toStdString();
        ChildProcess child;
        QVERIFY(child.Start(
            {QCoreApplication::applicationFilePath().toStdString(), "scenario:" + name.toStdString()},
            {"QT_SCALE_FACTOR=" + QString::number(scale).toStdString(), "QUARNEL_BEHAVIOUR_CHILD=1"}, log));
        const std::optional<int> status = child.Wait(std::chrono::seconds(120));
        QFile out(QString::fromStdString(log));
        QVERIFY(out.open(QIODevice::ReadOnly));
        // The child's own report, as it ran the scenario.
        for (const QByteArray& line : out.readAll().split('\n'))
            if (!line.startsWith("*") && !line.startsWith("Config:") && !line.startsWith("Totals:") &&
                !line.isEmpty())
                qInfo("  at %g: %s", scale, line.constData());
        QVERIFY2(status && *status == 0, qPrintable(QStringLiteral("the run at scale %1 failed").arg(scale)));
    }

private slots:
    void initTestCase() {
        input = std::make_unique<XInput>(qEnvironmentVariable("DISPLAY").toStdString());
        QVERIFY2(input->Opened(), "cannot open the display for XTEST");
        marks.atom = input->MarkerAtom();
        QCoreApplication::instance()->installNativeEventFilter(&marks);
        server = std::make_unique<PrivatePulseServer>();
        reference = RunModel({QStringLiteral("PlayBtn"), QStringLiteral("WaveS1")});
        QVERIFY2(reference.error.isEmpty(), qPrintable(reference.error));
    }
    void cleanupTestCase() {
        QCoreApplication::instance()->removeNativeEventFilter(&marks);
        server.reset();
    }

    void scenario_data() {
        QTest::addColumn<QJsonObject>("s");
        for (const QJsonValue& v : table.value("scenarios").toArray()) {
            const QJsonObject s = v.toObject();
            QTest::newRow(qPrintable(s.value("name").toString())) << s;
        }
    }
    void scenario() {
        QFETCH(QJsonObject, s);
        const QJsonArray only = s.value("only").toArray();
        if (!only.isEmpty() && !only.contains(QLatin1String(kFrontEnd)))
            QSKIP(qPrintable(QStringLiteral("not the desktop's: ") + s.value("why").toString()));
        if (s.value("cannot").toObject().contains(QLatin1String(kFrontEnd)))
            QSKIP(qPrintable(QStringLiteral("the desktop cannot: ") +
                             s.value("cannot").toObject().value(kFrontEnd).toString()));
        const QJsonObject setup = s.value("setup").toObject();
        const double scale = setup.value("scale").toDouble(1.0);
        if (std::fabs(scale - Scale()) > 1e-6) return RunScaled(s.value("name").toString(), scale);

        current = s;
        index = phase = 0;
        finished = markRound = false;
        failure.clear();
        seenLog.clear();
        models.clear();
        if (s.contains("model")) {
            QStringList script;
            for (const QJsonValue& step : s.value("model").toArray()) script << step.toString();
            models = Models(script);
            for (const Model& m : models) QVERIFY2(m.error.isEmpty(), qPrintable(m.error));
        }

        QVERIFY2(EnsureServer(), server->Log().c_str());
        if (setup.value("server") == QLatin1String("none")) {
            server->Stop();
            serverSpoilt = true;
        }
        recordFrom = server->RecordedSamples();

        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        setupFiles.clear();
        for (const QJsonValue& v : setup.value("files").toArray()) {
            const QJsonObject f = v.toObject();
            const QString name = f.value("name").toString();
            QFile file(folder->filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old\n");
            file.close();
            if (f.value("readOnly").toBool())
                QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
            setupFiles << name;
        }
        // The save dialog opens in the home folder.
        qputenv("HOME", folder->path().toLocal8Bit());

        w = std::make_unique<TDualWaveGen>();
        w->move(0, 0);
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));

        QTimer ticks;
        ticks.setInterval(20);
        connect(&ticks, &QTimer::timeout, this, &TstBehaviour::Tick);
        stepClock.start();
        ticks.start();
        // Only true once every dialog's loop has ended: this wait is the bottom of the stack.
        const bool ended =
            QTest::qWaitFor([&] { return finished && !QApplication::activeModalWidget(); }, 120000);
        ticks.stop();
        w.reset();
        folder.reset();
        if (!seenLog.isEmpty()) qInfo("%s", qPrintable(seenLog.join(QStringLiteral(", "))));
        QVERIFY2(ended, "the scenario did not end within two minutes");
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

namespace {

// A display of the run's own: Xvfb picks a free number and reports it on descriptor 3.
std::optional<std::string> StartXvfb(ChildProcess& xvfb) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    const bool started = xvfb.Start(
        {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"}, {}, {},
        fds[1]);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (started && number.find('\n') == std::string::npos && poll(&p, 1, 15000) == 1) {
        char chunk[16];
        const ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n <= 0) break;
        number.append(chunk, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) return std::nullopt;
    return ":" + number.substr(0, number.find('\n'));
}

}  // namespace

int main(int argc, char** argv) {
    ChildProcess xvfb;
    std::optional<QTemporaryDir> runtime;  // the XDG runtime folder Qt looks for, its own
    if (!qEnvironmentVariableIsSet("QUARNEL_BEHAVIOUR_CHILD")) {
        runtime.emplace();
        setenv("XDG_RUNTIME_DIR", runtime->path().toLocal8Bit().constData(), 1);
        // Nothing of the user's own desktop: the window meets only what this run starts.
        for (const char* name : {"WAYLAND_DISPLAY", "XAUTHORITY", "AT_SPI_BUS_ADDRESS",
                                 "QT_QPA_PLATFORMTHEME", "SESSION_MANAGER", "QT_SCALE_FACTOR"})
            unsetenv(name);
        // No session bus: without an address libdbus would launch one for the display.
        setenv("DBUS_SESSION_BUS_ADDRESS",
               ("unix:path=" + runtime->filePath(QStringLiteral("no-bus")).toStdString()).c_str(), 1);
        const std::optional<std::string> display = StartXvfb(xvfb);
        if (!display) {
            std::fprintf(stderr, "tst_behaviour: Xvfb reported no display number\n");
            return 1;
        }
        setenv("DISPLAY", display->c_str(), 1);
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    InstallQtJapanese(app);
    InstallFontFallbacks();
    TstBehaviour test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_behaviour.moc"
