// The editing step: loading a clip into the hosted editor, looping short clips, the transport
// with its timers, and the fine-tuning of the start point and the length.

#include <cerrno>
#include <cmath>

#include "editing_values.h"
#include "late_bound.h"
#include "main_window.h"
#include "messages.h"
#include "shared_procedures.h"
#include "user_files.h"
#include "win32/ascii_text.h"

using late_bound::AsLong;

namespace {
// A loop aims for at most 28000 ms of copies, each copy being the clip followed by a 1100 ms gap.
constexpr long kLoopTargetMs = 28000;
constexpr long kLoopGapMs = 1100;
// kSetupMargin is taken off g_ClipLength, so it counts editor positions, not milliseconds;
// kSliderThreshold counts the slider's tenths of a second.
constexpr long kSetupMargin = 2000;
constexpr long kSliderThreshold = 28;

// Numeric arguments to the hosted controls are passed as 4-byte integer Variants.
com::Variant i4(long value) { return com::Variant::i4(static_cast<LONG>(value)); }

// Whole seconds, rounded down.
long wholeSeconds(double seconds) { return static_cast<long>(std::floor(seconds)); }
}  // namespace

// Late-bound members of the hosted controls.

IDispatch* frm_Main::editor() const { return AudioEditor21 ? AudioEditor21->Object() : nullptr; }

// Selection is looked up again on every call, so each selectionGet, selectionPut and conversion
// first asks the editor for it.
com::ComPtr<IDispatch> frm_Main::selection() const { return late_bound::GetObject(editor(), "Selection"); }

long frm_Main::selectionGet(const std::string& name) const {
    return AsLong(late_bound::Get(selection().get(), name));
}

void frm_Main::selectionPut(const std::string& name, long value) const {
    late_bound::Put(selection().get(), name, i4(value));
}

void frm_Main::selectionActive(bool active) const {
    late_bound::Put(selection().get(), "SelectionActive", com::Variant::boolean(active));
}

// Milliseconds and positions are converted by the editor's selection, so the result depends on the
// clip that is loaded.
long frm_Main::msToPosition(long ms) const {
    return AsLong(late_bound::Call(selection().get(), "MsToPosition", {i4(ms)}));
}

long frm_Main::positionToMs(long position) const {
    return AsLong(late_bound::Call(selection().get(), "PositionToMs", {i4(position)}));
}

void frm_Main::editorCall(const std::string& name) const { late_bound::Call(editor(), name); }

void frm_Main::setSaveFormat() const {
    late_bound::Call(late_bound::GetObject(editor(), "SaveFormat").get(), "SetFormat", {i4(44100), i4(32), i4(1)});
}

// Enabled goes to the slider as a boolean and everything else as an integer. A Value put here is
// kept in sliderValue_, so AudioSliderType21_ValueChange does not treat it as a move by the user.
void frm_Main::sliderPut(const std::string& name, long value) {
    IDispatch* slider = AudioSliderType21 ? AudioSliderType21->Object() : nullptr;
    if (name == "Enabled")
        late_bound::Put(slider, name, com::Variant::boolean(value != 0));
    else
        late_bound::Put(slider, name, i4(value));
    if (name == "Value") sliderValue_ = value;
}

long frm_Main::sliderGet(const std::string& name) const {
    return AsLong(late_bound::Get(AudioSliderType21 ? AudioSliderType21->Object() : nullptr, name));
}

void frm_Main::setTime(long ms) const {
    late_bound::Call(AudioTimeDisplayType11 ? AudioTimeDisplayType11->Object() : nullptr, "SetTime", {i4(ms)});
}

// The other accessors hand a null object to late_bound, but this one raises errObjectNotSet when
// the display is missing; EditorSetup's handler catches that.
void frm_Main::timeDisplayVisible(bool visible) {
    if (!AudioTimeDisplayType11) forms::raise(forms::errObjectNotSet);
    AudioTimeDisplayType11->Visible(visible);
}

