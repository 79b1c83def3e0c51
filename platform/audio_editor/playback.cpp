#include "audio_editor/playback.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>

namespace audio_editor {
namespace {

// The audio subsystem is process-wide. It is started afresh whenever no device is open, so that
// a sound server that went away and came back, or one that appeared since, is found. Where no
// device can be opened (build machines, containers) the silent driver stands in until then, so
// that playback, its timing and its end behave as on real hardware.
std::mutex g_audioLock;
bool g_audioReady = false;
bool g_silentStandIn = false;
int g_openDevices = 0;

struct OpenedDevice {
    SDL_AudioDeviceID id = 0;
    int bufferFrames = 0;
    bool silent = false;
};

bool onDummyDriver() {
    const char* name = SDL_GetCurrentAudioDriver();
    return name && std::strcmp(name, "dummy") == 0;
}

bool startDriver(const char* name) {
    if (g_audioReady) SDL_AudioQuit();
    g_audioReady = SDL_AudioInit(name) == 0;
    return g_audioReady;
}

OpenedDevice openDevice(const SDL_AudioSpec& wanted) {
    std::lock_guard<std::mutex> lock(g_audioLock);
    SDL_AudioSpec obtained{};
    SDL_AudioDeviceID device = 0;
    if (g_openDevices == 0) {
        g_silentStandIn = false;
        if (startDriver(nullptr)) device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (device == 0 && !onDummyDriver()) {
            g_silentStandIn = startDriver("dummy");
            if (g_silentStandIn) device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        }
    } else if (g_audioReady) {
        device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    }
    if (device == 0) throw EditorError(std::string("No audio output: ") + SDL_GetError());
    ++g_openDevices;
    return {device, obtained.samples, g_silentStandIn};
}

void closeDevice(SDL_AudioDeviceID device) {
    SDL_CloseAudioDevice(device);
    std::lock_guard<std::mutex> lock(g_audioLock);
    --g_openDevices;
}

constexpr std::chrono::seconds kLookForDeviceInterval{1};

// A callback that has not run for this long, nor for sixteen buffers' time, is not coming back:
// a busy machine or a short hold of the device lock delays it by far less.
constexpr std::chrono::milliseconds kStallAtLeast{1000};
constexpr int kStallBuffers = 16;

int64_t steadyNow() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

// About 50 ms whatever the rate, as the power of two of frames nearest to it (43 to 64 ms at
// the usual rates): enough to ride out a busy machine, short enough that Stop is heard at once.
Uint16 bufferFramesFor(int sampleRate) {
    const int target = std::max(1, sampleRate / 20);
    int frames = 1;
    while (frames * 2 <= target && frames < 32768) frames *= 2;
    if (frames < 32768 && target - frames > frames * 2 - target) frames *= 2;
    return static_cast<Uint16>(frames);
}

}  // namespace

Player::~Player() {
    close();
    // SDL keeps per-thread state (its error text) that it frees only for threads it started;
    // the editor's owner may be a thread that ends after the editor.
    SDL_TLSCleanup();
}

void Player::open(int sampleRate, int channels) {
    // Looking for a device costs up to 0.2 s where there is none, so the silent one is kept for
    // the Plays that follow it closely (the wind steps restart playback ten times a second).
    const bool lookAgain = silent_ && std::chrono::steady_clock::now() - silentSince_ >= kLookForDeviceInterval;
    if (device_ && sampleRate == sampleRate_ && channels == channels_ && !lookAgain &&
        SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED)
        return;
    close();
    SDL_AudioSpec wanted{};
    wanted.freq = sampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = bufferFramesFor(sampleRate);
    wanted.callback = &Player::fill;
    wanted.userdata = this;
    OpenedDevice opened = openDevice(wanted);
    device_ = opened.id;
    bufferFrames_ = opened.bufferFrames;
    silent_ = opened.silent;
    silentSince_ = std::chrono::steady_clock::now();
    sampleRate_ = sampleRate;
    channels_ = channels;
}

void Player::close() {
    if (!device_) return;
    closeDevice(device_);
    device_ = 0;
    clip_ = nullptr;
    running_ = false;
}

void Player::start(const Clip& clip, int64_t first, int64_t last) {
    if (clip.channels < 1 || clip.channels > 8) throw EditorError("The clip's channels cannot be played");
    // Some drivers never report a device lost with its server (PipeWire's own, in SDL 2.26):
    // its status stays "playing" and only the silence of its callback tells.
    if (stalled()) close();
    open(clip.sampleRate, clip.channels);
    play(clip, first, last);
}

void Player::play(const Clip& clip, int64_t first, int64_t last) {
    SDL_PauseAudioDevice(device_, 1);
    SDL_LockAudioDevice(device_);
    clip_ = &clip;
    end_ = std::clamp<int64_t>(last, 0, clip.frames());
    head_ = std::clamp<int64_t>(first, 0, end_);
    finished_ = head_ >= end_;
    SDL_UnlockAudioDevice(device_);
    lastFill_.store(steadyNow());
    running_ = true;
    SDL_PauseAudioDevice(device_, 0);
}

bool Player::stalled() const {
    if (!device_ || !running_ || sampleRate_ <= 0) return false;
    const auto limit = std::max<std::chrono::steady_clock::duration>(
        kStallAtLeast, std::chrono::milliseconds(1000LL * kStallBuffers * bufferFrames_ / sampleRate_));
    return steadyNow() - lastFill_.load() > limit.count();
}

bool Player::reopenIfStalled() {
    if (!stalled()) return false;
    // Closing waits for the device's thread, so the play head is still afterwards.
    const Clip* clip = clip_;
    close();
    const int64_t head = head_, end = end_;
    try {
        open(clip->sampleRate, clip->channels);
    } catch (const EditorError&) {
        return false;  // not even the silent device: playback ends where it stopped
    }
    play(*clip, head, end);
    return true;
}

void Player::stop() {
    if (!device_) return;
    // A stalled device is closed rather than kept for the next Play.
    if (stalled()) {
        close();
        return;
    }
    SDL_PauseAudioDevice(device_, 1);
    running_ = false;
}

int64_t Player::position() const {
    if (!device_) return 0;
    SDL_LockAudioDevice(device_);
    int64_t head = head_;
    SDL_UnlockAudioDevice(device_);
    return head;
}

void Player::seek(int64_t position) {
    if (!device_) return;
    SDL_LockAudioDevice(device_);
    head_ = std::clamp<int64_t>(position, 0, end_);
    finished_ = head_ >= end_;
    SDL_UnlockAudioDevice(device_);
}

void Player::setEnd(int64_t last) {
    if (!device_ || !clip_) return;
    SDL_LockAudioDevice(device_);
    end_ = std::clamp<int64_t>(last, 0, clip_->frames());
    head_ = std::min(head_, end_);
    finished_ = head_ >= end_;
    SDL_UnlockAudioDevice(device_);
}

bool Player::finished() const {
    if (!device_) return true;
    SDL_LockAudioDevice(device_);
    bool done = finished_;
    SDL_UnlockAudioDevice(device_);
    return done;
}

void Player::fill(void* self, Uint8* stream, int length) {
    auto* player = static_cast<Player*>(self);
    player->lastFill_.store(steadyNow(), std::memory_order_relaxed);
    size_t frameBytes = static_cast<size_t>(player->channels_) * sizeof(int16_t);
    int64_t wanted = static_cast<int64_t>(static_cast<size_t>(length) / frameBytes);
    int64_t count = player->clip_ ? std::clamp<int64_t>(player->end_ - player->head_, 0, wanted) : 0;
    size_t bytes = static_cast<size_t>(count) * frameBytes;
    if (count > 0) {
        std::memcpy(stream, player->clip_->samples.data() + player->head_ * player->channels_, bytes);
        player->head_ += count;
    }
    std::memset(stream + bytes, 0, static_cast<size_t>(length) - bytes);
    if (player->head_ >= player->end_) player->finished_ = true;
}

}  // namespace audio_editor
