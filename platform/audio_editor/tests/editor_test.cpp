/*
 * Tests how the editor opens files, refuses bad ones, converts between positions and milliseconds,
 * holds the selection, and copies, pastes and loops audio. Each source file is built from a
 * generated WAV tone, either used as is or fed to an external encoder command whose $IN and $OUT
 * are filled in. The checks then cover the sample rate, channel count and length that were
 * decoded. LoadedEditorTest writes a WAV into a temporary directory and opens it in one long-lived
 * editor, so a second load replaces the first clip in the same editor. Every refusal is expected
 * as an EditorError.
 */
#include "audio_editor/audio_editor.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using audio_editor::Editor;
using audio_editor::EditorError;

namespace {

// name is both the test name and the output file's extension; expectedFrames is checked within
// tolerance because lossy encoders pad or trim, and a tolerance of 0 means the length must be
// exact.
struct SourceCase {
    const char* name;
    // Makes the file from a WAV source; empty means the WAV itself.
    const char* command;
    int sampleRate;
    int channels;
    int64_t expectedFrames;
    int64_t tolerance;
};

// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

class OpenFileTest : public testing::TestWithParam<SourceCase> {};

TEST_P(OpenFileTest, DecodesTheFirstAudioStreamAndReleasesTheFile) {
    const SourceCase& c = GetParam();
    fixtures::TempDir dir;
    std::string wav = dir.file("source.wav");
    // 88200 frames at 44100 Hz is two seconds of stereo tone.
    fixtures::writeWav(wav, 44100, 2, 88200, fixtures::tone(44100, 440));
    std::string path = wav;
    // An empty command has '\0' as its first character, so the WAV is opened directly.
    if (*c.command) {
        path = dir.file(std::string("clip.") + c.name);
        std::string command = c.command;
        // Each placeholder is replaced once, at its first occurrence in the command.
        command.replace(command.find("$IN"), 3, wav);
        command.replace(command.find("$OUT"), 4, path);
        ASSERT_NO_FATAL_FAILURE(fixtures::run(command));
    }

    Editor editor;
    editor.OpenFile(path);
    // The file is removed before any check, so every result below must come from what OpenFile had
    // already decoded.
    std::filesystem::remove(path);
    EXPECT_TRUE(editor.loaded());
    EXPECT_EQ(editor.waveInfo().SampleRate(), c.sampleRate);
    EXPECT_EQ(editor.clip().channels, c.channels);
    // For the avi case, two seconds at 22050 Hz mono is 44100 frames, and the tolerance of 2205
    // frames is 0.1 s.
    EXPECT_NEAR(editor.selection().Length(), c.expectedFrames, c.tolerance);
    int16_t peak = 0;
    // The peak is taken over every sample of every channel; a value above 6000 means real tone
    // came through rather than silence.
    for (int16_t s : editor.clip().samples) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(s)));
    EXPECT_GT(peak, 6000) << "the tone was decoded, not silence";
}