double frm_Main::lengthBoxValue() const {
    // The box's number reads with a decimal point whatever language the user's desktop is in.
    const std::string text = txtbox_RingtoneLength.Text();
    char* end = nullptr;
    errno = 0;
    const double value = win32::parseCDouble(text.c_str(), &end);
    // Trailing text is ignored, so "30s" reads as 30; text with no number at the start, or one out
    // of range, gives 0.
    return end == text.c_str() || errno == ERANGE ? 0 : value;
}

// Set-up.

void frm_Main::ResetEditingControls() {
    SetActive(cmd_FastForward, img_FastForward, false);
    SetActive(cmd_Rewind, img_Rewind, false);
    SetActive(cmd_Play_AudioEditor, img_Play_AudioEditor, false);
    SetActive(cmd_MakeRingtone, img_MakeRingtone, false);
    SetActive(cmd_Stop_AudioEditor, img_Stop_AudioEditor, false);
    SetActive(cmd_Increase_StartTime, img_Increase_StartTime, false);
    SetActive(cmd_Decrease_StartTime, img_Decrease_StartTime, false);
    SetActive(cmd_IncreaseRingtoneDuration, img_IncreaseRingtoneDuration, false);
    SetActive(cmd_DecreaseRingtoneDuration, img_DecreaseRingtoneDuration, false);
    cmd_Prev.Visible(false);
    img_fineTune.Visible(true);
    lb_RingtoneLength.Visible(true);
    timeDisplayVisible(false);
    img_AudioTimeDisplay.Visible(true);
    txt_RingtoneName.Text("NameTone");
    txt_RingtoneName.MaxLength(8);
    txt_RingtoneName.Enabled(false);
    ShowNamingPanel(false);
    sliderPut("Enabled", 1);
}

// Styles the editor, its rulers, its colours and the time display, stops Timer1 and puts the
// slider at 0. It leaves the hourglass pointer showing, and EditorSetup and TakeTrack later set
// the pointer back to the default.
void frm_Main::ApplyDisplaySettings() {
    IDispatch* display = AudioTimeDisplayType11 ? AudioTimeDisplayType11->Object() : nullptr;
    auto part = [&](const char* name) { return late_bound::GetObject(editor(), name); };
    late_bound::Put(editor(), "ScrollBarsVisible", com::Variant::boolean(false));
    late_bound::Call(part("TimeRuler").get(), "SetStyle", {i4(0)});
    late_bound::Call(part("LevelRuler").get(), "SetStyle", {i4(0)});
    auto colors = part("Colors");
    late_bound::Call(colors.get(), "SetSelectedWaveColor", {i4(0xFF0000)});
    late_bound::Call(colors.get(), "SetSelectedBackColor", {i4(0xFF0000)});
    late_bound::Put(display, "ShowHours", com::Variant::boolean(false));
    late_bound::Put(display, "ShowMilliseconds", com::Variant::boolean(true));
    Timer1.Enabled(false);
    sliderPut("Value", 0);
    late_bound::Put(display, "DigitColor", i4(65535));
    late_bound::Call(part("Overview").get(), "SetStyle", {i4(0)});
    late_bound::Call(colors.get(), "SetBackColor", {i4(0xFF8080)});
    late_bound::Call(colors.get(), "SetWaveColor", {i4(65535)});
    late_bound::Call(colors.get(), "SetSelectedWaveColor", {i4(0xFF8080)});
    sliderPut("BackColor", 0x808080);
    sliderPut("StripColor", 192);
    MousePointer(forms::vbHourglass);
}

void frm_Main::ApplyWholeClipSelection() {
    selectionActive(true);
    selectionPut("SelStart", 0);
    selectionPut("SelEnd", selectionGet("Length"));
}

