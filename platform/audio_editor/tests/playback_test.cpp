#include "audio_editor/audio_editor.h"
#include "audio_editor/playback.h"

#include "fixtures.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <atomic>
#include <optional>
#include <thread>

using audio_editor::Editor;

namespace {

constexpr guint kGiveUpMs = 20000;

struct Outcome {
    int events = 0;
    bool onOwnerThread = true;
    int playStateWhilePlaying = -1;
    bool positionsWithinSelection = true;
    int64_t positionAfter = -1;
    int playStateAfter = -1;
};

// Runs a loop on the calling thread's default context until the handler ends it or time runs out.
void runUntil(GMainLoop* loop, guint ms) {
    GSource* limit = g_timeout_source_new(ms);
    g_source_set_callback(
        limit, [](gpointer l) -> gboolean { g_main_loop_quit(static_cast<GMainLoop*>(l)); return G_SOURCE_REMOVE; }, loop, nullptr);
    g_source_attach(limit, g_main_loop_get_context(loop));
    g_main_loop_run(loop);
    g_source_destroy(limit);
    g_source_unref(limit);
}

// Plays 0.3 s from the middle of a clip and waits for the end, the way the program does: the
// editor is created on the thread whose context will run, and the handler calls Stop.
Outcome playShortSelection(const std::string& wav) {
    Outcome out;
    GMainContext* context = g_main_context_get_thread_default();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    std::thread::id owner = std::this_thread::get_id();
    {
        Editor editor;
        editor.OpenFile(wav);
        auto& s = editor.selection();
        s.SetSelectionActive(true);
        s.SetSelStart(s.MsToPosition(500));
        s.SetSelEnd(s.MsToPosition(800));
        s.SetCurrentPosition(s.SelStart());
        editor.setPlaybackEndedHandler([&] {
            ++out.events;
            out.onOwnerThread = out.onOwnerThread && std::this_thread::get_id() == owner;
            editor.Stop();
            g_main_loop_quit(loop);
        });
        std::pair<Editor*, Outcome*> probed{&editor, &out};
        GSource* probe = g_timeout_source_new(20);
        g_source_set_callback(
            probe,
            [](gpointer p) -> gboolean {
                auto* state = static_cast<std::pair<Editor*, Outcome*>*>(p);
                Editor& e = *state->first;
                if (e.PlayState() == 1) {
                    state->second->playStateWhilePlaying = 1;
                    int64_t at = e.selection().CurrentPosition();
                    if (at < e.selection().SelStart() || at > e.selection().SelEnd()) {
                        state->second->positionsWithinSelection = false;
                    }
                }
                return G_SOURCE_CONTINUE;
            },
            &probed, nullptr);
        g_source_attach(probe, context);

        // A second Play while playing starts over; only the one that runs out reports.
        editor.Play();
        editor.Play();
        runUntil(loop, kGiveUpMs);
        out.positionAfter = s.CurrentPosition() - s.SelStart();
        out.playStateAfter = editor.PlayState();
        // Nothing more is reported once playback has ended.
        runUntil(loop, 300);
        g_source_destroy(probe);
        g_source_unref(probe);
    }
    g_main_loop_unref(loop);
    return out;
}

void expectEndedOnce(const Outcome& out) {
    EXPECT_EQ(out.events, 1);
    EXPECT_TRUE(out.onOwnerThread);
    EXPECT_EQ(out.playStateWhilePlaying, 1);
    EXPECT_TRUE(out.positionsWithinSelection);
    EXPECT_EQ(out.positionAfter, 0) << "the position returns to SelStart";
    EXPECT_EQ(out.playStateAfter, 0);
}

class PlaybackTest : public testing::Test {
protected:
    void SetUp() override { fixtures::writeWav(wav_, 44100, 2, 44100, fixtures::tone(44100, 440)); }
    fixtures::TempDir dir_;
    std::string wav_ = dir_.file("clip.wav");
};

TEST_F(PlaybackTest, EndIsReportedOnceOnTheOwnerThread) { expectEndedOnce(playShortSelection(wav_)); }

TEST_F(PlaybackTest, EndIsReportedToTheContextOfTheThreadThatCreatedTheEditor) {
    Outcome out;
    std::thread worker([&] {
        GMainContext* own = g_main_context_new();
        g_main_context_push_thread_default(own);
        out = playShortSelection(wav_);
        g_main_context_pop_thread_default(own);
        g_main_context_unref(own);
    });
    worker.join();
    expectEndedOnce(out);
}

TEST_F(PlaybackTest, StopEndsPlaybackWithoutReportingAnEnd) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    int events = 0;
    {
        Editor editor;
        editor.OpenFile(wav_);
        auto& s = editor.selection();
        s.SetSelStart(s.MsToPosition(100));
        s.SetSelEnd(s.MsToPosition(300));
        editor.setPlaybackEndedHandler([&] { ++events; });
        editor.Play();
        EXPECT_EQ(editor.PlayState(), 1);
        editor.Stop();
        EXPECT_EQ(editor.PlayState(), 0);
        EXPECT_EQ(s.CurrentPosition(), s.SelStart());
        runUntil(loop, 500);
        // An empty selection plays nothing and ends at once.
        s.SetSelStart(s.Length() + 10);
        s.SetSelEnd(s.Length() + 20);
        editor.setPlaybackEndedHandler([&] { ++events; g_main_loop_quit(loop); });
        editor.Play();
        runUntil(loop, kGiveUpMs);
        EXPECT_EQ(events, 1);
        // Closing while playing stops without a report.
        s.SetSelStart(0);
        s.SetSelEnd(s.Length());
        editor.Play();
        editor.CloseFile();
        EXPECT_EQ(editor.PlayState(), 0);
        runUntil(loop, 300);
        EXPECT_EQ(events, 1);
    }
    g_main_loop_unref(loop);
}