// The avi case muxes a tiny test-pattern video with the tone resampled to 22050 Hz mono; -shortest
// ends the file at the shorter stream.
INSTANTIATE_TEST_SUITE_P(
    Formats, OpenFileTest,
    testing::Values(SourceCase{"wav", "", 44100, 2, 88200, 0},
                    SourceCase{"mp3", "lame --quiet -b 128 $IN $OUT", 44100, 2, 88200, 0},
                    SourceCase{"wma", "ffmpeg -v error -y -i $IN -c:a wmav2 -b:a 64k $OUT", 44100, 2, 88200, 4096},
                    SourceCase{"avi",
                               "ffmpeg -v error -y -f lavfi -i testsrc=size=32x24:rate=5:duration=2 -i $IN "
                               "-c:v mpeg4 -c:a pcm_s16le -ar 22050 -ac 1 -shortest $OUT",
                               22050, 1, 44100, 2205}),
    [](const testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

// Files copied from old media have names in another encoding than UTF-8 (here Latin-1): whatever
// the format, the name's bytes open the file.
TEST(OpenFileByName, ALatin1NameOpensInEveryFormat) {
    fixtures::TempDir dir;
    const std::string wav = dir.file("source.wav");
    fixtures::writeWav(wav, 44100, 1, 44100, fixtures::tone(44100, 440));
    const struct {
        const char* extension;
        const char* command;
    } formats[] = {
        {"wav", ""},
        {"mp3", "lame --quiet -b 128 $IN $OUT"},
        {"flac", "ffmpeg -v error -y -i $IN -c:a flac $OUT"},
    };
    for (const auto& f : formats) {
        // The name holds non-UTF-8 bytes. The encoder writes under a plain name and the result is
        // renamed afterwards, so only the editor has to open the odd name.
        const std::string name = dir.file(std::string("Caf\xe9 M\xfcller.") + f.extension);
        if (*f.command) {
            const std::string made = dir.file(std::string("made.") + f.extension);
            std::string command = f.command;
            command.replace(command.find("$IN"), 3, wav);
            command.replace(command.find("$OUT"), 4, made);
            ASSERT_NO_FATAL_FAILURE(fixtures::run(command));
            std::filesystem::rename(made, name);
        } else {
            std::filesystem::copy_file(wav, name);
        }
        Editor editor;
        ASSERT_NO_THROW(editor.OpenFile(name)) << f.extension;
        // One second of mono at 44100 Hz, expected exact in all three formats.
        EXPECT_EQ(editor.selection().Length(), 44100) << f.extension;
    }
}

struct RefusedCase {
    const char* name;
    // Writes the bad file at the given path; the Missing case writes nothing at all.
    std::function<void(const std::string& path)> make;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedFileTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFileTest, IsAnErrorAndLeavesNothingLoaded) {
    fixtures::TempDir dir;
    std::string good = dir.file("good.wav");
    fixtures::writeWav(good, 44100, 1, 4410, fixtures::tone(44100, 440));
    std::string bad = dir.file("bad.mp3");
    GetParam().make(bad);

    Editor editor;
    // A good file is opened first, so the checks below show that a failed open also drops the clip
    // that was loaded before.
    editor.OpenFile(good);
    EXPECT_THROW(editor.OpenFile(bad), EditorError);
    EXPECT_FALSE(editor.loaded());
    EXPECT_EQ(editor.selection().Length(), 0);
    EXPECT_EQ(editor.waveInfo().SampleRate(), 0);
    EXPECT_THROW(editor.Play(), EditorError);
}

std::vector<uint8_t> noise(size_t size) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = 12345;
    // A fixed seed makes the bytes the same on every run; each byte is the top 8 bits of the
    // generator's state.
    for (auto& b : bytes) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFileTest,
    testing::Values(
        RefusedCase{"Missing", [](const std::string&) {}},
        RefusedCase{"Empty", [](const std::string& p) { fixtures::writeBytes(p, {}); }},
        RefusedCase{"RandomBytes", [](const std::string& p) { fixtures::writeBytes(p, noise(20000)); }},
        RefusedCase{"WaveHeaderOnly",
                    [](const std::string& p) {
                        // A WAV with zero frames is written beside the target and its bytes are
                        // copied under the .mp3 name, so the file has a valid header but no audio.
                        std::string wav = p + ".wav";
                        fixtures::writeWav(wav, 44100, 1, 0, fixtures::tone(44100, 440));
                        fixtures::writeBytes(p, fixtures::readBytes(wav));
                    }},
        RefusedCase{"VideoWithoutAudio",
                    [](const std::string& p) {
                        // An AVI that holds only a video stream and no audio.
                        fixtures::run("ffmpeg -v error -y -f lavfi -i testsrc=size=32x24:rate=5:duration=1 "
                                      "-c:v mpeg4 -f avi " + p);
                    }}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

class LoadedEditorTest : public testing::Test {
protected:
    // Writes clip.wav again on every call and opens it in the same editor, replacing the clip.
    void load(int sampleRate, int64_t frames, int channels = 1) {
        std::string wav = dir_.file("clip.wav");
        fixtures::writeWav(wav, sampleRate, channels, frames, fixtures::tone(sampleRate, 440));
        editor_.OpenFile(wav);
    }
    fixtures::TempDir dir_;
    Editor editor_;
};

TEST_F(LoadedEditorTest, ConvertsBetweenMillisecondsAndPositionsRoundingToNearest) {
    load(44100, 44100);
    auto& s = editor_.selection();
    // 1100 ms × 44.1 positions per ms = 48510; 1 ms is 44.1, rounded to 44. Going back, 22
    // positions is 0.499 ms and rounds to 0, while 23 is 0.522 ms and rounds to 1.
    EXPECT_EQ(s.MsToPosition(1100), 48510);
    EXPECT_EQ(s.MsToPosition(2000), 88200);
    EXPECT_EQ(s.MsToPosition(1), 44);
    EXPECT_EQ(s.PositionToMs(48510), 1100);
    EXPECT_EQ(s.PositionToMs(22), 0);
    EXPECT_EQ(s.PositionToMs(23), 1);
    EXPECT_EQ(s.PositionToMs(44100), 1000);
    EXPECT_EQ(s.Length(), 44100);
    EXPECT_EQ(editor_.waveInfo().SampleRate(), 44100);

    // The same selection reference is reused after the reload; at 8000 Hz there are 8 positions
    // per ms.
    load(8000, 800);
    // 4 and 12 positions are exactly 0.5 and 1.5 ms: halves go to the even neighbour.
    EXPECT_EQ(s.PositionToMs(4), 0);
    EXPECT_EQ(s.PositionToMs(12), 2);
    EXPECT_EQ(s.PositionToMs(-12), -2);
}

TEST_F(LoadedEditorTest, KeepsTheSelectionAndPositionsAsSet) {
    load(44100, 44100);
    auto& s = editor_.selection();
    EXPECT_EQ(s.SelStart(), 0);
    EXPECT_EQ(s.SelEnd(), 0);
    s.SetSelectionActive(true);
    s.SetSelStart(1000);
    s.SetSelEnd(90000);
    s.SetCurrentPosition(1000);
    EXPECT_TRUE(s.SelectionActive());
    EXPECT_EQ(s.SelStart(), 1000);
    // Values past Length are kept as set, while the negative values below are clamped to 0.
    EXPECT_EQ(s.SelEnd(), 90000) << "a selection may reach past the end";
    EXPECT_EQ(s.CurrentPosition(), 1000);
    // Winding back past the start passes negative positions.
    s.SetCurrentPosition(-88200);
    s.SetSelStart(-88200);
    EXPECT_EQ(s.CurrentPosition(), 0);
    EXPECT_EQ(s.SelStart(), 0);

    // Closing resets the length, the selection end and the position to 0.
    editor_.CloseFile();
    EXPECT_EQ(s.Length(), 0);
    EXPECT_EQ(s.SelEnd(), 0);
    EXPECT_EQ(s.CurrentPosition(), 0);
}

TEST(EditorWithoutClip, StopCloseAndPositionDoNothing) {
    Editor editor;
    editor.Stop();
    editor.CloseFile();
    editor.selection().SetCurrentPosition(500);
    // With no clip loaded, setting the position has no effect, and MsToPosition gives 0.
    EXPECT_EQ(editor.selection().CurrentPosition(), 0);
    EXPECT_EQ(editor.selection().Length(), 0);
    EXPECT_EQ(editor.selection().MsToPosition(1100), 0);
    EXPECT_EQ(editor.PlayState(), 0);
    EXPECT_THROW(editor.Play(), EditorError);
    EXPECT_THROW(editor.CopySelection(), EditorError);
    EXPECT_THROW(editor.PasteAtPosition(), EditorError);
    EXPECT_THROW(editor.SaveFile("/tmp/never.mp3", true), EditorError);
}

TEST_F(LoadedEditorTest, LoopOfAFiveSecondClipHasFourBlocksWithTheirGaps) {
    load(44100, 5 * 44100);
    std::vector<int16_t> original = editor_.clip().samples;
    auto& s = editor_.selection();
    int64_t clipLength = s.Length();
    int64_t clipMs = s.PositionToMs(clipLength);
    // The clip is 5000 ms long: 28000 / (5000 + 1100) = 4 under integer division.
    int64_t n = 28000 / (clipMs + 1100);
    ASSERT_EQ(n, 4);

    s.SetSelectionActive(true);
    s.SetSelStart(0);
    s.SetSelEnd(s.Length());
    s.SetCurrentPosition(clipLength);
    editor_.SetLoopGap(1100);
    s.SetSelectionActive(true);
    s.SetSelStart(0);
    // The selection reaches one gap past the end: 220500 + 48510 = 269010 frames, which becomes
    // the block size.
    s.SetSelEnd(s.Length() + s.MsToPosition(1100));
    int64_t block = s.SelEnd();
    editor_.CopySelection();
    s.SetSelectionActive(false);
    // With the selection inactive, each paste inserts at k × block. Blocks 1 to 3 follow block 0,
    // for 4 × 269010 frames in all.
    for (int64_t k = 1; k <= n - 1; ++k) {
        s.SetCurrentPosition(k * block);
        editor_.PasteAtPosition();
    }

    ASSERT_EQ(s.Length(), n * block);
    const auto& looped = editor_.clip().samples;
    for (int64_t k = 0; k < n; ++k) {
        EXPECT_TRUE(std::equal(original.begin(), original.end(), looped.begin() + k * block)) << "block " << k;
        // The frames between the end of each copy of the clip and the start of the next block must
        // all be zero.
        bool gapSilent = std::all_of(looped.begin() + k * block + clipLength, looped.begin() + (k + 1) * block,
                                     [](int16_t v) { return v == 0; });
        EXPECT_TRUE(gapSilent) << "gap after block " << k;
    }
    EXPECT_EQ(editor_.LoopGap(), 1100);
}

TEST_F(LoadedEditorTest, PasteWithAnActiveSelectionReplacesIt) {
    load(8000, 800);
    auto& s = editor_.selection();
    s.SetSelStart(0);
    s.SetSelEnd(100);
    editor_.CopySelection();
    std::vector<int16_t> head(editor_.clip().samples.begin(), editor_.clip().samples.begin() + 100);
    s.SetSelectionActive(true);
    s.SetSelStart(500);
    s.SetSelEnd(800);
    // The active selection 500..800 (300 frames) is replaced by the 100 copied frames: 800 − 300 +
    // 100 = 600.
    editor_.PasteAtPosition();
    ASSERT_EQ(s.Length(), 600);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), editor_.clip().samples.begin() + 500));

    editor_.CloseFile();
    load(8000, 800);
    // After the clip is closed and reloaded, the earlier copy is gone, so pasting throws.
    EXPECT_THROW(editor_.PasteAtPosition(), EditorError) << "the copy belongs to the clip it came from";
}

}  // namespace