// A clip of 12000 ms or less switches looping on and is built into a loop; one of 12001 ms is not.
void frm_Main::AfterLoad() {
    g_ClipLength = selectionGet("Length");
    g_ClipLengthMs = positionToMs(g_ClipLength);
    if (g_ClipLengthMs / 1000.0 <= 12.0) {
        g_Looping = true;
        tell(std::string("The file you have opened is twelve seconds or less.") + '\r' +
                 "Tavimo will automatically loop (repeat) your audio clip.",
             "Looping File");
    }
    letEventsRun();
    if (!g_Looping) return;
    BuildLoop();
}

void frm_Main::BuildLoop() {
    ApplyWholeClipSelection();
    // For a 5000 ms clip, n = 28000 / 6100 = 4, so g_LoopLengthMs = 24400. Clips of 12 s or less
    // always give n of 2 or more.
    const long n = kLoopTargetMs / (g_ClipLengthMs + kLoopGapMs);
    g_LoopLengthMs = (g_ClipLengthMs + kLoopGapMs) * n;
    setTime(g_LoopLengthMs);
    selectionPut("CurrentPosition", g_ClipLength);
    late_bound::Put(editor(), "LoopGap", i4(kLoopGapMs));
    selectionActive(true);
    selectionPut("SelStart", 0);
    // The selection runs one gap past the clip's end, so the copied block is the clip plus its
    // silence; block reads back that length in positions.
    selectionPut("SelEnd", selectionGet("Length") + msToPosition(kLoopGapMs));
    MousePointer(forms::vbHourglass);
    const long block = selectionGet("SelEnd");
    editorCall("CopySelection");
    selectionActive(false);
    // Copy k is pasted at k block lengths, so the n - 1 pastes and the original make n copies.
    for (long k = 1; k <= n - 1; ++k) {
        selectionPut("CurrentPosition", k * block);
        editorCall("PasteAtPosition");
    }
    setSaveFormat();
    // The loop file is the process's own, so another copy of the program looping at the same time
    // never reads or takes it. It lives only until the editor has it: a build that ends early (an
    // error, or the window closed while events ran) takes it away too. One that cannot be written
    // is reported as such, and the loop the editor holds goes on unsaved.
    const std::string own = ProcessFolder();
    // errno is saved straight after ProcessFolder, before later calls can change it, so the
    // failure message names the right cause.
    const int unmade = errno;
    const std::string loopPath = own + "/" + kLoopFileName;
    std::string unwritten;
    if (own.empty()) {
        unwritten = WriteFailure{UserFile(kLoopFileName), unmade}.text();
    } else {
        try {
            late_bound::Call(editor(), "SaveFile", {com::Variant::text(loopPath), com::Variant::boolean(false)});
        } catch (const forms::Error& error) {
            unwritten = error.Description();
            forms::Err().Clear();
        }
    }
    if (!unwritten.empty()) {
        tell(unwritten, "Looping File");
    } else {
        // The loop is reopened from the saved file. If anything throws on the way, the file is
        // removed before the error goes on, so it never outlives the build.
        try {
            letEventsRun();
            editorCall("CloseFile");
            letEventsRun();
            late_bound::Call(editor(), "OpenFile", {com::Variant::text(loopPath)});
        } catch (...) {
            DeleteFileToRecycleBin(loopPath);
            throw;
        }
        DeleteFileToRecycleBin(loopPath);
    }
    // The lengths are read again from the loop the editor now holds, and the box shows its whole
    // seconds: 24400 ms shows as 24.
    g_ClipLength = selectionGet("Length");
    g_ClipLengthMs = positionToMs(g_ClipLength);
    txtbox_RingtoneLength.Text(std::to_string(wholeSeconds(g_ClipLengthMs / 1000.0)));
    cmd_Play_AudioEditor_Click();
}