TEST_F(PlaybackTest, MovingThePositionWhilePlayingMovesThePlayHead) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    int events = 0;
    {
        Editor editor;
        editor.OpenFile(wav_);
        auto& s = editor.selection();
        s.SetSelStart(0);
        s.SetSelEnd(s.Length());
        editor.setPlaybackEndedHandler([&] { ++events; g_main_loop_quit(loop); });
        editor.Play();
        s.SetCurrentPosition(s.Length() - s.MsToPosition(50));
        EXPECT_GE(s.CurrentPosition(), s.Length() - s.MsToPosition(50));
        EXPECT_LE(s.CurrentPosition(), s.Length());
        runUntil(loop, kGiveUpMs);
        EXPECT_EQ(events, 1);
        EXPECT_EQ(s.CurrentPosition(), 0);
    }
    g_main_loop_unref(loop);
}

// SDL's disk driver as the sound device: it writes what the device is given to a file, in real
// time, so that a test hears what a user would. The settings are read at each device opening.
class DiskSink {
public:
    explicit DiskSink(const std::string& file) { target(file); }
    ~DiskSink() {
        restore("SDL_AUDIODRIVER", driver_);
        restore("SDL_DISKAUDIOFILE", file_);
    }
    DiskSink(const DiskSink&) = delete;
    DiskSink& operator=(const DiskSink&) = delete;
    void target(const std::string& file) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    }

private:
    static std::optional<std::string> saved(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    std::optional<std::string> driver_ = saved("SDL_AUDIODRIVER");
    std::optional<std::string> file_ = saved("SDL_DISKAUDIOFILE");
};

// Names each frame: no sample is 0, and no two frames within 20000 of each other are alike, so
// that a recording shows where it starts, how long it runs and any break.
int16_t frameMark(int64_t frame, int channel) {
    int16_t mark = static_cast<int16_t>(frame % 20000 + 1);
    return channel == 0 ? mark : static_cast<int16_t>(-mark);
}

