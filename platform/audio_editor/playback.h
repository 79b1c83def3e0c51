#pragma once

#include "audio_editor/clip.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>

namespace audio_editor {

// Plays a stretch of a clip on an output device. The play head advances in the device's own
// callback, so it keeps real-time pace on any driver, the silent "dummy" one included.
// All members are called from one thread; the clip must stay unchanged until stop().
class Player {
public:
    Player() = default;
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Plays frames [first, last) of the clip, replacing whatever was playing. A device the system
    // took away since (a sound server restarted, a headset unplugged) is opened again, and so is
    // the silent one taken when no device could be opened, once it has played for a second.
    // Throws EditorError when not even the silent one can be opened.
    void start(const Clip& clip, int64_t first, int64_t last);
    // A device whose callback stopped while playing (a sound server that restarted without
    // saying so) is taken for lost: it is opened again and plays on from where it stopped.
    // Called while playing, often; true when the device was opened again.
    bool reopenIfStalled();
    void stop();
    // Releases the device; the next start opens one again.
    void close();

    int64_t position() const;
    void seek(int64_t position);
    // Moves where playback ends; a last frame the head has passed ends it.
    void setEnd(int64_t last);
    // The last frame has been handed to the device.
    bool finished() const;
    // No sound device could be opened: playback goes to the silent driver.
    bool silent() const { return device_ && silent_; }
    // Frames the device takes per callback; 0 while none is open.
    int bufferFrames() const { return device_ ? bufferFrames_ : 0; }
    // The open device, 0 while none is.
    SDL_AudioDeviceID device() const { return device_; }

private:
    static void fill(void* self, Uint8* stream, int length);
    void open(int sampleRate, int channels);
    bool stalled() const;
    void play(const Clip& clip, int64_t first, int64_t last);

    SDL_AudioDeviceID device_ = 0;
    int sampleRate_ = 0;
    int channels_ = 0;
    int bufferFrames_ = 0;
    bool silent_ = false;
    std::chrono::steady_clock::time_point silentSince_;
    // Unpaused by start() and not paused since.
    bool running_ = false;
    // When the callback last ran (steady clock), read without the device lock.
    std::atomic<int64_t> lastFill_{0};
    // Shared with the device thread, guarded by the device lock.
    const Clip* clip_ = nullptr;
    int64_t head_ = 0;
    int64_t end_ = 0;
    bool finished_ = false;
};

}  // namespace audio_editor
