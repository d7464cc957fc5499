// The behaviour suite's table is well formed: every step and check is one that
// tests/behaviour/README.md lists, every name is the layout table's, and every scenario that a
// front end leaves out says why. A driver then never meets a word it does not know.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtTest>

#include "form/Layout.h"

using namespace quarnel;

namespace {

const QSet<QString> kSteps = {"click",        "doubleClick", "key",         "menu",       "openMenu",
                              "clickOutside", "saveAs",      "saveAccept",  "saveCancel", "answer",
                              "server",       "wait",        "waitPlayEnd", "expect"};
const QSet<QString> kChecks = {"digits", "zoom",         "values",  "enabled", "focus",
                               "view",   "played",       "box",     "dialog",  "proposed",
                               "saved",  "savedNothing", "address", "note",    "dialogScale"};
const QSet<QString> kKeys = {"Shift+Q", "Space", "Enter", "Escape", "Tab",    "Shift+Tab", "Up",
                             "Down",    "Left",  "Right", "Alt+F",  "ZoomIn", "ZoomOut",   "ZoomReset"};
const QSet<QString> kFrontEnds = {"qt", "web", "web.chromium", "web.firefox", "web.webkit", "windows"};

QJsonObject Table() {
    QFile f(QStringLiteral(QUARNEL_SCENARIOS));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

const ControlSpec* Control(const QString& name) {
    return FindControl(name.toStdString());
}
const MenuSpec* MenuEntry(const QString& name) {
    for (const MenuSpec& m : WindowMenu())
        if (name == QLatin1String(m.name)) return &m;
    return nullptr;
}
bool IsMenuItem(const QString& name) {
    const MenuSpec* m = MenuEntry(name);
    return m && *m->parent && std::string_view(m->caption) != "-";
}
bool IsMenuTitle(const QString& name) {
    const MenuSpec* m = MenuEntry(name);
    return m && !*m->parent;
}
bool IsClickable(const QString& name) {
    const ControlSpec* c = Control(name);
    return c && !c->hidden && (c->kind == ControlKind::Button || c->kind == ControlKind::TrackBar);
}
bool IsKey(const QString& key) {
    return kKeys.contains(key) || (key.size() == 1 && key[0] >= u'A' && key[0] <= u'Z');
}

// What is wrong with one step, or nothing.
QStringList StepProblems(const QJsonObject& step) {
    QStringList p;
    QStringList verbs = step.keys();
    verbs.removeAll(QStringLiteral("after"));  // the server step's moment
    if (verbs.size() != 1 || !kSteps.contains(verbs[0])) return {QStringLiteral("no one step of the README")};
    const QString verb = verbs[0];
    const QJsonValue v = step.value(verb);
    if (verb == "click" && !IsClickable(v.toString()))
        p << v.toString() + " is no button or slider of the layout";
    // A double click may land on an item of the menu that is open.
    if (verb == "doubleClick" && !IsClickable(v.toString()) && !IsMenuItem(v.toString()))
        p << v.toString() + " is no button, slider or menu item of the layout";
    if (verb == "key" && !IsKey(v.toString())) p << "no key " + v.toString();
    if (verb == "menu" && !IsMenuItem(v.toString())) p << v.toString() + " is no menu item";
    if (verb == "openMenu" && !IsMenuTitle(v.toString())) p << v.toString() + " is no menu";
    if (verb == "answer" && !QStringList{"yes", "no", "ok"}.contains(v.toString()))
        p << "no answer " + v.toString();
    if (verb == "server" &&
        !(v == QLatin1String("stall") || (v == QLatin1String("kill") && step.value("after").isDouble())))
        p << "a server step is kill with after, or stall";
    if (verb != "expect") return p;
    const QJsonObject e = v.toObject();
    for (auto it = e.begin(); it != e.end(); ++it) {
        const QString check = it.key();
        const QJsonValue c = it.value();
        if (!kChecks.contains(check)) {
            p << "no check " + check;
            continue;
        }
        if (check == "values")
            for (const QString& s : c.toObject().keys())
                if (!Control(s) || Control(s)->kind != ControlKind::TrackBar) p << s + " is no slider";
        if (check == "enabled")
            for (const QString& s : c.toObject().keys())
                if (!IsClickable(s) && !IsMenuItem(s)) p << s + " is no control or menu item";
        if (check == "focus" && !c.isNull() && !IsClickable(c.toString()))
            p << c.toString() + " takes no focus";
        if (check == "box" && !c.isNull()) {
            const QJsonObject b = c.toObject();
            if (!QStringList{"warning", "information", "question"}.contains(b.value("kind").toString()))
                p << "no box kind " + b.value("kind").toString();
            if (b.contains("text") == b.contains("textStarts")) p << "a box has text or textStarts";
        }
        if (check == "played" && !c.toObject().contains("plays")) p << "played without plays";
        if (check == "saved" &&
            !QStringList{"model", "old", "wave"}.contains(c.toObject().value("bytes").toString()))
            p << "saved bytes are model, old or wave";
    }
    return p;
}

// The model's script: controls, menu items, slider moves, and the plays form_replay knows.
QStringList ModelProblems(const QJsonArray& model) {
    QStringList p;
    for (const QJsonValue& v : model) {
        QString step = v.toString();
        if (step.startsWith("PlayBtn")) {
            QStringList parts = step.split(u'+');
            if (parts[0] != "PlayBtn" && parts[0] != "PlayBtn:2") p << "no play " + step;
            for (const QString& during : parts.mid(1))
                if (!IsClickable(during)) p << during + " is no control";
            continue;
        }
        if (step.endsWith(u'!')) step.chop(1);
        if (step.contains(u'=')) step = step.section(u'=', 0, 0);
        if (!IsClickable(step) && !IsMenuItem(step)) p << step + " is no control or menu item";
    }
    return p;
}

}  // namespace

class TstBehaviourTable : public QObject {
    Q_OBJECT