// What the device played, less the silence before and after, must be frames [first, last).
void expectPlayed(const std::string& recording, int channels, int64_t first, int64_t last) {
    std::vector<uint8_t> bytes = fixtures::readBytes(recording);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    size_t at = 0;
    while (at < samples.size() && samples[at] == 0) ++at;
    ASSERT_LT(at, samples.size()) << "nothing was played";
    ASSERT_EQ(at % channels, 0u);
    int64_t frames = static_cast<int64_t>(samples.size() - at) / channels;
    int64_t sounding = 0;
    while (sounding < frames && samples[at + sounding * channels] != 0) ++sounding;
    EXPECT_EQ(sounding, last - first) << "the length played";
    for (int64_t f = 0; f < std::min(sounding, last - first); ++f)
        for (int c = 0; c < channels; ++c)
            if (samples[at + f * channels + c] != frameMark(first + f, c)) {
                ADD_FAILURE() << "frame " << f << " of the selection, channel " << c << ", is "
                              << samples[at + f * channels + c] << ", not " << frameMark(first + f, c);
                return;
            }
    for (size_t i = at + sounding * channels; i < samples.size(); ++i)
        if (samples[i] != 0) {
            ADD_FAILURE() << "sound again after the selection, at sample " << i;
            return;
        }
}

// Opens the file, plays the selection to its end and closes the device, which completes the
// recording. A change, when given, runs a little after playback has begun.
struct PlayResult {
    int ended = 0;
    bool soundDevice = false;
};
PlayResult playToEnd(const std::string& wav, int64_t first, int64_t last,
                     const std::function<void(Editor&)>& change = nullptr) {
    PlayResult result;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    {
        Editor editor;
        editor.OpenFile(wav);
        auto& s = editor.selection();
        s.SetSelectionActive(true);
        s.SetSelStart(first);
        s.SetSelEnd(last);
        s.SetCurrentPosition(first);
        editor.setPlaybackEndedHandler([&] { ++result.ended; g_main_loop_quit(loop); });
        editor.Play();
        result.soundDevice = editor.SoundDevice();
        if (change) {
            runUntil(loop, 100);
            change(editor);
        }
        runUntil(loop, kGiveUpMs);
    }
    g_main_loop_unref(loop);
    return result;
}

struct Format {
    int rate;
    int channels;
};

class DiskPlaybackTest : public testing::TestWithParam<Format> {
protected:
    fixtures::TempDir dir_;
    std::string wav_ = dir_.file("marked.wav");
    std::string recording_ = dir_.file("played.raw");
    DiskSink sink_{recording_};
};

TEST_P(DiskPlaybackTest, WhatIsHeardIsTheSelection) {
    const auto [rate, channels] = GetParam();
    fixtures::writeWav(wav_, rate, channels, rate, frameMark);
    const int64_t first = rate / 4, last = rate * 3 / 4;
    PlayResult result = playToEnd(wav_, first, last);
    EXPECT_EQ(result.ended, 1);
    EXPECT_TRUE(result.soundDevice);
    expectPlayed(recording_, channels, first, last);
}

// The selection moved while playing, as the position slider moves it: what follows is the new
// selection, to its own end.
TEST_P(DiskPlaybackTest, ASelectionMovedWhilePlayingIsPlayedToItsNewEnd) {
    const auto [rate, channels] = GetParam();
    fixtures::writeWav(wav_, rate, channels, rate, frameMark);
    const int64_t moved = rate / 2, length = rate / 4;
    playToEnd(wav_, 0, rate / 2, [&](Editor& editor) {
        auto& s = editor.selection();
        s.SetCurrentPosition(moved);
        s.SetSelStart(moved);
        s.SetSelEnd(moved + length);
    });
    // Playing from 0 until the move, then the moved selection: the last frames heard are its own.
    std::vector<uint8_t> bytes = fixtures::readBytes(recording_);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    size_t end = samples.size();
    while (end > 0 && samples[end - 1] == 0) --end;
    ASSERT_GE(end, static_cast<size_t>(length * channels));
    EXPECT_EQ(samples[end - channels], frameMark(moved + length - 1, 0));
}

