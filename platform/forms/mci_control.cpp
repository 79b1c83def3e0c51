/*
 * Drives an MCI device through command strings for the multimedia control, and lists CD drives and
 * tests files for FileSystemObject. Each MMControl takes a distinct alias from a process-wide
 * counter and every command it sends names that alias. Command turns a command word into MCI
 * strings, adding " wait" only when the one-shot wait flag is set. Opening starts a GLib timer
 * that fires StatusUpdate each UpdateInterval milliseconds; close stops that timer and closes the
 * device, both from the destructor and when the form unloads.
 */
#include "forms/mci_control.h"

#include "forms/runtime.h"
#include "mci/mci.h"
#include "win32/ascii_text.h"
#include "win32/cdrom.h"
#include "win32/files.h"

#include <glib.h>

#include <algorithm>
#include <atomic>

namespace forms {
namespace {

std::string lower(const std::string& text) { return win32::asciiLowered(text); }

// Text that does not start with a number, including the empty answer of a closed device, reads as
// 0; "3abc" reads as 3.
long toLong(const std::string& text) {
    try {
        return std::stol(text);
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

MMControl::MMControl(Form& form, std::string name, int index) : Component(form, std::move(name), index) {
    // Atomic, so aliases "mmcontrol1", "mmcontrol2"... never repeat even when controls are made on
    // different threads.
    static std::atomic<unsigned> next{1};
    alias_ = "mmcontrol" + std::to_string(next++);
}

MMControl::~MMControl() { close(); }

void MMControl::formUnloading() { close(); }

// Clears the timer id and open_, so a second call sends nothing.
void MMControl::close() {
    if (updateSource_) g_source_remove(updateSource_);
    updateSource_ = 0;
    if (open_) mciSendStringA(("close " + alias_).c_str(), nullptr, 0, nullptr);
    open_ = false;
}

// Every command overwrites the stored error: 0 and an empty message on success, otherwise the
// device's number and text before raising.
void MMControl::send(const std::string& command) {
    const MCIERROR e = mciSendStringA(command.c_str(), nullptr, 0, nullptr);
    error_ = static_cast<long>(e);
    errorMessage_.clear();
    if (!e) return;
    char text[256];
    mciGetErrorStringA(e, text, sizeof text);
    errorMessage_ = text;
    raise(error_, errorMessage_, Name());
}

// A closed device or a failed query answers "" rather than raising.
std::string MMControl::status(const std::string& what) const {
    if (!open_) return {};
    char answer[64];
    if (mciSendStringA(("status " + alias_ + " " + what).c_str(), answer, sizeof answer, nullptr) != MCI_OK) return {};
    return answer;
}

void MMControl::Command(const std::string& command) {
    const std::string word = lower(command);
    const std::string wait = wait_ ? " wait" : "";
    // The flag is spent by whatever command comes next, even close or an unknown word.
    wait_ = false;
    command_ = command;
    if (word == "open") {
        close();
        send("open " + lower(deviceType_) + " alias " + alias_ + (shareable_ ? " shareable" : "") + wait);
        open_ = true;
        // tmsf makes positions count in tracks, which Track and the next/prev seeks rely on.
        send("set " + alias_ + " time format tmsf");
        restartUpdates();
    } else if (word == "close") {
        // Closing a device that is not open keeps the last error.
        if (!open_) return;
        close();
        error_ = 0;
        errorMessage_.clear();
    } else if (word == "play") {
        send("play " + alias_ + wait);
    } else if (word == "stop") {
        send("stop " + alias_ + wait);
    } else if (word == "eject") {
        send("set " + alias_ + " door open" + wait);
    } else if (word == "next" || word == "prev") {
        // Without a disc or an open device the seek raises the device's error.
        const long count = toLong(status("number of tracks"));
        const long track = Track();
        // Zero tracks or track 0 (no disc, closed device) sends a plain seek to start so the
        // device reports its own error.
        if (!count || !track) {
            send("seek " + alias_ + " to start");
            return;
        }
        // With 10 tracks, "next" from track 3 seeks to 4, from track 10 stays at 10; "prev" from 1
        // stays at 1.
        const long to = word == "next" ? std::min(track + 1, count) : std::max(track - 1, 1L);
        send("seek " + alias_ + " to " + std::to_string(to) + wait);
    } else {
        raise(errInvalidPropertyValue);
    }
}

long MMControl::Track() const { return toLong(status("current track")); }

// Any other answer, including "" from a closed device, is not ready.
long MMControl::Mode() const {
    const std::string mode = status("mode");
    if (mode == "playing") return mciModePlaying;
    if (mode == "stopped") return mciModeStopped;
    if (mode == "open") return mciModeOpen;
    return mciModeNotReady;
}

void MMControl::UpdateInterval(long ms) {
    // A negative interval becomes 0, which stops the timer.
    updateInterval_ = std::max(0L, ms);
    restartUpdates();
}

void MMControl::restartUpdates() {
    if (updateSource_) g_source_remove(updateSource_);
    updateSource_ = 0;
    // An interval set before opening is kept, and the open starts the timer with it.
    if (open_ && updateInterval_ > 0)
        updateSource_ = g_timeout_add(static_cast<guint>(updateInterval_), &MMControl::updateTick, this);
}

int MMControl::updateTick(void* self) {
    auto* control = static_cast<MMControl*>(self);
    if (control->StatusUpdate) fire(control->StatusUpdate);
    // Keeps the timer alive until restartUpdates or close removes it.
    return G_SOURCE_CONTINUE;
}

std::vector<Drive> FileSystemObject::Drives() const {
    std::vector<Drive> drives;
    // Only CD drives are listed: a root "D:\" gives DriveLetter "D" and Path "D:", and the drive
    // is ready when its track list reads and is non-empty.
    for (auto& cd : win32::cdDrives()) {
        Drive d;
        d.DriveLetter = cd.root.substr(0, 1);
        d.Path = cd.root.substr(0, 2);
        d.RootPath = cd.root;
        d.DriveType = CDRom;
        auto tracks = win32::cdTracks(cd);
        d.IsReady = tracks && !tracks->empty();
        drives.push_back(d);
    }
    return drives;
}

bool FileSystemObject::FileExists(const std::string& path) const {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // A missing path or a directory gives false.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace forms