// Places the first ringtone selection at the clip's start and sets up the slider. While looping,
// the ringtone is the whole clip, so the margin test always passes: the ringtone becomes the clip
// minus 2000 positions and the slider is disabled. Any forms::Error is reported under one message,
// and the steps after the failing one are not done.
void frm_Main::EditorSetup() {
    try {
        const double L = lengthBoxValue();
        g_RingtoneLength = g_Looping ? g_ClipLength : msToPosition(RoundLong(L * 1000));
        sliderPut("Enabled", 1);
        bool sliderEnabled = true;
        if (g_ClipLength <= g_RingtoneLength + kSetupMargin) {
            g_RingtoneLength = g_ClipLength - kSetupMargin;
            sliderPut("Enabled", 0);
            sliderEnabled = false;
        }
        selectionActive(true);
        selectionPut("SelStart", 0);
        selectionPut("SelEnd", g_RingtoneLength);
        // The new clip's ringtone starts at its beginning; the last clip's start point must not
        // linger in the transport's and fine-tuning's steps.
        g_StartPoint = 0;
        if (sliderEnabled) {
            // The slider counts tenths of a second of free room. A 40.0 s clip with L = 30 gives
            // Max 100. When the room is under 2.8 s, Max becomes L and lengthening is switched
            // off.
            sliderPut("Max", RoundLong(g_ClipLengthMs / 1000.0 * 10 - L * 10));
            if (sliderGet("Max") < kSliderThreshold) {
                sliderPut("Max", static_cast<long>(L));
                SetActive(cmd_IncreaseRingtoneDuration, img_IncreaseRingtoneDuration, false);
            }
            sliderPut("Min", 0);
            sliderPut("Value", 0);
            if (AudioSliderType21) AudioSliderType21->Visible(true);
        }
        cmd_Prev.Visible(true);
        timeDisplayVisible(true);
        MousePointer(forms::vbDefault);
        setTime(g_ClipLengthMs);
        letEventsRun();
        cmd_Play_AudioEditor_Click();
        // From here on g_ClipLengthMs is at least 1 ms.
        if (g_ClipLengthMs < 1) g_ClipLengthMs = 1;
    } catch (const forms::Error&) {
        tell("Problem Setting Up Editor", "Enable_EditorSetup");
        forms::Err().Clear();
    }
}

// Transport.

void frm_Main::cmd_Play_AudioEditor_Click() {
    timeDisplayVisible(true);
    img_AudioTimeDisplay.Visible(false);
    // With nothing loaded, only the time display is shown.
    if (g_AudioFilePath.empty()) return;
    // Winding needs at least 2 s of room past the ringtone. A 33.9 s clip with L = 30 gives 33 >=
    // 32, so winding is on; a looped clip never winds.
    const bool wind = wholeSeconds(g_ClipLengthMs / 1000.0) >= lengthBoxValue() + 2 && !g_Looping;
    SetActive(cmd_Rewind, img_Rewind, wind);
    SetActive(cmd_FastForward, img_FastForward, wind);
    SetActive(cmd_Increase_StartTime, img_Increase_StartTime, false);
    SetActive(cmd_Decrease_StartTime, img_Decrease_StartTime, false);
    SetActive(cmd_IncreaseRingtoneDuration, img_IncreaseRingtoneDuration, false);
    SetActive(cmd_DecreaseRingtoneDuration, img_DecreaseRingtoneDuration, false);
    SetActive(cmd_Play_AudioEditor, img_Play_AudioEditor, false);
    SetActive(cmd_Stop_AudioEditor, img_Stop_AudioEditor, true);
    g_Position = selectionGet("CurrentPosition");
    g_PositionMs = positionToMs(g_Position);
    setTime(g_PositionMs);
    letEventsRun();
    editorCall("Play");
    // Timer1 refreshes the time display every 100 ms from the editor's current position while the
    // clip plays.
    Timer1.Interval(100);
    Timer1.Enabled(true);
    // Checked after Play is called. It is told once for this window, because noSoundTold_ stays
    // true afterwards.
    if (!noSoundTold_ && AsLong(late_bound::Get(editor(), "SoundDevice")) == 0) {
        noSoundTold_ = true;
        tell("No sound device was found: the audio plays without sound.", "Play");
    }
}

