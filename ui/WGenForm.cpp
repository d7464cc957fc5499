#include "ui/WGenForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <filesystem>

#include "export/SaveName.h"
#include "export/WaveFile.h"
#include "playback/Playback.h"
#include "view/Trace.h"

namespace quarnel {

namespace {

const QColor kTeal(0, 128, 128);
const QColor kYellow(255, 255, 0);

// Children inherit the window's button-face background role, so a coloured control needs
// its own role as well as its colour.
void SetBackground(QWidget* w, const QColor& colour) {
    w->setAutoFillBackground(true);
    w->setBackgroundRole(QPalette::Window);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
}

constexpr std::array<double, 11> kVolumeTable = {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0};

QFont PixelFont(const QFont& base, int pixels, bool bold = false) {
    QFont f = base;
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

void Describe(QWidget* w, const QString& name, const QString& description) {
    w->setAccessibleName(name);
    w->setAccessibleDescription(description);
}

QMessageBox::StandardButton RunBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                   const QString& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, title, text, buttons, parent);
    if (auto* b = box.button(QMessageBox::Ok)) b->setText(QStringLiteral("OK"));
    if (auto* b = box.button(QMessageBox::Yes)) b->setText(QStringLiteral("はい(&Y)"));
    if (auto* b = box.button(QMessageBox::No)) b->setText(QStringLiteral("いいえ(&N)"));
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

class QtDialogs final : public Dialogs {
public:
    std::optional<QString> AskSaveFileName(QWidget* parent, const QString& title, const QString& description,
                                           const QString& pattern, const QString& proposed) override {
        QFileDialog dialog(parent, title);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The save command asks about replacing a file itself and adds ".wav" itself.
        dialog.setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::HideNameFilterDetails |
                          QFileDialog::DontUseNativeDialog);
        dialog.setDefaultSuffix(QString());
        dialog.setNameFilter(description + QStringLiteral(" (") + pattern + QStringLiteral(")"));
        dialog.selectFile(proposed);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().constFirst();
    }
    void Information(QWidget* parent, const QString& text) override {
        RunBox(parent, QMessageBox::Information, QStringLiteral("情報"), text, QMessageBox::Ok);
    }
    bool AskYesNo(QWidget* parent, const QString& text) override {
        return RunBox(parent, QMessageBox::Information, QStringLiteral("情報"), text,
                      QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    void Warning(QWidget* parent, const QString& text) override {
        RunBox(parent, QMessageBox::Warning, QStringLiteral("警告"), text, QMessageBox::Ok);
    }
};

}  // namespace

std::unique_ptr<Dialogs> MakeQtDialogs() { return std::make_unique<QtDialogs>(); }

PaintBox::PaintBox(QWidget* parent, std::function<void(QPainter&)> paint)
    : QWidget(parent), paint_(std::move(paint)) {
    SetBackground(this, kTeal);
}

void PaintBox::paintEvent(QPaintEvent*) {
    if (!paint_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    paint_(painter);
}

TDualWaveGen::TDualWaveGen(AudioOutputFactory audio, std::unique_ptr<Dialogs> dialogs, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs ? std::move(dialogs) : MakeQtDialogs()) {
    // Notifications come from the device's thread; they are handled here, on the UI thread,
    // one at a time and in the order they were posted.
    NotificationPoster post = [this](const DeviceNotification& n) {
        QMetaObject::invokeMethod(this, [this, n] { OnDeviceNotification(n); }, Qt::QueuedConnection);
    };
    audio_ = audio ? audio(std::move(post)) : MakeDesktopAudioOutput(std::move(post));

    setWindowTitle(QStringLiteral("正弦波発信器　Quarnel"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    setFont(font);
    lastSaveFolder_ = QDir::homePath();

    BuildMenu();
    BuildControls();
    FormCreate();
}

TDualWaveGen::~TDualWaveGen() { FormDestroy(); }

void TDualWaveGen::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    FileF1 = bar->addMenu(QStringLiteral("ファイル(&F)"));
    FileF1->setObjectName(QStringLiteral("FileF1"));
    WaveS1 = FileF1->addAction(QStringLiteral("Wave 保存(&S)"));
    WaveS1->setObjectName(QStringLiteral("WaveS1"));
    WaveS1->setEnabled(false);
    N1 = FileF1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Exit1 = FileF1->addAction(QStringLiteral("終了(&X)"));
    Exit1->setObjectName(QStringLiteral("Exit1"));
    Edit1 = bar->addMenu(QStringLiteral("編集(&E)"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    N3 = Edit1->addAction(QStringLiteral("プログラム(&P)"));
    N3->setObjectName(QStringLiteral("N3"));
    N3->setVisible(false);
    About1 = bar->addMenu(QStringLiteral("ヘルプ(&H)"));
    About1->setObjectName(QStringLiteral("About1"));
    N2 = About1->addAction(QStringLiteral("バージョン情報（β０．９４）"));
    N2->setObjectName(QStringLiteral("N2"));

    connect(WaveS1, &QAction::triggered, this, &TDualWaveGen::WaveS1Click);
    connect(Exit1, &QAction::triggered, this, &TDualWaveGen::Exit1Click);
}

void TDualWaveGen::BuildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(633, 561);
    client->setAutoFillBackground(true);
    client->setBackgroundRole(QPalette::Button);
    setCentralWidget(client);

    const QFont base = font();
    auto place = [](QWidget* w, const char* name, int x, int y, int width, int height) {
        w->setObjectName(QString::fromLatin1(name));
        w->setGeometry(x, y, width, height);
    };
    auto button = [&](QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h) {
        auto* b = new QPushButton(caption, parent);
        place(b, name, x, y, w, h);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    auto label = [&](QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h) {
        auto* l = new QLabel(caption, parent);
        place(l, name, x, y, w, h);
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    // Scale marks size themselves to their text, so a wider fallback font does not clip "10".
    auto mark = [&](QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h) {
        QLabel* l = label(parent, name, caption, x, y, w, h);
        l->resize(std::max(w, l->fontMetrics().horizontalAdvance(caption) + 1), h);
        return l;
    };
    auto slider = [&](QWidget* parent, const char* name, int x, int y, int lo, int hi, int pos) {
        auto* s = new QSlider(Qt::Horizontal, parent);
        place(s, name, x, y, 185, 33);
        s->setRange(lo, hi);
        s->setValue(pos);
        s->setPageStep(1);
        s->setSingleStep(1);
        s->setTickInterval(1);
        s->setTickPosition(QSlider::TicksBothSides);
        s->setFocusPolicy(Qt::NoFocus);
        return s;
    };

    GroupBox1 = new QGroupBox(QStringLiteral("周波数（Hz)"), client);
    place(GroupBox1, "GroupBox1", 8, 8, 209, 137);
    Describe(GroupBox1, QStringLiteral("周波数"), QStringLiteral("五けたの数字で周波数（ヘルツ）を決めます"));

    static const char* kDigitNames[] = {"万の位", "千の位", "百の位", "十の位", "一の位"};
    static const char* kLabelNames[] = {"Label1", "Label2", "Label3", "Label4", "Label6"};
    static const char* kCaptions[] = {"0", "0", "4", "4", "0"};
    static const char* kUpNames[] = {"Button1", "Button2", "Button3", "Button4", "Button9"};
    static const char* kDownNames[] = {"Button5", "Button6", "Button7", "Button8", "Button10"};
    std::array<QPushButton*, 5> ups{}, downs{};
    for (int i = 0; i < 5; ++i) {
        const int x = 24 + 32 * i;
        const QString digit = QString::fromUtf8(kDigitNames[i]);
        QLabel* l = label(GroupBox1, kLabelNames[i], QString::fromLatin1(kCaptions[i]), x, 56, 25, 33);
        l->setAlignment(Qt::AlignCenter);
        l->setFont(PixelFont(base, 16, true));
        SetBackground(l, Qt::black);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        l->setPalette(p);
        Describe(l, digit, QStringLiteral("周波数の") + digit + QStringLiteral("の数字"));
        digitLabels_[i] = l;

        ups[i] = button(GroupBox1, kUpNames[i], QStringLiteral("+"), x, 32, 25, 25);
        downs[i] = button(GroupBox1, kDownNames[i], QStringLiteral("-"), x, 88, 25, 25);
        for (QPushButton* b : {ups[i], downs[i]}) {
            b->setFont(PixelFont(base, 16));
            b->setProperty("tag", i + 1);
        }
        Describe(ups[i], digit + QStringLiteral("を上げる"),
                 QStringLiteral("周波数の") + digit + QStringLiteral("を一つ上げます"));
        Describe(downs[i], digit + QStringLiteral("を下げる"),
                 QStringLiteral("周波数の") + digit + QStringLiteral("を一つ下げます"));
        connect(ups[i], &QPushButton::clicked, this, [this, b = ups[i]] { VolUp(b); });
        connect(downs[i], &QPushButton::clicked, this, [this, b = downs[i]] { VolDn(b); });
    }
    Label1 = digitLabels_[0];
    Label2 = digitLabels_[1];
    Label3 = digitLabels_[2];
    Label4 = digitLabels_[3];
    Label6 = digitLabels_[4];
    Button1 = ups[0], Button2 = ups[1], Button3 = ups[2], Button4 = ups[3], Button9 = ups[4];
    Button5 = downs[0], Button6 = downs[1], Button7 = downs[2], Button8 = downs[3], Button10 = downs[4];

    Label5 = label(GroupBox1, "Label5", QStringLiteral("Hz"), 184, 72, 19, 16);
    Label5->setFont(PixelFont(base, 16, true));
    Describe(Label5, QStringLiteral("ヘルツ"), QStringLiteral("周波数の単位"));

    GroupBox2 = new QGroupBox(QStringLiteral("音量"), client);
    place(GroupBox2, "GroupBox2", 232, 8, 217, 81);
    Describe(GroupBox2, QStringLiteral("音量"), QStringLiteral("音の大きさを０から１０の十一段階で決めます"));
    Label7 = mark(GroupBox2, "Label7", QStringLiteral("0"), 23, 56, 6, 12);
    Label8 = mark(GroupBox2, "Label8", QStringLiteral("5"), 106, 56, 6, 12);
    Label9 = mark(GroupBox2, "Label9", QStringLiteral("10"), 186, 56, 12, 12);
    for (QLabel* l : {Label7, Label8, Label9})
        Describe(l, QStringLiteral("音量の目盛り ") + l->text(), QStringLiteral("音量のつまみの目盛り"));

    // Drawn over its group box, as a child of the window.
    LeftVolBar = slider(client, "LeftVolBar", 248, 30, 0, 10, 2);
    Describe(LeftVolBar, QStringLiteral("音量"), QStringLiteral("音の大きさ。０で無音、１０で最大"));
    connect(LeftVolBar, &QSlider::valueChanged, this, &TDualWaveGen::LeftVolBarChange);

    PlayBtn = button(client, "PlayBtn", QStringLiteral("２秒間発信"), 464, 16, 97, 65);
    Describe(PlayBtn, QStringLiteral("２秒間発信"), QStringLiteral("いまの周波数と音量の音を２秒間鳴らします"));
    connect(PlayBtn, &QPushButton::clicked, this, &TDualWaveGen::PlayBtnClick);

    GroupBox3 = new QGroupBox(QStringLiteral("タイマー"), client);
    place(GroupBox3, "GroupBox3", 232, 96, 217, 81);
    Describe(GroupBox3, QStringLiteral("タイマー"), QStringLiteral("タイマー発信の秒数を決めます"));
    TrackBar1 = slider(GroupBox3, "TrackBar1", 16, 20, 1, 11, 2);
    Describe(TrackBar1, QStringLiteral("タイマーの秒数"), QStringLiteral("タイマー発信で鳴らす秒数。１から１１秒"));
    connect(TrackBar1, &QSlider::valueChanged, this, &TDualWaveGen::TrackBar1Change);
    Label11 = mark(GroupBox3, "Label11", QStringLiteral("1"), 23, 54, 6, 12);
    Label12 = mark(GroupBox3, "Label12", QStringLiteral("6"), 106, 54, 6, 12);
    Label13 = mark(GroupBox3, "Label13", QStringLiteral("11"), 186, 54, 12, 12);
    for (QLabel* l : {Label11, Label12, Label13})
        Describe(l, QStringLiteral("タイマーの目盛り ") + l->text(), QStringLiteral("タイマーのつまみの目盛り（秒）"));

    Button14 = button(client, "Button14", QStringLiteral("タイマー発信"), 464, 104, 97, 65);
    Describe(Button14, QStringLiteral("タイマー発信"), QStringLiteral("タイマーの秒数だけ音を鳴らします"));
    Button14->setVisible(false);
    connect(Button14, &QPushButton::clicked, this, &TDualWaveGen::Button14Click);

    ProgressBar1 = new QProgressBar(client);
    place(ProgressBar1, "ProgressBar1", 8, 160, 209, 17);
    ProgressBar1->setRange(0, 30);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    Describe(ProgressBar1, QStringLiteral("発信の経過"), QStringLiteral("鳴らしている時間の経過"));

    Button13 = button(client, "Button13", QStringLiteral("4 x"), 576, 16, 41, 33);
    Button12 = button(client, "Button12", QStringLiteral("1 x"), 576, 56, 41, 33);
    Button11 = button(client, "Button11", QStringLiteral("1/4 x"), 576, 96, 41, 33);
    Describe(Button13, QStringLiteral("波形を４倍に拡大"), QStringLiteral("波形を約７ミリ秒分、大きく表示します"));
    Describe(Button12, QStringLiteral("波形を等倍で表示"), QStringLiteral("波形を約２８ミリ秒分表示します"));
    Describe(Button11, QStringLiteral("波形を４分の１に縮小"), QStringLiteral("波形を約１１２ミリ秒分表示します"));
    connect(Button11, &QPushButton::clicked, this, &TDualWaveGen::Button11Click);
    connect(Button12, &QPushButton::clicked, this, &TDualWaveGen::Button12Click);
    connect(Button13, &QPushButton::clicked, this, &TDualWaveGen::Button13Click);

    Label10 = label(client, "Label10", QStringLiteral("1 x"), 576, 144, 41, 32);
    Label10->setAlignment(Qt::AlignCenter);
    Label10->setFont(PixelFont(base, 13));
    SetBackground(Label10, Label10->palette().color(QPalette::HighlightedText));
    {
        QPalette p = Label10->palette();
        p.setColor(QPalette::WindowText, Qt::black);
        Label10->setPalette(p);
    }
    Describe(Label10, QStringLiteral("表示倍率"), QStringLiteral("波形表示のいまの倍率"));

    auto* panel = new QWidget(client);
    place(panel, "Panel2", 8, 184, 617, 369);
    SetBackground(panel, kTeal);
    Panel2 = panel;
    Describe(Panel2, QStringLiteral("波形"), QStringLiteral("波形表示の枠"));

    PaintBox1 = new PaintBox(panel, [this](QPainter& p) { PaintBox1Paint(p); });
    place(PaintBox1, "PaintBox1", 1, 8, 616, 337);
    Describe(PaintBox1, QStringLiteral("波形表示"),
             QStringLiteral("いまの音の波形。黄色の線が波形、白い線が中心です"));
    PaintBox2 = new PaintBox(panel, [this](QPainter& p) { PaintBox1Paint(p); });
    place(PaintBox2, "PaintBox2", -7, 400, 616, 33);
    PaintBox2->setVisible(false);
    PaintBox3 = new PaintBox(panel, [this](QPainter& p) { PaintBox1Paint(p); });
    place(PaintBox3, "PaintBox3", -7, 400, 616, 33);
    PaintBox3->setVisible(false);
    HrznScrollBar = new QScrollBar(Qt::Horizontal, panel);
    place(HrznScrollBar, "HrznScrollBar", 1, 351, 615, 17);
    HrznScrollBar->setVisible(false);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setTimerType(Qt::PreciseTimer);  // two seconds must be two seconds
    Timer1->setInterval(3000);
    connect(Timer1, &QTimer::timeout, this, &TDualWaveGen::Timer1Timer);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setTimerType(Qt::PreciseTimer);
    Timer2->setInterval(100);
    connect(Timer2, &QTimer::timeout, this, &TDualWaveGen::Timer2Timer);

    // A fixed window: the client area stays 633 x 561 below the menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TDualWaveGen::FormCreate() {
    InitGeneratorState(state_);
    ToneChange();
}

void TDualWaveGen::FormDestroy() {
    // Close the device and end its thread before the buffers it may read are freed.
    audio_.reset();
    ReleaseGeneratorState(state_);
}

void TDualWaveGen::closeEvent(QCloseEvent* event) {
    FormClose(state_, *audio_);
    UpdatePlayControls();
    event->accept();
}

void TDualWaveGen::Exit1Click() { close(); }

void TDualWaveGen::ToneChange() {
    EraseWave();
    SynthWave(state_);
    // DrawWave runs in the paint event that EraseWave asked for, with the new traces.
}

void TDualWaveGen::EraseWave() {
    // Every paint starts from the teal background, so the old trace goes with the next paint.
    PaintBox1->update();
}

void TDualWaveGen::DrawWave(QPainter& p) {
    const int width = PaintBox1->width();
    const int half = PaintBox1->height() / 2;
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

void TDualWaveGen::PaintBox1Paint(QPainter& p) { DrawWave(p); }

void TDualWaveGen::ShowDigits() {
    for (std::size_t i = 0; i < 5; ++i) digitLabels_[i]->setText(QString::number(state_.digitValues[i]));
}

void TDualWaveGen::VolUp(QObject* sender) { StepDigit(sender, +1); }

void TDualWaveGen::VolDn(QObject* sender) { StepDigit(sender, -1); }

// The sender's tag is the digit it changes. Digits stop at 9 and 0; nothing carries.
void TDualWaveGen::StepDigit(QObject* sender, int delta) {
    const int t = sender->property("tag").toInt();
    if (t < 1 || t > 5) return;
    int32_t& digit = state_.digitValues[static_cast<std::size_t>(t - 1)];
    if (delta > 0 ? digit >= 9 : digit <= 0) return;
    digit += delta;
    digitLabels_[static_cast<std::size_t>(t - 1)]->setText(QString::number(digit));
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
    ToneChange();
}

void TDualWaveGen::LeftVolBarChange() {
    const int pos = LeftVolBar->value();
    if (pos >= 0 && pos < static_cast<int>(kVolumeTable.size()))
        state_.left.amplitude = kVolumeTable[static_cast<std::size_t>(pos)];
    state_.right.amplitude = state_.left.amplitude;
    ToneChange();
}

void TDualWaveGen::Button11Click() { SetZoom(1, QStringLiteral("1/4 x")); }

void TDualWaveGen::Button12Click() { SetZoom(2, QStringLiteral("1 x")); }

void TDualWaveGen::Button13Click() { SetZoom(3, QStringLiteral("4 x")); }

void TDualWaveGen::SetZoom(ZoomMode zoom, const QString& caption) {
    state_.zoomMode = zoom;
    Label10->setText(caption);
    ToneChange();
}

void TDualWaveGen::PlayBtnClick() {
    if (state_.playing) return;
    Timer1->setInterval(2000);
    BeginTimedPlay(20);
}

void TDualWaveGen::Button14Click() {
    if (state_.playing) return;
    BeginTimedPlay(Timer1->interval() / 100);
}

void TDualWaveGen::BeginTimedPlay(int tenths) {
    ProgressBar1->setMaximum(tenths);
    state_.progressCount = 0;
    Button14->setEnabled(false);
    PlayBtn->setEnabled(false);
    Timer1->start();
    Timer2->start();
    Start();
}

void TDualWaveGen::TrackBar1Change() {
    // On a running timer this restarts its count, so the play lasts the new time from now.
    Timer1->setInterval(TrackBar1->value() * 1000);
}

void TDualWaveGen::Timer2Timer() {
    ++state_.progressCount;
    // QProgressBar ignores values above its maximum; the bar should stand full instead.
    ProgressBar1->setValue(std::min(state_.progressCount, ProgressBar1->maximum()));
}

void TDualWaveGen::Timer1Timer() {
    if (!state_.playing) return;
    Stop();
}

void TDualWaveGen::Start() {
    const int result = quarnel::Start(state_, *audio_);
    UpdatePlayControls();
    if (result != kOutputOk) {
        dialogs_->Warning(this, QStringLiteral("音源が対応できません！"));
        return;
    }
    WaveS1->setEnabled(true);
}

void TDualWaveGen::Stop() {
    quarnel::Stop(state_, *audio_);
    UpdatePlayControls();
}

void TDualWaveGen::OnDeviceNotification(const DeviceNotification& n) {
    if (!audio_) return;
    Dispatch(state_, *audio_, n);
    UpdatePlayControls();
}

void TDualWaveGen::UpdatePlayControls() {
    if (state_.playing) {
        PlayBtn->setEnabled(false);
        Button14->setEnabled(false);
        return;
    }
    // Whatever ended the play (the timer, a save, a failed open, a lost device), nothing
    // stays disabled or armed.
    ProgressBar1->setValue(0);
    PlayBtn->setEnabled(true);
    Button14->setEnabled(true);
    Timer1->stop();
    Timer2->stop();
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
    if (ext.empty()) name += QStringLiteral(".wav");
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
    dialogs_->Warning(this, QStringLiteral("ファイルを保存できませんでした。\n") + name + QStringLiteral("\n") +
                                QString::fromStdString(DescribeWaveWriteError(result)));
}

}  // namespace quarnel