// About 50 ms whatever the rate, which a busy machine rides out and Stop still cuts short.
TEST_P(DiskPlaybackTest, TheDeviceBufferHoldsAboutFiftyMilliseconds) {
    const auto [rate, channels] = GetParam();
    audio_editor::Clip clip{rate, channels, std::vector<int16_t>(static_cast<size_t>(rate * channels / 10))};
    audio_editor::Player player;
    player.start(clip, 0, clip.frames());
    const int frames = player.bufferFrames();
    player.close();
    EXPECT_EQ(frames & (frames - 1), 0) << frames << " frames";
    EXPECT_GE(frames * 1000, 40 * rate) << frames << " frames";
    EXPECT_LE(frames * 1000, 90 * rate) << frames << " frames";
}

INSTANTIATE_TEST_SUITE_P(Formats, DiskPlaybackTest,
                         testing::Values(Format{44100, 2}, Format{96000, 2}, Format{44100, 1}, Format{8000, 1}),
                         [](const testing::TestParamInfo<Format>& info) {
                             return std::to_string(info.param.rate) + "Hz" + std::to_string(info.param.channels) + "ch";
                         });

// One editor plays each stretch (in milliseconds) to its end, as a user presses Play again after
// the sound device changed; whether each Play found a device.
struct Stretch {
    int64_t firstMs, lastMs;
    std::function<void()> before;
};
std::vector<bool> playInTurn(const std::string& wav, const std::vector<Stretch>& stretches) {
    std::vector<bool> found;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    int ended = 0;
    {
        Editor editor;
        editor.OpenFile(wav);
        auto& s = editor.selection();
        editor.setPlaybackEndedHandler([&] { ++ended; g_main_loop_quit(loop); });
        for (const Stretch& stretch : stretches) {
            if (stretch.before) stretch.before();
            s.SetSelStart(s.MsToPosition(stretch.firstMs));
            s.SetSelEnd(s.MsToPosition(stretch.lastMs));
            editor.Play();
            found.push_back(editor.SoundDevice());
            runUntil(loop, kGiveUpMs);
        }
    }
    g_main_loop_unref(loop);
    EXPECT_EQ(ended, static_cast<int>(stretches.size()));
    return found;
}

// A device that goes away while playing (here a disk driver whose file cannot take more: the
// driver reports the device lost) stops for good; the next Play opens the device afresh.
TEST(LostSoundDevice, IsOpenedAgainAtTheNextPlay) {
    fixtures::TempDir dir;
    const std::string wav = dir.file("marked.wav"), recording = dir.file("played.raw");
    fixtures::writeWav(wav, 44100, 2, 44100, frameMark);
    DiskSink sink("/dev/full");
    EXPECT_EQ(playInTurn(wav, {{0, 300, nullptr}, {200, 500, [&] { sink.target(recording); }}}),
              (std::vector<bool>{true, true}));
    expectPlayed(recording, 2, 44100 / 5, 44100 / 2);
}

// With no sound device (here a disk driver whose file cannot be made) playback runs silently and
// says so; a Play a second later takes a device that can be opened by then.
TEST(NoSoundDevice, PlaysSilentlyAndTakesADeviceThatAppears) {
    fixtures::TempDir dir;
    const std::string wav = dir.file("marked.wav"), recording = dir.file("later/played.raw");
    fixtures::writeWav(wav, 44100, 1, 44100, frameMark);
    DiskSink sink(recording);
    auto appear = [&] {
        std::filesystem::create_directory(dir.file("later"));
        std::this_thread::sleep_for(std::chrono::seconds(1));
    };
    EXPECT_EQ(playInTurn(wav, {{0, 200, nullptr}, {0, 200, appear}}), (std::vector<bool>{false, true}));
    expectPlayed(recording, 1, 0, 44100 / 5);
}


// The frames a recording holds, in order, with the silence anywhere in it left out (a frame
// mark is never 0), as frame numbers; -1 for a sample that is no frame's mark.
std::vector<int64_t> framesHeard(const std::string& recording) {
    std::vector<uint8_t> bytes = fixtures::readBytes(recording);
    std::vector<int64_t> frames;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        int16_t sample;
        std::memcpy(&sample, &bytes[i], 2);
        if (sample != 0) frames.push_back(sample > 0 ? sample - 1 : -1);
    }
    return frames;
}

