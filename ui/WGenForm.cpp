#include "ui/WGenForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QTimer>
#include <filesystem>

#include "export/SaveName.h"
#include "export/WaveFile.h"
#include "playback/Playback.h"
#include "ui/Accessible.h"
#include "ui/Layout.h"
#include "ui/PaintBox.h"
#include "view/Trace.h"

namespace quarnel {

namespace {

constexpr std::array<double, 11> kVolumeTable = {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0};

template <typename T>
T* Child(const QObject* root, const char* name) {
    T* c = root->findChild<T*>(QLatin1String(name));
    Q_ASSERT_X(c, "TDualWaveGen", name);
    return c;
}

}  // namespace

TDualWaveGen::TDualWaveGen(AudioOutputFactory audio, std::unique_ptr<Dialogs> dialogs, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs ? std::move(dialogs) : MakeQtDialogs()) {
    // Notifications come from the device's thread; they are handled here, on the UI thread,
    // one at a time and in the order they were posted.
    NotificationPoster post = [this](const DeviceNotification& n) {
        QMetaObject::invokeMethod(
            this, [this, n] { OnDeviceNotification(n); }, Qt::QueuedConnection);
    };
    audio_ = audio ? audio(std::move(post)) : MakeDesktopAudioOutput(std::move(post));

    setWindowTitle(QStringLiteral("正弦波発信器　Quarnel"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    setFont(font);
    lastSaveFolder_ = QDir::homePath();

    InstallAccessibleValues();
    BuildMenu();
    BuildControls();
    ConnectHandlers();
    BindKeys();
    FormCreate();
}

TDualWaveGen::~TDualWaveGen() {
    FormDestroy();
}

void TDualWaveGen::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    auto name = [](QObject* o, const char* n) { o->setObjectName(QLatin1String(n)); };
    QMenu* file = bar->addMenu(QStringLiteral("ファイル(&F)"));
    name(file, "FileF1");
    ui_.WaveS1 = file->addAction(QStringLiteral("Wave 保存(&S)"));
    name(ui_.WaveS1, "WaveS1");
    ui_.WaveS1->setEnabled(false);
    name(file->addSeparator(), "N1");
    name(file->addAction(QStringLiteral("終了(&X)")), "Exit1");
    QMenu* edit = bar->addMenu(QStringLiteral("編集(&E)"));
    name(edit, "Edit1");
    QAction* program = edit->addAction(QStringLiteral("プログラム(&P)"));
    name(program, "N3");
    program->setVisible(false);
    QMenu* help = bar->addMenu(QStringLiteral("ヘルプ(&H)"));
    name(help, "About1");
    name(help->addAction(QStringLiteral("バージョン情報（β０．９４）")), "N2");
}

void TDualWaveGen::BuildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(633, 561);
    client->setAutoFillBackground(true);
    client->setBackgroundRole(QPalette::Button);
    setCentralWidget(client);
    BuildLayout(client, [this](QPainter& p) { PaintBox1Paint(p); });

    ui_.digitLabels = {Child<QLabel>(client, "Label1"), Child<QLabel>(client, "Label2"),
                       Child<QLabel>(client, "Label3"), Child<QLabel>(client, "Label4"),
                       Child<QLabel>(client, "Label6")};
    ui_.LeftVolBar = Child<QSlider>(client, "LeftVolBar");
    ui_.TrackBar1 = Child<QSlider>(client, "TrackBar1");
    ui_.PlayBtn = Child<QPushButton>(client, "PlayBtn");
    ui_.Button14 = Child<QPushButton>(client, "Button14");
    ui_.ProgressBar1 = Child<QProgressBar>(client, "ProgressBar1");
    ui_.Label10 = Child<QLabel>(client, "Label10");
    ui_.PaintBox1 = Child<PaintBox>(client, "PaintBox1");
    ui_.GroupBox1 = Child<QWidget>(client, "GroupBox1");
    ui_.GroupBox1->setProperty("valueMinimum", kMinFrequency);
    ui_.GroupBox1->setProperty("valueMaximum", kMaxFrequency);
    for (QLabel* l : ui_.digitLabels) {
        l->setProperty("valueMinimum", 0);
        l->setProperty("valueMaximum", 9);
    }

    ui_.Timer1 = new QTimer(this);
    ui_.Timer1->setObjectName(QStringLiteral("Timer1"));
    ui_.Timer1->setTimerType(Qt::PreciseTimer);  // two seconds must be two seconds
    ui_.Timer1->setInterval(3000);
    ui_.Timer2 = new QTimer(this);
    ui_.Timer2->setObjectName(QStringLiteral("Timer2"));
    ui_.Timer2->setTimerType(Qt::PreciseTimer);
    ui_.Timer2->setInterval(100);

    // A fixed window: the client area stays 633 x 561 below the menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TDualWaveGen::ConnectHandlers() {
    for (const char* name : {"Button1", "Button2", "Button3", "Button4", "Button9"}) {
        auto* b = Child<QPushButton>(this, name);
        connect(b, &QPushButton::clicked, this, [this, b] { VolUp(b); });
    }
    for (const char* name : {"Button5", "Button6", "Button7", "Button8", "Button10"}) {
        auto* b = Child<QPushButton>(this, name);
        connect(b, &QPushButton::clicked, this, [this, b] { VolDn(b); });
    }
    connect(ui_.LeftVolBar, &QSlider::valueChanged, this, &TDualWaveGen::LeftVolBarChange);
    connect(ui_.PlayBtn, &QPushButton::clicked, this, &TDualWaveGen::PlayBtnClick);
    connect(ui_.TrackBar1, &QSlider::valueChanged, this, &TDualWaveGen::TrackBar1Change);
    connect(ui_.Button14, &QPushButton::clicked, this, &TDualWaveGen::Button14Click);
    connect(Child<QPushButton>(this, "Button11"), &QPushButton::clicked, this, &TDualWaveGen::Button11Click);
    connect(Child<QPushButton>(this, "Button12"), &QPushButton::clicked, this, &TDualWaveGen::Button12Click);
    connect(Child<QPushButton>(this, "Button13"), &QPushButton::clicked, this, &TDualWaveGen::Button13Click);
    connect(ui_.Timer1, &QTimer::timeout, this, &TDualWaveGen::Timer1Timer);
    connect(ui_.Timer2, &QTimer::timeout, this, &TDualWaveGen::Timer2Timer);
    connect(ui_.WaveS1, &QAction::triggered, this, &TDualWaveGen::WaveS1Click);
    connect(Child<QAction>(this, "Exit1"), &QAction::triggered, this, &TDualWaveGen::Exit1Click);
}

// Keys act exactly as one click on their control: a disabled button ignores its key, and the
// handler runs its own checks. Window shortcuts are silent while a menu or a dialog is open.
void TDualWaveGen::BindKeys() {
    auto bind = [this](const QKeySequence& keys, auto action) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    auto click = [this](const char* name) {
        QPushButton* b = Child<QPushButton>(this, name);
        return [b] { b->click(); };
    };
    // The letter rows mirror the rows of "+" and "-", ten-thousands first.
    const std::array<std::pair<Qt::Key, const char*>, 10> digitKeys = {{
        {Qt::Key_Q, "Button1"},
        {Qt::Key_W, "Button2"},
        {Qt::Key_E, "Button3"},
        {Qt::Key_R, "Button4"},
        {Qt::Key_T, "Button9"},
        {Qt::Key_A, "Button5"},
        {Qt::Key_S, "Button6"},
        {Qt::Key_D, "Button7"},
        {Qt::Key_F, "Button8"},
        {Qt::Key_G, "Button10"},
    }};
    for (const auto& [key, name] : digitKeys) bind(QKeySequence(key), click(name));
    bind(QKeySequence(Qt::Key_Space), click("PlayBtn"));

    auto step = [](QSlider* s, QAbstractSlider::SliderAction a) { return [s, a] { s->triggerAction(a); }; };
    bind(QKeySequence(Qt::Key_Up), step(ui_.LeftVolBar, QAbstractSlider::SliderSingleStepAdd));
    bind(QKeySequence(Qt::Key_Down), step(ui_.LeftVolBar, QAbstractSlider::SliderSingleStepSub));
    bind(QKeySequence(Qt::Key_Right), step(ui_.TrackBar1, QAbstractSlider::SliderSingleStepAdd));
    bind(QKeySequence(Qt::Key_Left), step(ui_.TrackBar1, QAbstractSlider::SliderSingleStepSub));

    // Qt matches "+" typed with Shift (US "=", JIS ";") to Ctrl++ through the layout; Ctrl+= is
    // the same key unshifted on US layouts.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)})
        bind(keys, [this] { ZoomStep(+1); });
    bind(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { ZoomStep(-1); });
    bind(QKeySequence(Qt::CTRL | Qt::Key_0), click("Button12"));
}

// One zoom button larger or smaller than the one in use; at either end, that end's button again.
void TDualWaveGen::ZoomStep(int direction) {
    static constexpr std::array<const char*, 3> kSmallToLarge = {"Button11", "Button12", "Button13"};
    const int now = static_cast<int>(state_.zoomMode) - 1;
    const int next = std::clamp(now + direction, 0, 2);
    Child<QPushButton>(this, kSmallToLarge[static_cast<std::size_t>(next)])->click();
}

void TDualWaveGen::FormCreate() {
    InitGeneratorState(state_);
    ShowFrequency();
    ToneChange();
}

void TDualWaveGen::ShowFrequency() {
    ShowValue(ui_.GroupBox1, QString::number(state_.left.frequency) + QStringLiteral(" Hz"));
}

void TDualWaveGen::FormDestroy() {
    // Close the device and end its thread before the buffers it may read are freed.
    audio_.reset();
    ReleaseGeneratorState(state_);
}

void TDualWaveGen::closeEvent(QCloseEvent* event) {
    playback::FormClose(state_, *audio_);
    UpdatePlayControls();
    event->accept();
}

void TDualWaveGen::Exit1Click() {
    close();
}

void TDualWaveGen::ToneChange() {
    // While playing, buffer A belongs to the device and keeps its old tone; it is brought up to
    // the controls once the play has ended.
    toneStale_ = state_.playing;
    EraseWave();
    SynthWave(state_);
    // DrawWave runs in the paint event that EraseWave asked for, with the new traces.
}

void TDualWaveGen::RefreshAfterPlay() {
    if (toneStale_ && !state_.playing) ToneChange();
}

void TDualWaveGen::EraseWave() {
    // Every paint starts from the teal background, so the old trace goes with the next paint.
    ui_.PaintBox1->update();
}

void TDualWaveGen::DrawWave(QPainter& p) {
    const int width = kViewWidth;
    const int half = kViewHeight / 2;
    p.setPen(QPen(Qt::black, 0));
    p.drawLine(1, half + 1, width, half + 1);
    p.setPen(QPen(Qt::white, 0));
    p.drawLine(0, half, width - 1, half);
    QPolygon shadow, main;
    shadow.reserve(static_cast<int>(state_.shadowTrace.size()));
    main.reserve(static_cast<int>(state_.mainTrace.size()));
    for (const TracePoint& t : state_.shadowTrace) shadow << QPoint(t.x, t.y);
    for (const TracePoint& t : state_.mainTrace) main << QPoint(t.x, t.y);
    // Qt's aliased polyline may step past a vertex at a sharp turn; the points themselves
    // are drawn as well so every computed point shows.
    p.setPen(QPen(Qt::black, 0));
    p.drawPolyline(shadow);
    p.drawPoints(shadow);
    p.setPen(QPen(kYellow, 0));
    p.drawPolyline(main);
    p.drawPoints(main);
}

void TDualWaveGen::PaintBox1Paint(QPainter& p) {
    DrawWave(p);
}

void TDualWaveGen::ShowDigits() {
    for (std::size_t i = 0; i < 5; ++i) ShowDigit(i);
}

void TDualWaveGen::ShowDigit(std::size_t i) {
    QLabel* l = ui_.digitLabels[i];
    const QString old = l->text();
    l->setText(QString::number(state_.digitValues[i]));
    AnnounceValue(l, old);
}

void TDualWaveGen::VolUp(QObject* sender) {
    StepDigit(sender, +1);
}

void TDualWaveGen::VolDn(QObject* sender) {
    StepDigit(sender, -1);
}

// The sender's tag is the digit it changes. Digits stop at 9 and 0; nothing carries.
void TDualWaveGen::StepDigit(QObject* sender, int delta) {
    const int t = sender->property("tag").toInt();
    if (t < 1 || t > 5) return;
    int32_t& digit = state_.digitValues[static_cast<std::size_t>(t - 1)];
    if (delta > 0 ? digit >= 9 : digit <= 0) return;
    digit += delta;
    ShowDigit(static_cast<std::size_t>(t - 1));
    FreqChange();
}

void TDualWaveGen::FreqChange() {
    const auto& d = state_.digitValues;
    state_.left.frequency = 10000 * d[0] + 1000 * d[1] + 100 * d[2] + 10 * d[3] + d[4];
    if (state_.left.frequency > kMaxFrequency) {
        state_.left.frequency = kMaxFrequency;
        state_.digitValues = {2, 0, 0, 0, 0};
        ShowDigits();
    }
    if (state_.left.frequency < kMinFrequency) {
        state_.left.frequency = kMinFrequency;
        state_.digitValues = {0, 0, 0, 3, 5};
        ShowDigits();
    }
    state_.right.frequency = state_.left.frequency;
    ShowFrequency();
    ToneChange();
}

void TDualWaveGen::LeftVolBarChange() {
    const int pos = ui_.LeftVolBar->value();
    if (pos >= 0 && pos < static_cast<int>(kVolumeTable.size()))
        state_.left.amplitude = kVolumeTable[static_cast<std::size_t>(pos)];
    state_.right.amplitude = state_.left.amplitude;
    ToneChange();
}

void TDualWaveGen::Button11Click() {
    SetZoom(ZoomMode::Quarter, QStringLiteral("1/4 x"));
}

void TDualWaveGen::Button12Click() {
    SetZoom(ZoomMode::Normal, QStringLiteral("1 x"));
}

void TDualWaveGen::Button13Click() {
    SetZoom(ZoomMode::Fourfold, QStringLiteral("4 x"));
}

void TDualWaveGen::SetZoom(ZoomMode zoom, const QString& caption) {
    state_.zoomMode = zoom;
    const QString old = ui_.Label10->text();
    ui_.Label10->setText(caption);
    AnnounceValue(ui_.Label10, old);
    ToneChange();
}

void TDualWaveGen::PlayBtnClick() {
    if (state_.playing) return;
    ui_.Timer1->setInterval(2000);
    BeginTimedPlay(20);
}

void TDualWaveGen::Button14Click() {
    if (state_.playing) return;
    BeginTimedPlay(ui_.Timer1->interval() / 100);
}

void TDualWaveGen::BeginTimedPlay(int tenths) {
    ui_.ProgressBar1->setMaximum(tenths);
    state_.progressCount = 0;
    ui_.Button14->setEnabled(false);
    ui_.PlayBtn->setEnabled(false);
    ui_.Timer1->start();
    ui_.Timer2->start();
    Start();
}

void TDualWaveGen::TrackBar1Change() {
    // On a running timer this restarts its count, so the play lasts the new time from now.
    ui_.Timer1->setInterval(ui_.TrackBar1->value() * 1000);
}

void TDualWaveGen::Timer2Timer() {
    ++state_.progressCount;
    // The count passes the maximum when the timer track bar lengthens a play. QProgressBar
    // would ignore those values and stay full anyway; the clamp only says so outright.
    ui_.ProgressBar1->setValue(std::min(state_.progressCount, ui_.ProgressBar1->maximum()));
}

void TDualWaveGen::Timer1Timer() {
    if (!state_.playing) return;
    Stop();
}

void TDualWaveGen::Start() {
    const OutputResult result = playback::Start(state_, *audio_);
    UpdatePlayControls();
    if (result != kOutputOk) {
        dialogs_->Warning(this, QStringLiteral("音源が対応できません！"));
        return;
    }
    ui_.WaveS1->setEnabled(true);
}

void TDualWaveGen::Stop() {
    playback::Stop(state_, *audio_);
    // The reset has taken both buffers back from the device, so buffer A may be refilled now,
    // before a save that stopped the play writes it.
    RefreshAfterPlay();
    UpdatePlayControls();
}

void TDualWaveGen::OnDeviceNotification(const DeviceNotification& n) {
    if (!audio_) return;
    playback::Dispatch(state_, *audio_, n);
    RefreshAfterPlay();  // a lost device ends the play here
    UpdatePlayControls();
}

void TDualWaveGen::UpdatePlayControls() {
    if (state_.playing) {
        ui_.PlayBtn->setEnabled(false);
        ui_.Button14->setEnabled(false);
        return;
    }
    // Whatever ended the play (the timer, a save, a failed open, a lost device), nothing
    // stays disabled or armed.
    ui_.ProgressBar1->setValue(0);
    ui_.PlayBtn->setEnabled(true);
    ui_.Button14->setEnabled(true);
    ui_.Timer1->stop();
    ui_.Timer2->stop();
}

void TDualWaveGen::WaveS1Click() {
    if (state_.playing) Stop();
    const QString proposed = QString::fromStdString(ProposedWaveName(state_.left.frequency));
    const QString initial = QDir(lastSaveFolder_).filePath(proposed);
    const std::optional<QString> chosen = dialogs_->AskSaveFileName(
        this, QStringLiteral("Wave 保存"), QStringLiteral("WAVE（.wav）"), QStringLiteral("*.wav"), initial);
    if (!chosen) return;
    QString name = *chosen;
    const std::string utf8 = name.toStdString();
    const std::string_view ext = FileExtension(utf8);
    if (ext.empty())
        name += QStringLiteral(".wav");
    else if (ext != ".wav") {
        dialogs_->Information(this, QStringLiteral("拡張子を.wavで保存してください！"));
        return;
    }
    lastSaveFolder_ = QFileInfo(name).absolutePath();
    if (WaveNameExists(name.toStdString()) &&
        !dialogs_->AskYesNo(this, QStringLiteral("同じファイルがあります,上書きしてよいですか！")))
        return;
    SaveTo(name);
}

void TDualWaveGen::SaveTo(const QString& name) {
    const std::filesystem::path path(name.toStdString());
    const WaveWriteResult result = WriteWaveFile(path, state_, writeOptions_);
    if (result.ok()) return;
    dialogs_->Warning(this, QStringLiteral("ファイルを保存できませんでした。\n") + name +
                                QStringLiteral("\n") +
                                QString::fromStdString(DescribeWaveWriteError(result)));
}

}  // namespace quarnel
