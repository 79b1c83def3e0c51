/*
 * Implements the editor engine. Selection, WaveInfo and SaveFormat are thin views that read and
 * write the Editor's private fields, while Editor owns the clip, the Player and a GLib timeout
 * source. Play starts the Player and attaches a 10 ms source to the owner thread's main context;
 * watchPlayback polls that source and, when playback ends, calls halt and then the handler. Every
 * stop in this file goes through halt, which also returns the current position to SelStart. Each
 * change to the audio bumps revision_.
 */
#include "audio_editor/audio_editor.h"

#include "audio_editor/decoder.h"
#include "audio_editor/playback.h"

#include <glib.h>

#include <algorithm>

namespace audio_editor {
namespace {

// How often the owner thread looks for the end of playback.
constexpr guint kWatchIntervalMs = 10;

// Divides with rounding to nearest, ties to even, for a positive denominator. C++ division
// truncates toward zero, so a negative remainder is moved into 0..denominator-1 by lowering q,
// which makes q a floor. Examples: 3/2 gives q 1, r 1, a tie with q odd, so 2. 5/2 gives 2. -3/2
// becomes q -2, r 1 and stays -2. The result saturates at the int64 limits.
int64_t roundedQuotient(__int128 numerator, int64_t denominator) {
    __int128 q = numerator / denominator;
    __int128 r = numerator % denominator;
    if (r < 0) {
        r += denominator;
        --q;
    }
    if (2 * r > denominator || (2 * r == denominator && (q & 1))) ++q;
    return static_cast<int64_t>(std::clamp<__int128>(q, INT64_MIN, INT64_MAX));
}

}  // namespace

// Frames = ms × rate / 1000, computed in 128 bits so the product cannot overflow. At 44100 Hz,
// 1500 ms gives 66150000 / 1000 = 66150. A rate of 0 or less yields 0.
int64_t Selection::MsToPosition(int64_t ms) const {
    int rate = editor_.clip_.sampleRate;
    return rate > 0 ? roundedQuotient(static_cast<__int128>(ms) * rate, 1000) : 0;
}

// The inverse: 66150 frames at 44100 Hz give 66150000 / 44100 = 1500 ms.
int64_t Selection::PositionToMs(int64_t position) const {
    int rate = editor_.clip_.sampleRate;
    return rate > 0 ? roundedQuotient(static_cast<__int128>(position) * 1000, rate) : 0;
}

int64_t Selection::SelStart() const { return editor_.selStart_; }
// Positions are clamped only to 0..kMaxFrames, not to the clip, so a selection may run past the
// clip's end.
void Selection::SetSelStart(int64_t position) { editor_.selStart_ = std::clamp<int64_t>(position, 0, kMaxFrames); }
int64_t Selection::SelEnd() const { return editor_.selEnd_; }
void Selection::SetSelEnd(int64_t position) {
    editor_.selEnd_ = std::clamp<int64_t>(position, 0, kMaxFrames);
    // What plays is the selection shown, also when it moves while playing.
    if (editor_.playing_) editor_.player_->setEnd(editor_.selEnd_);
}
bool Selection::SelectionActive() const { return editor_.selectionActive_; }
void Selection::SetSelectionActive(bool active) { editor_.selectionActive_ = active; }
int64_t Selection::Length() const { return editor_.clip_.frames(); }

// With nothing loaded this returns 0, whatever current_ holds.
int64_t Selection::CurrentPosition() const {
    if (!editor_.loaded()) return 0;
    return editor_.playing_ ? editor_.player_->position() : editor_.current_;
}

void Selection::SetCurrentPosition(int64_t position) {
    editor_.current_ = std::clamp<int64_t>(position, 0, kMaxFrames);
    if (editor_.playing_) editor_.player_->seek(editor_.current_);
}

int32_t WaveInfo::SampleRate() const { return editor_.clip_.sampleRate; }

void SaveFormat::SetFormat(int32_t sampleRate, int32_t kbps, int32_t channels) {
    Mp3Format format{sampleRate, kbps, channels};
    // validateFormat runs before the assignment, so a rejected combination leaves the previous
    // format in place.
    validateFormat(format);
    format_ = format;
}

// Takes a reference on the creating thread's default main context; the playback watch is attached
// there, so its callback runs on that thread.
Editor::Editor() : player_(std::make_unique<Player>()), context_(g_main_context_ref_thread_default()) {}

Editor::~Editor() {
    // halt comes first, so the watch source is destroyed and the player stopped before the player
    // object and the context reference are released.
    halt();
    player_.reset();
    g_main_context_unref(context_);
}

void Editor::requireClip() const {
    if (!loaded()) throw EditorError("No audio is loaded");
}

// Destroying the source detaches it from the context, and the unref drops the reference taken by
// g_timeout_source_new. Only a running playback resets current_ to selStart_; a stopped editor
// keeps its position.
void Editor::halt() {
    if (watch_) {
        g_source_destroy(watch_);
        g_source_unref(watch_);
        watch_ = nullptr;
    }
    if (playing_) {
        player_->stop();
        playing_ = false;
        current_ = selStart_;
    }
}

void Editor::OpenFile(const std::string& path) {
    // Closing first means that if decodeFile throws, the editor is left empty rather than holding
    // the old clip.
    CloseFile();
    clip_ = decodeFile(path);
    ++revision_;
}

void Editor::CloseFile() {
    halt();
    player_->close();
    clip_ = Clip{};
    ++revision_;
    copy_.clear();
    hasCopy_ = false;
    selStart_ = selEnd_ = current_ = 0;
    selectionActive_ = false;
}

void Editor::SaveFile(const std::string& path, bool selectionOnly) {
    requireClip();
    // The selection bounds are passed as stored; without selectionOnly the range is the whole
    // clip, 0..frames().
    int64_t first = selectionOnly ? selStart_ : 0;
    int64_t last = selectionOnly ? selEnd_ : clip_.frames();
    writeFileReplacing(path, encodeMp3(clip_, first, last, saveFormat_.format()));
}

void Editor::Play() {
    requireClip();
    halt();
    // Clamps so that first ≤ last ≤ frames, even when the selection is reversed or lies past the
    // end. With 1000 frames, SelStart 1200 and SelEnd 800 give last 800 and first 800, an empty
    // range.
    int64_t last = std::clamp<int64_t>(selEnd_, 0, clip_.frames());
    int64_t first = std::clamp<int64_t>(selStart_, 0, last);
    player_->start(clip_, first, last);
    playing_ = true;
    watch_ = g_timeout_source_new(kWatchIntervalMs);
    g_source_set_callback(watch_, &Editor::watchPlayback, this, nullptr);
    g_source_attach(watch_, context_);
}

void Editor::Stop() { halt(); }

bool Editor::SoundDevice() const { return !player_->silent(); }

int Editor::watchPlayback(void* self) {
    auto* editor = static_cast<Editor*>(self);
    editor->player_->reopenIfStalled();
    // Returning G_SOURCE_CONTINUE keeps the source polling every 10 ms.
    if (!editor->player_->finished()) return G_SOURCE_CONTINUE;
    // The handler may play again, close the clip or destroy the editor, so the editor is left in
    // its stopped state before it runs and is not touched afterwards.
    g_source_unref(editor->watch_);
    // watch_ is cleared before halt, so halt does not destroy the source that is running;
    // returning G_SOURCE_REMOVE detaches it instead.
    editor->watch_ = nullptr;
    editor->halt();
    // Copied out, so the handler stays alive even if it replaces playbackEnded_.
    std::function<void()> handler = editor->playbackEnded_;
    if (handler) handler();
    return G_SOURCE_REMOVE;
}

void Editor::CopySelection() {
    requireClip();
    copy_ = clip_.copyRange(selStart_, selEnd_);
    hasCopy_ = true;
}

void Editor::PasteAtPosition() {
    requireClip();
    if (!hasCopy_) throw EditorError("Nothing has been copied");
    // Read before halt, which stops playback and moves current_ to selStart_. While playing, this
    // keeps the play head as the insertion point.
    int64_t at = selection_.CurrentPosition();
    halt();
    // A selection that is active but empty or reversed takes the insert branch.
    if (selectionActive_ && selEnd_ > selStart_) {
        clip_.erase(selStart_, selEnd_);
        clip_.insertAt(selStart_, copy_);
    } else {
        clip_.insertAt(at, copy_);
    }
    ++revision_;
}

void Editor::SetLoopGap(int64_t ms) {
    if (ms < 0) throw EditorError("The loop gap cannot be negative");
    loopGap_ = ms;
}

}  // namespace audio_editor