// Later tests override the earlier button settings. In the end, shortening is on unless L is at
// its minimum, and lengthening is on unless L is at its maximum or the clip's whole seconds fall
// below L. Moving the start later is off at the clip's end or while looping, and moving it earlier
// is on only when SelStart is not 0.
void frm_Main::cmd_Stop_AudioEditor_Click() {
    if (g_AudioFilePath.empty()) return;
    editorCall("Stop");
    setTime(positionToMs(g_StartPoint));
    SetActive(cmd_IncreaseRingtoneDuration, img_IncreaseRingtoneDuration, false);
    SetActive(cmd_DecreaseRingtoneDuration, img_DecreaseRingtoneDuration, true);
    SetActive(cmd_Increase_StartTime, img_Increase_StartTime, false);
    const double L = lengthBoxValue();
    SetActive(cmd_DecreaseRingtoneDuration, img_DecreaseRingtoneDuration, L != kMinRingtoneSeconds);
    SetActive(cmd_IncreaseRingtoneDuration, img_IncreaseRingtoneDuration, L != kMaxRingtoneSeconds);
    g_SelEndMs = positionToMs(selectionGet("SelEnd"));
    SetActive(cmd_Increase_StartTime, img_Increase_StartTime, !(g_SelEndMs == g_ClipLengthMs || g_Looping));
    SetActive(cmd_Decrease_StartTime, img_Decrease_StartTime, selectionGet("SelStart") != 0);
    if (wholeSeconds(g_ClipLengthMs / 1000.0) < L)
        SetActive(cmd_IncreaseRingtoneDuration, img_IncreaseRingtoneDuration, false);
    SetActive(cmd_Play_AudioEditor, img_Play_AudioEditor, true);
    SetActive(cmd_Stop_AudioEditor, img_Stop_AudioEditor, false);
    img_MakeRingtone.Visible(false);
    cmd_MakeRingtone.Visible(true);
    txt_RingtoneName.Enabled(true);
}

void frm_Main::AudioEditor21_PlaybackEnded() {
    // Reaching the end of playback does the same as pressing Stop.
    cmd_Stop_AudioEditor_Click();
    img_MakeRingtone.Visible(false);
    cmd_MakeRingtone.Visible(true);
    txt_RingtoneName.Enabled(true);
}

void frm_Main::Timer1_Timer() {
    g_Position = selectionGet("CurrentPosition");
    g_PositionMs = positionToMs(g_Position);
    setTime(g_PositionMs);
}

void frm_Main::showSliderHint() { pb_SliderButtonLabel.Visible(sliderGet("Value") == 0); }

// Holding the button sets the flag that Timer2 steps on every 100 ms. Releasing it clears the flag
// and plays from the new start. Timer2 stays enabled but does nothing while neither flag is set.
void frm_Main::cmd_Rewind_MouseDown() {
    g_RewindHeld = true;
    Timer2.Interval(100);
    Timer2.Enabled(true);
    showSliderHint();
}

void frm_Main::cmd_Rewind_MouseUp() {
    g_RewindHeld = false;
    showSliderHint();
    cmd_Play_AudioEditor_Click();
}

void frm_Main::cmd_FastForward_MouseDown() {
    g_FastForwardHeld = true;
    Timer2.Interval(100);
    Timer2.Enabled(true);
    showSliderHint();
}

void frm_Main::cmd_FastForward_MouseUp() {
    g_FastForwardHeld = false;
    showSliderHint();
    cmd_Play_AudioEditor_Click();
}

