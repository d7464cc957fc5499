#include <gtest/gtest.h>

#include <string>

#include "FakeFace.h"

namespace quarnel::testing {
namespace {

constexpr const char* kWrongExtension = "拡張子を.wavで保存してください！";
constexpr const char* kAskReplace = "同じファイルがあります,上書きしてよいですか！";

// Every dialog in these tests is answered later, after the call that opened it has returned.
struct SaveFixture : FormFixture {
    explicit SaveFixture(std::string separators = "/") : FormFixture("/home/pupil", std::move(separators)) {
        Play();
        EndPlay();
    }
};

TEST(FormSave, TheDialogProposesTheFrequencysName) {
    for (const auto& [raises, proposed] : {std::pair{0, "440Hz.wav"}, std::pair{2, "20000Hz.wav"}}) {
        SaveFixture f;
        for (int i = 0; i < raises; ++i) f.form->Click("Button1");
        f.form->Click("WaveS1");
        const FakeFace::Dialog& d = f.face.pending.front();
        ASSERT_EQ(d.kind, "save");
        EXPECT_EQ(d.request.proposed, std::string("/home/pupil/") + proposed);
        EXPECT_EQ(d.request.title, "Wave 保存");
        EXPECT_EQ(d.request.filterDescription, "WAVE（.wav）");
        EXPECT_EQ(d.request.filterPattern, "*.wav");
    }
}

TEST(FormSave, WithoutFoldersTheNameIsProposedAlone) {
    FormFixture f;
    f.Play();
    f.EndPlay();
    f.form->Click("WaveS1");
    EXPECT_EQ(f.face.pending.front().request.proposed, "440Hz.wav");
    f.face.AnswerSave("tone");
    f.face.FinishStore();
    f.form->Click("WaveS1");
    EXPECT_EQ(f.face.pending.front().request.proposed, "440Hz.wav");
}

// Finding the folder may load system libraries, so it is asked when the first dialog opens, and
// once: a cancelled dialog asks nothing more, a chosen folder replaces it.
TEST(FormSave, TheFolderIsAskedWhenTheFirstDialogOpensAndOnce) {
    SaveFixture f;
    EXPECT_EQ(f.foldersAsked, 0);
    f.form->Click("WaveS1");
    EXPECT_EQ(f.foldersAsked, 1);
    EXPECT_EQ(f.face.pending.front().request.proposed, "/home/pupil/440Hz.wav");
    f.face.AnswerSave(std::nullopt);
    f.form->Click("WaveS1");
    EXPECT_EQ(f.face.pending.front().request.proposed, "/home/pupil/440Hz.wav");
    f.face.AnswerSave("/d/tone.wav");
    f.face.FinishStore();
    f.form->Click("WaveS1");
    EXPECT_EQ(f.face.pending.front().request.proposed, "/d/440Hz.wav");
    EXPECT_EQ(f.foldersAsked, 1);
}

TEST(FormSave, ExtensionRules) {
    const struct {
        const char* chosen;
        const char* stored;  // empty: refused
    } cases[] = {
        {"/d/tone", "/d/tone.wav"},          {"/d/tone.WAV", ""},
        {"/d/a.b.wav", "/d/a.b.wav"},        {"/d/tone.wav.txt", ""},
        {"/d/my.dir/tone", "/d/my.dir/tone.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        SaveFixture f;
        f.form->Click("WaveS1");
        f.face.AnswerSave(c.chosen);
        if (!*c.stored) {
            ASSERT_EQ(f.face.pending.size(), std::size_t{1});
            EXPECT_EQ(f.face.pending.front().kind, "information");
            EXPECT_EQ(f.face.pending.front().text, kWrongExtension);
            EXPECT_EQ(f.face.pending.front().title, "情報");
            f.face.Acknowledge("information");
            EXPECT_TRUE(f.face.files.empty());
            continue;
        }
        f.face.FinishStore();
        ASSERT_EQ(f.face.files.size(), std::size_t{1});
        const std::vector<uint8_t>& bytes = f.face.files.at(c.stored);
        EXPECT_EQ(bytes.size(), std::size_t{88506});
        EXPECT_EQ(DataOf(bytes), BufferABytes(f.State().bufferA));
        EXPECT_TRUE(f.face.pending.empty());
    }
}

TEST(FormSave, ACancelledDialogDoesNothing) {
    SaveFixture f;
    const SampleBuffer before = f.State().bufferA;
    f.form->Click("WaveS1");
    f.face.AnswerSave(std::nullopt);
    EXPECT_TRUE(f.face.pending.empty());
    EXPECT_TRUE(f.face.files.empty());
    EXPECT_EQ(f.State().bufferA, before);
    f.form->Click("WaveS1");  // still opens where it did
    EXPECT_EQ(f.face.pending.front().request.proposed, "/home/pupil/440Hz.wav");
}

TEST(FormSave, AnExistingFileIsReplacedOnlyAfterYes) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        SaveFixture f;
        f.face.existing.insert("/d/tone.wav");
        f.form->Click("WaveS1");
        f.face.AnswerSave("/d/tone.wav");
        ASSERT_EQ(f.face.pending.front().kind, "question");
        EXPECT_EQ(f.face.pending.front().text, kAskReplace);
        EXPECT_EQ(f.face.pending.front().title, "情報");  // a question is titled as information is
        EXPECT_TRUE(f.form->DialogOpen());
        f.face.AnswerYesNo(yes);
        if (yes) f.face.FinishStore();
        EXPECT_EQ(f.face.files.count("/d/tone.wav"), yes ? 1u : 0u);
        EXPECT_TRUE(f.face.pending.empty());
        EXPECT_FALSE(f.form->DialogOpen());
    }
}

TEST(FormSave, AFailedStoreSaysWhyAndNamesTheFile) {
    SaveFixture f;
    f.form->Click("WaveS1");
    f.face.AnswerSave("/d/tone.wav");
    f.face.FinishStore("ディスクの空きが足りません。");
    ASSERT_EQ(f.face.pending.size(), std::size_t{1});
    EXPECT_EQ(f.face.pending.front().kind, "warning");
    EXPECT_EQ(f.face.pending.front().text, "ファイルを保存できませんでした。\n/d/tone.wav\nディスクの空きが足りません。");
    EXPECT_EQ(f.face.pending.front().title, "警告");
    f.face.Acknowledge("warning");
    EXPECT_FALSE(f.form->DialogOpen());
}

TEST(FormSave, TheBytesAreBufferAAsItStandsWithTheDate) {
    SaveFixture f;
    f.form->Click("Button7");  // 340 Hz, refilled while idle
    const SampleBuffer before = f.State().bufferA;
    const int32_t phase = f.State().left.phase;
    f.form->Click("WaveS1");
    f.face.AnswerSave("/d/now.wav");
    f.face.FinishStore();
    const std::vector<uint8_t>& bytes = f.face.files.at("/d/now.wav");
    EXPECT_EQ(DataOf(bytes), BufferABytes(before));
    EXPECT_EQ(std::string(bytes.begin() + 88464, bytes.begin() + 88475), std::string("2026-12-24\0", 11));
    EXPECT_EQ(f.State().bufferA, before);  // nothing refilled for the save
    EXPECT_EQ(f.State().left.phase, phase);
}

// The dialog opens where the last save went; a cancelled dialog or a refused name does not move it.
TEST(FormSave, TheDialogReopensInTheLastFolder) {
    for (const auto& [chosen, next] :
         {std::pair{"/d/my.dir/first.wav", "/d/my.dir/440Hz.wav"}, std::pair{"/first.wav", "/440Hz.wav"}}) {
        SCOPED_TRACE(chosen);
        SaveFixture f;
        f.form->Click("WaveS1");
        f.face.AnswerSave(chosen);
        f.face.FinishStore();
        f.form->Click("WaveS1");
        EXPECT_EQ(f.face.pending.front().request.proposed, next);
        f.face.AnswerSave("/elsewhere/x.txt");
        f.face.Acknowledge("information");
        f.form->Click("WaveS1");
        EXPECT_EQ(f.face.pending.front().request.proposed, next);
    }
}

// Where either separator ends a folder: a dot in a folder is no extension, the folder keeps its
// separator (a drive's root stays a root), and the proposed name joins with the platform's own.
TEST(FormSave, BackslashSeparatedNamesOnAPlatformThatHasThem) {
    struct Case {
        const char* chosen;
        const char* stored;
        const char* reopened;
    };
    for (const Case& c : {Case{"C:\\a.dir\\tone", "C:\\a.dir\\tone.wav", "C:\\a.dir\\440Hz.wav"},
                          Case{"C:\\tone.wav", "C:\\tone.wav", "C:\\440Hz.wav"},
                          Case{"D:/x.y/tone", "D:/x.y/tone.wav", "D:/x.y/440Hz.wav"}}) {
        SCOPED_TRACE(c.chosen);
        SaveFixture f("\\/");
        f.form->Click("WaveS1");
        f.face.AnswerSave(c.chosen);
        f.face.FinishStore();
        EXPECT_EQ(f.face.files.count(c.stored), 1u);
        f.form->Click("WaveS1");
        EXPECT_EQ(f.face.pending.front().request.proposed, c.reopened);
    }
}

TEST(FormSave, SavingDuringATimedPlayStopsItAtOnce) {
    SaveFixture f;
    f.Play();
    f.form->TimerFired("Timer2");
    const int resets = f.fake->ResetCalls();
    f.form->Click("WaveS1");
    EXPECT_EQ(f.fake->ResetCalls(), resets + 1);
    EXPECT_FALSE(f.State().playing);
    EXPECT_TRUE(f.face.enabled["PlayBtn"]);
    f.face.AnswerSave("/d/during.wav");
    f.face.FinishStore();
    EXPECT_EQ(f.face.files.count("/d/during.wav"), 1u);
}

// A browser may answer after the window has gone; nothing must run then.
TEST(FormSave, AnAnswerAfterTheFormHasGoneIsDropped) {
    auto f = std::make_unique<SaveFixture>();
    f->form->Click("WaveS1");
    FakeFace::Dialog d = f->face.Take("save");
    f->form.reset();
    d.answerName("/d/late.wav");
    EXPECT_TRUE(f->face.pending.empty());
}

}  // namespace
}  // namespace quarnel::testing