std::vector<int64_t> run(int64_t first, int64_t last) {
    std::vector<int64_t> frames;
    for (int64_t f = first; f < last; ++f) frames.push_back(f);
    return frames;
}

template <typename Done>
bool waitFor(Done done, std::chrono::milliseconds limit = std::chrono::milliseconds(kGiveUpMs)) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A device whose callback stops, as one whose sound server restarted without the driver
// noticing: here the device lock is held from another thread for over a second. Held for a
// moment, as any caller may, it is not lost; nor is a device paused for as long.
class StalledDevice : public testing::Test {
protected:
    static constexpr int kRate = 8000;  // every frame of two seconds has a mark of its own
    void SetUp() override {
        for (int64_t f = 0; f < 2 * kRate; ++f) clip_.samples.push_back(frameMark(f, 0));
    }
    // Holds the device lock for a while from another thread once the head has passed 0.3 s.
    std::thread holdLockOnceUnderWay(std::chrono::milliseconds hold) {
        EXPECT_TRUE(waitFor([&] { return player_.position() >= kRate * 3 / 10; }));
        std::atomic<bool> held{false};
        std::thread holder([device = player_.device(), hold, &held] {
            SDL_LockAudioDevice(device);
            held = true;
            std::this_thread::sleep_for(hold);
            SDL_UnlockAudioDevice(device);
        });
        waitFor([&] { return held.load(); });
        return holder;
    }

    fixtures::TempDir dir_;
    std::string recording_ = dir_.file("played.raw");
    DiskSink sink_{recording_};
    audio_editor::Clip clip_{kRate, 1, {}};
    audio_editor::Player player_;
};

TEST_F(StalledDevice, IsOpenedAgainAndPlaysOnFromWhereItStopped) {
    player_.start(clip_, 0, clip_.frames());
    std::thread holder = holdLockOnceUnderWay(std::chrono::milliseconds(3000));
    const int64_t before = kRate * 3 / 10;
    // As the editor's watch does while playing; the lock is not needed to tell.
    EXPECT_TRUE(waitFor([&] { return player_.reopenIfStalled(); }, std::chrono::milliseconds(2900)));
    holder.join();
    const int64_t resumed = player_.position();
    EXPECT_GE(resumed, before);
    EXPECT_TRUE(waitFor([&] { return player_.position() > resumed + kRate / 10; })) << "the time moves again";
    EXPECT_TRUE(waitFor([&] { return player_.finished(); }));
    player_.close();
    // The device opened again has its recording afresh: from where the head stood, to the end.
    std::vector<int64_t> heard = framesHeard(recording_);
    ASSERT_FALSE(heard.empty());
    EXPECT_GE(heard.front(), before);
    EXPECT_EQ(heard, run(heard.front(), clip_.frames()));
}

TEST_F(StalledDevice, APlayAfterAStallOpensTheDeviceAgain) {
    player_.start(clip_, 0, kRate);
    std::thread holder = holdLockOnceUnderWay(std::chrono::milliseconds(2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // Play again with no watch in between, as the user presses Play on a silent device.
    player_.start(clip_, kRate, 2 * kRate);
    holder.join();
    EXPECT_TRUE(waitFor([&] { return player_.finished(); }));
    player_.close();
    EXPECT_EQ(framesHeard(recording_), run(kRate, 2 * kRate));
}

TEST_F(StalledDevice, AShortHoldOrALongPauseIsNoLoss) {
    player_.start(clip_, 0, kRate);
    holdLockOnceUnderWay(std::chrono::milliseconds(300)).join();
    EXPECT_FALSE(player_.reopenIfStalled());
    EXPECT_TRUE(waitFor([&] { return player_.finished(); }));
    player_.stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(player_.reopenIfStalled());
    player_.start(clip_, kRate, 2 * kRate);
    EXPECT_TRUE(waitFor([&] { return player_.finished(); }));
    player_.close();
    EXPECT_EQ(framesHeard(recording_), run(0, 2 * kRate)) << "one opening plays both";
}

}  // namespace