void frm_Main::Timer2_Timer() {
    if (!g_FastForwardHeld && !g_RewindHeld) return;
    // A step is 2000 ms, converted into positions for the loaded clip.
    const long step = msToPosition(2000);
    // Playback moves the position on while the step runs, so the new start is the one the step
    // chose, not the position read back; the selection never ends past the clip.
    auto moveTo = [&](long position) {
        selectionPut("CurrentPosition", position);
        // The slider shows tenths: position 88200 with g_SampleRate 44100 gives 20.
        sliderPut("Value", RoundLong(static_cast<double>(position) / g_SampleRate * 10));
        g_StartPoint = position;
        selectionPut("SelStart", g_StartPoint);
        selectionPut("SelEnd", g_StartPoint + g_RingtoneLength);
        g_SelEndValue = selectionGet("SelEnd");
        cmd_Play_AudioEditor_Click();
    };
    if (g_FastForwardHeld && selectionGet("SelEnd") + step <= g_ClipLength)
        moveTo(std::min(selectionGet("CurrentPosition") + step, g_ClipLength - g_RingtoneLength));
    // Rewinding stops at the clip's start: the editor is never given a position before it.
    if (g_RewindHeld) moveTo(std::max(0L, selectionGet("CurrentPosition") - step));
}

void frm_Main::AudioSliderType21_ValueChange() {
    // Only the user's own moves place the ringtone: the values the program gives the slider, and
    // the glide to them, show where it is already; a value that did not change seeks nothing.
    if (!sliderHeld_) return;
    // Seeking is ignored when nothing is loaded or while a wind button is held, since Timer2 is
    // moving the selection then.
    if (g_AudioFilePath.empty() || g_FastForwardHeld || g_RewindHeld) return;
    if (selectionGet("SelEnd") > g_ClipLength) return;
    // A disabled slider cannot be dragged, and must not be enabled again (a clip too short to
    // move the ringtone in).
    if (sliderGet("Enabled") == 0) return;
    const long value = sliderGet("Value");
    // sliderValue_ holds the last value set by the program or the user, so a value that only
    // repeats it starts no new seek.
    if (value == sliderValue_) return;
    sliderValue_ = value;
    sliderPut("Enabled", 1);
    Timer1.Interval(100);
    Timer1.Enabled(true);
    // The start point stays where the whole ringtone still fits in the clip. It is the one chosen
    // here, not the position read back, which playback may have moved on already.
    const long latest = std::max(0L, g_ClipLength - g_RingtoneLength);
    // Value 25 with g_SampleRate 44100 gives 110250, which is then capped at latest.
    g_StartPoint = std::min(latest, RoundLong(value / 10.0 * g_SampleRate));
    selectionPut("CurrentPosition", g_StartPoint);
    selectionActive(true);
    selectionPut("SelStart", g_StartPoint);
    selectionPut("SelEnd", g_StartPoint + g_RingtoneLength);
    g_Position = selectionGet("CurrentPosition");
    g_PositionMs = positionToMs(g_Position);
    setTime(g_PositionMs);
    SetActive(cmd_Decrease_StartTime, img_Decrease_StartTime, g_PositionMs != 0);
    SetActive(cmd_Increase_StartTime, img_Increase_StartTime, !g_Looping);
    pb_SliderButtonLabel.Visible(value == 0);
}

// Fine tuning.

void frm_Main::holdFineTune(bool& flag) {
    flag = true;
    Timer3.Interval(100);
    Timer3.Enabled(true);
}

void frm_Main::Timer3_Timer() {
    // Releasing before the steps keeps a button that went inactive since the last tick from
    // stepping; releasing again afterwards stops one that a step has just made inactive.
    releaseInactiveFineTune();
    if (g_IncreaseStartHeld) stepStart(true);
    if (g_DecreaseStartHeld) stepStart(false);
    if (g_IncreaseLengthHeld) increaseLength();
    if (g_DecreaseLengthHeld) decreaseLength();
    releaseInactiveFineTune();
}