    QJsonObject table = Table();

private slots:
    void scenarios() {
        QVERIFY2(!table.isEmpty(), "cannot read " QUARNEL_SCENARIOS);
        QStringList problems;
        QSet<QString> names;
        for (const QJsonValue& v : table.value("scenarios").toArray()) {
            const QJsonObject s = v.toObject();
            const QString name = s.value("name").toString();
            const auto say = [&](const QString& what) { problems << name + ": " + what; };
            if (name.isEmpty() || names.contains(name)) say("no name, or one used twice");
            names.insert(name);
            const QJsonArray steps = s.value("steps").toArray();
            if (steps.isEmpty()) say("no steps");
            for (int i = 0; i < steps.size(); ++i)
                for (const QString& p : StepProblems(steps[i].toObject()))
                    say(QStringLiteral("step %1: ").arg(i + 1) + p);
            for (const QString& p : ModelProblems(s.value("model").toArray())) say("model: " + p);
            const QJsonObject cannot = s.value("cannot").toObject();
            for (auto it = cannot.begin(); it != cannot.end(); ++it)
                if (!kFrontEnds.contains(it.key()) || it.value().toString().trimmed().isEmpty())
                    say("cannot " + it.key() + " without a front end's id and a reason");
            if (s.contains("only")) {
                for (const QJsonValue& f : s.value("only").toArray())
                    if (!kFrontEnds.contains(f.toString()))
                        say("only for an unknown front end " + f.toString());
                if (s.value("why").toString().trimmed().isEmpty()) say("only without a why");
            }
            const QJsonObject setup = s.value("setup").toObject();
            for (const QString& key : setup.keys())
                if (!QStringList{"scale", "server", "files", "address", "fitted"}.contains(key))
                    say("no setup " + key);
            if (setup.contains("scale") &&
                !QList<double>{1, 1.25, 1.5}.contains(setup.value("scale").toDouble()))
                say("no scale " + QString::number(setup.value("scale").toDouble()));
            if (setup.contains("server") && setup.value("server") != QLatin1String("none"))
                say("a server setup is none");
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    // The table's Tab order is the layout's: its buttons and sliders as they stand in it.
    void tabOrderIsTheLayouts() {
        QStringList layout, listed;
        for (const ControlSpec& c : WindowLayout())
            if (IsClickable(QLatin1String(c.name))) layout << QLatin1String(c.name);
        for (const QJsonValue& v : table.value("tabOrder").toArray()) listed << v.toString();
        QCOMPARE(listed, layout);
    }
};

QTEST_GUILESS_MAIN(TstBehaviourTable)
#include "tst_behaviour_table.moc"