// A held button that turns inactive lets go: its picture gives way to the inactive one, and the
// release of the mouse button then never reaches it.
void frm_Main::releaseInactiveFineTune() {
    if (!cmd_Increase_StartTime.Visible()) g_IncreaseStartHeld = false;
    if (!cmd_Decrease_StartTime.Visible()) g_DecreaseStartHeld = false;
    if (!cmd_IncreaseRingtoneDuration.Visible()) g_IncreaseLengthHeld = false;
    if (!cmd_DecreaseRingtoneDuration.Visible()) g_DecreaseLengthHeld = false;
}

void frm_Main::stepStart(bool increase) {
    // A playing editor (PlayState 1) is stopped before the start point moves.
    if (AsLong(late_bound::Get(editor(), "PlayState")) == 1) editorCall("Stop");
    SetActive(cmd_Play_AudioEditor, img_Play_AudioEditor, true);
    SetActive(cmd_Stop_AudioEditor, img_Stop_AudioEditor, false);
    g_Position = selectionGet("CurrentPosition");
    g_PositionMs = positionToMs(g_Position);
    const long step = msToPosition(100);
    // The start stays within the clip: never before its start, and never so late that the
    // selection would end past its end.
    const long selStart = selectionGet("SelStart");
    long moved = increase ? selStart + step : selStart - step;
    // With the clip at 1,000,000 positions and the ringtone at 900,000, the start stays within 0
    // to 100,000; SelStart 95,000 plus a step of 4,410 is held at 100,000.
    moved = std::max(0L, std::min(moved, std::max(0L, g_ClipLength - g_RingtoneLength)));
    const long delta = moved - selStart;
    // The current position moves by the same clamped amount as the start, so it keeps its distance
    // from the start.
    selectionPut("CurrentPosition", g_Position + delta);
    sliderPut("Value", RoundLong(static_cast<double>(selectionGet("CurrentPosition")) / g_SampleRate * 10));
    selectionActive(true);
    g_StartPoint = moved;
    selectionPut("SelStart", g_StartPoint);
    selectionPut("SelEnd", g_StartPoint + g_RingtoneLength);
    if (increase) {
        g_SelEndValue = selectionGet("SelEnd");
        g_SelEndMs = positionToMs(g_SelEndValue);
        // Once the end of the clip is reached, moving later is switched off and its held flag is
        // cleared, so Timer3 stops stepping.
        if (g_SelEndMs != g_ClipLengthMs && g_SelEndValue < g_ClipLength) {
            SetActive(cmd_Increase_StartTime, img_Increase_StartTime, true);
            SetActive(cmd_Decrease_StartTime, img_Decrease_StartTime, true);
        } else {
            SetActive(cmd_Increase_StartTime, img_Increase_StartTime, false);
            g_IncreaseStartHeld = false;
        }
    } else {
        SetActive(cmd_Decrease_StartTime, img_Decrease_StartTime, g_PositionMs != 0);
        SetActive(cmd_Increase_StartTime, img_Increase_StartTime, true);
    }
}

// Uses the same winding rule as cmd_Play_AudioEditor_Click, for the length L given.
void frm_Main::setWindButtons(double L) {
    const bool wind = wholeSeconds(g_ClipLengthMs / 1000.0) >= L + 2 && !g_Looping;
    SetActive(cmd_Rewind, img_Rewind, wind);
    SetActive(cmd_FastForward, img_FastForward, wind);
}

void frm_Main::increaseLength() {
    double L = lengthBoxValue();
    const double C = g_ClipLengthMs / 1000.0;
    const long wholeC = wholeSeconds(C);
    if (C >= L || L < msToPosition(g_LoopLengthMs)) {
        // L grows by one whole second, only while it is at least the minimum and below the
        // maximum, and only while the clip's whole seconds exceed it; the new selection starts at
        // the current position.
        if (L < kMaxRingtoneSeconds && wholeC > L && L >= kMinRingtoneSeconds) {
            L += 1;
            txtbox_RingtoneLength.Text(std::to_string(static_cast<long>(L)));
            g_RingtoneLength = msToPosition(RoundLong(L * 1000));
            selectionActive(true);
            g_StartPoint = selectionGet("CurrentPosition");
            selectionPut("SelStart", g_StartPoint);
            selectionPut("SelEnd", g_StartPoint + g_RingtoneLength);
            // C = 40.5 and a new L of 31 give Max 405 + 10 - 310 = 105.
            sliderPut("Max", RoundLong(C * 10 + 10 - L * 10));
            SetActive(cmd_IncreaseRingtoneDuration, img_IncreaseRingtoneDuration,
                      !(L == kMaxRingtoneSeconds || wholeC == L));
            SetActive(cmd_DecreaseRingtoneDuration, img_DecreaseRingtoneDuration, true);
        } else {
            SetActive(cmd_IncreaseRingtoneDuration, img_IncreaseRingtoneDuration, false);
        }
        g_SelEndValue = selectionGet("SelEnd");
        g_SelEndMs = positionToMs(g_SelEndValue);
        SetActive(cmd_Increase_StartTime, img_Increase_StartTime, !(C <= L || g_Looping));
    }
    setWindButtons(L);
}

void frm_Main::decreaseLength() {
    double L = lengthBoxValue();
    const double C = g_ClipLengthMs / 1000.0;
    // L shrinks by one second only while it stays at or above the minimum. The selection is made
    // again from the current position even when L does not change.
    if (L - 1 >= kMinRingtoneSeconds) {
        L -= 1;
        txtbox_RingtoneLength.Text(std::to_string(static_cast<long>(L)));
        SetActive(cmd_IncreaseRingtoneDuration, img_IncreaseRingtoneDuration, true);
        if (L == kMinRingtoneSeconds) SetActive(cmd_DecreaseRingtoneDuration, img_DecreaseRingtoneDuration, false);
        setWindButtons(L);
    } else {
        SetActive(cmd_DecreaseRingtoneDuration, img_DecreaseRingtoneDuration, false);
    }
    g_SelEndValue = selectionGet("SelEnd");
    g_SelEndMs = positionToMs(g_SelEndValue);
    SetActive(cmd_Increase_StartTime, img_Increase_StartTime, g_SelEndMs != g_ClipLengthMs && !g_Looping);
    g_RingtoneLength = msToPosition(RoundLong(L * 1000));
    selectionActive(true);
    g_StartPoint = selectionGet("CurrentPosition");
    selectionPut("SelStart", g_StartPoint);
    selectionPut("SelEnd", g_StartPoint + g_RingtoneLength);
    const double m = C * 10 + 10 - L * 10;
    // A negative room is stored as 1: C = 2.0 with L = 5 gives 20 + 10 - 50 = -20, so Max becomes
    // 1.
    sliderPut("Max", m >= 0 ? RoundLong(m) : 1);
}

// Switches every transport and fine-tune button off, disables the slider and hides the fine-tune
// picture and the time display. Hiding the time display raises when that control is missing.
void frm_Main::DisableEditingControls() {
    SetActive(cmd_FastForward, img_FastForward, false);
    SetActive(cmd_Rewind, img_Rewind, false);
    SetActive(cmd_Increase_StartTime, img_Increase_StartTime, false);
    SetActive(cmd_Decrease_StartTime, img_Decrease_StartTime, false);
    SetActive(cmd_Stop_AudioEditor, img_Stop_AudioEditor, false);
    SetActive(cmd_IncreaseRingtoneDuration, img_IncreaseRingtoneDuration, false);
    SetActive(cmd_DecreaseRingtoneDuration, img_DecreaseRingtoneDuration, false);
    SetActive(cmd_Play_AudioEditor, img_Play_AudioEditor, false);
    img_AudioTimeDisplay.Visible(true);
    img_fineTune.Visible(false);
    timeDisplayVisible(false);
    sliderPut("Enabled", 0);
}
