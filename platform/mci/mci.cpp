/*
 * Implements mciSendStringA for the cdaudio device. A command is lowered into words, run
 * dispatches on the verb, and open, close, set, status, seek, play and stop act on a Device kept
 * in g_devices under its alias, all with g_lock held. Positions are stored as sectors, 75 to a
 * second, and read or written either as milliseconds from the disc's first sector or as
 * track:minute:second:frame within a track. Play reads the range into a clip and starts a Player;
 * settle, run at each lookup, marks a finished play as stopped at its end. A thrown Failure
 * becomes the returned MCIERROR, and mciGetErrorStringA gives each code's text.
 */
#include "mci/mci.h"

#include "audio_editor/playback.h"
#include "win32/ascii_text.h"
#include "win32/cdrom.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct ErrorText {
    MCIERROR code;
    const char* text;
};

// Searched by mciGetErrorStringA; a code that is not in this table gives FALSE there.
constexpr ErrorText kErrorTexts[] = {
    {MCI_ERROR_NO_DEVICE, "There is no CD drive on this computer."},
    {MCI_ERROR_UNKNOWN_COMMAND, "The command is not one the device understands."},
    {MCI_ERROR_UNKNOWN_DEVICE_TYPE, "Only the device type cdaudio can be opened."},
    {MCI_ERROR_NOT_OPEN, "No device is open under that name."},
    {MCI_ERROR_ALIAS_IN_USE, "Another device is already open under that name."},
    {MCI_ERROR_DEVICE_IN_USE, "The device is open and not shared."},
    {MCI_ERROR_BAD_ARGUMENT, "A word or value of the command is not valid."},
    {MCI_ERROR_NO_DISC, "There is no disc in the drive."},
    {MCI_ERROR_OUT_OF_RANGE, "The position lies outside the disc."},
    {MCI_ERROR_READ_FAULT, "The disc could not be read."},
    {MCI_ERROR_NOT_AUDIO, "The track holds no audio."},
    {MCI_ERROR_NO_AUDIO_OUTPUT, "No audio output is available."},
    {MCI_ERROR_ANSWER_TOO_LONG, "The answer does not fit in the buffer given."},
    {MCI_ERROR_NO_NOTIFY, "Notifications are not offered."},
    {MCI_ERROR_DOOR, "The drive's tray could not be opened."},
    {MCI_ERROR_BAD_IMAGE, "The disc image, or a track file it names, cannot be read."},
};

enum class TimeFormat { Milliseconds, Tmsf };

// One open alias; the drive is always the first one cdDrives reports.
struct Device {
    UINT id = 0;
    std::string alias;
    bool shareable = false;
    win32::CdDrive drive;
    // Changes only how positions are parsed and formatted, never the stored sector.
    TimeFormat format = TimeFormat::Milliseconds;
    // Set by "set door open" and cleared by "door closed" or a play; it only tells status mode
    // "open" apart from "not ready".
    bool doorOpen = false;
    // Where the next play starts; while playing, where the play started.
    int32_t sector = 0;
    bool playing = false;
    // The sector the current play stops before; settle moves sector there once the player
    // finishes.
    int32_t playEnd = 0;
    // Holds the samples being played; each play replaces it.
    audio_editor::Clip clip;
    // Created on the first play and reused by later ones.
    std::unique_ptr<audio_editor::Player> player;
};

// Thrown from any handler and returned as the call's result by mciSendStringA.
struct Failure {
    MCIERROR code;
};

// Open devices by alias. Kept for the whole process: a device still open at exit stops with it.
std::mutex g_lock;
// Never destroyed, so no static destructor runs on it at exit.
auto& g_devices = *new std::map<std::string, std::unique_ptr<Device>>;
// Ids are not reused; the first device opened gets 1.
UINT g_nextId = 1;

// Splits on whitespace and lowers ASCII letters, so verbs, keywords and aliases are matched
// whatever their case or spacing.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(win32::asciiLowered(w));
    return out;
}

// The disc's tracks; nullopt for an empty drive. A disc image that is there but cannot be read
// is an error of its own, never an empty drive.
std::optional<std::vector<win32::CdTrack>> discTracks(const win32::CdDrive& drive) {
    auto tracks = win32::cdTracks(drive);
    // cdTracks reports an empty drive with ERROR_NOT_READY; any other failure is a bad image. A
    // readable but empty track list also counts as no disc.
    if (!tracks && GetLastError() != ERROR_NOT_READY) throw Failure{MCI_ERROR_BAD_IMAGE};
    if (tracks && tracks->empty()) return std::nullopt;
    return tracks;
}

// The disc's tracks for commands that need one; the list is never empty.
std::vector<win32::CdTrack> tracksOf(const Device& d) {
    auto tracks = discTracks(d.drive);
    if (!tracks) throw Failure{MCI_ERROR_NO_DISC};
    return *tracks;
}

// While playing, the frames played so far are turned into sectors and added to the start: a player
// 10 sectors' worth in gives the start plus 10.
int32_t currentSector(const Device& d) {
    if (!d.playing) return d.sector;
    return d.sector + static_cast<int32_t>(d.player->position() / win32::kCdFramesPerSector);
}

// A play that ran to its end leaves the device stopped there.
void settle(Device& d) {
    if (d.playing && d.player->finished()) {
        d.player->stop();
        d.playing = false;
        d.sector = d.playEnd;
    }
}

// The position reached is kept, so a later play without from resumes there.
void halt(Device& d) {
    if (!d.playing) return;
    d.sector = currentSector(d);
    d.player->stop();
    d.playing = false;
}

// The track a sector lies in; a position kept from another disc counts in its first track.
const win32::CdTrack* trackAt(const std::vector<win32::CdTrack>& tracks, int32_t sector) {
    // Takes the last track whose first sector is at or below sector, so the tracks must be in
    // ascending order and non-empty; a sector before every track keeps the first.
    const win32::CdTrack* found = &tracks.front();
    for (auto& t : tracks)
        if (sector >= t.firstSector) found = &t;
    return found;
}

long number(const std::string& text) {
    // Only 1 to 9 ASCII digits are accepted, so there is no sign and the value always fits a long
    // before stol.
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return win32::isAsciiDigit(c); }))
        throw Failure{MCI_ERROR_BAD_ARGUMENT};
    return std::stol(text);
}

int32_t parsePosition(const Device& d, const std::string& text, const std::vector<win32::CdTrack>& tracks) {
    if (d.format == TimeFormat::Milliseconds) {
        // Milliseconds count from the disc's first sector and round down: 2000 ms is 2000 * 75 /
        // 1000 = 150 sectors past it.
        const int64_t sector = tracks.front().firstSector + static_cast<int64_t>(number(text)) * 75 / 1000;
        // Only the end of the disc bounds this form.
        if (sector >= tracks.back().firstSector + tracks.back().sectors) throw Failure{MCI_ERROR_OUT_OF_RANGE};
        return static_cast<int32_t>(sector);
    }
    std::vector<long> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, ':')) parts.push_back(number(part));
    if (parts.empty() || parts.size() > 4) throw Failure{MCI_ERROR_BAD_ARGUMENT};
    parts.resize(4, 0);
    auto track = std::find_if(tracks.begin(), tracks.end(), [&](auto& t) { return t.number == parts[0]; });
    // Seconds above 59 and frames above 74 are rejected; minutes have no bound of their own, but
    // the offset must lie inside the track.
    if (track == tracks.end() || parts[2] > 59 || parts[3] > 74) throw Failure{MCI_ERROR_OUT_OF_RANGE};
    const long offset = (parts[1] * 60 + parts[2]) * 75 + parts[3];
    if (offset >= track->sectors) throw Failure{MCI_ERROR_OUT_OF_RANGE};
    return track->firstSector + static_cast<int32_t>(offset);
}

// The inverse of parsePosition: 4655 sectors into track 3 prints 03:01:02:05, and in milliseconds
// 150 sectors print 2000.
std::string formatPosition(const Device& d, int32_t sector, const std::vector<win32::CdTrack>& tracks) {
    if (d.format == TimeFormat::Milliseconds)
        return std::to_string(static_cast<int64_t>(sector - tracks.front().firstSector) * 1000 / 75);
    const win32::CdTrack* t = trackAt(tracks, sector);
    const int32_t offset = sector - t->firstSector;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", t->number, offset / 75 / 60, offset / 75 % 60, offset % 75);
    return text;
}

// The keyword list after the device name: single words, and words that take the next one.
struct Options {
    bool wait = false;
    bool notify = false;
    std::map<std::string, std::string> values;
    std::vector<std::string> rest;
};

// Scans from from: wait and notify are flags anywhere, a word in valued takes the following word
// as its value, a repeat overwriting it, and any other word goes to rest in order. A valued word
// with nothing after it is a bad argument, and notify is refused once the scan ends.
Options options(const std::vector<std::string>& w, size_t from, std::initializer_list<const char*> valued) {
    Options o;
    for (size_t i = from; i < w.size(); ++i) {
        if (w[i] == "wait") {
            o.wait = true;
        } else if (w[i] == "notify") {
            o.notify = true;
        } else if (std::any_of(valued.begin(), valued.end(), [&](const char* v) { return w[i] == v; })) {
            if (i + 1 >= w.size()) throw Failure{MCI_ERROR_BAD_ARGUMENT};
            o.values[w[i]] = w[i + 1];
            ++i;
        } else {
            o.rest.push_back(w[i]);
        }
    }
    if (o.notify) throw Failure{MCI_ERROR_NO_NOTIFY};
    return o;
}

// Rejoins the leftover words with single spaces, so set and status compare whole phrases.
std::string rest(const Options& o) {
    std::string joined;
    for (auto& w : o.rest) joined += (joined.empty() ? "" : " ") + w;
    return joined;
}

std::string open(const std::vector<std::string>& w) {
    if (w.size() < 2) throw Failure{MCI_ERROR_BAD_ARGUMENT};
    // Only cdaudio opens; without an alias the device is named "cdaudio".
    if (w[1] != "cdaudio") throw Failure{MCI_ERROR_UNKNOWN_DEVICE_TYPE};
    Options o = options(w, 2, {"alias"});
    bool shareable = false;
    for (auto& word : o.rest) {
        if (word != "shareable") throw Failure{MCI_ERROR_BAD_ARGUMENT};
        shareable = true;
    }
    const std::string alias = o.values.count("alias") ? o.values["alias"] : w[1];
    // "all" is reserved for close all.
    if (alias == "all") throw Failure{MCI_ERROR_BAD_ARGUMENT};
    if (g_devices.count(alias)) throw Failure{MCI_ERROR_ALIAS_IN_USE};
    auto drives = win32::cdDrives();
    if (drives.empty()) throw Failure{MCI_ERROR_NO_DEVICE};
    // The drive is in use unless both the existing and the new opening are shareable.
    for (auto& [name, other] : g_devices)
        if (other->drive.root == drives.front().root && !(other->shareable && shareable))
            throw Failure{MCI_ERROR_DEVICE_IN_USE};
    // A drive without a disc still opens; the start sector is set only when a disc is present.
    auto tracks = discTracks(drives.front());
    auto d = std::make_unique<Device>();
    d->id = g_nextId++;
    d->alias = alias;
    d->shareable = shareable;
    d->drive = drives.front();
    if (tracks) d->sector = tracks->front().firstSector;
    // open answers with the device id as text.
    const std::string id = std::to_string(d->id);
    g_devices[alias] = std::move(d);
    return id;
}

Device& device(const std::string& alias) {
    auto it = g_devices.find(alias);
    if (it == g_devices.end()) throw Failure{MCI_ERROR_NOT_OPEN};
    // Settling here means every command sees a finished play as stopped.
    settle(*it->second);
    return *it->second;
}

std::string close(const std::vector<std::string>& w) {
    options(w, 2, {});
    // close all removes every device; destroying a Device also destroys its Player.
    if (w[1] == "all") {
        g_devices.clear();
    } else {
        // Looked up first so an unknown alias fails with NOT_OPEN.
        device(w[1]);
        g_devices.erase(w[1]);
    }
    return {};
}

std::string set(Device& d, const std::vector<std::string>& w) {
    const std::string what = rest(options(w, 2, {}));
    if (what == "time format tmsf") {
        d.format = TimeFormat::Tmsf;
    } else if (what == "time format milliseconds" || what == "time format ms") {
        d.format = TimeFormat::Milliseconds;
    } else if (what == "door open") {
        // Any play is halted before the tray opens; a failed eject leaves doorOpen unchanged.
        halt(d);
        if (!win32::ejectCd(d.drive)) throw Failure{MCI_ERROR_DOOR};
        d.doorOpen = true;
    } else if (what == "door closed") {
        d.doorOpen = false;
    } else {
        throw Failure{MCI_ERROR_BAD_ARGUMENT};
    }
    return {};
}

std::string status(Device& d, const std::vector<std::string>& w) {
    const std::string what = rest(options(w, 2, {}));
    // These items and mode answer without a disc; the other three fail with NO_DISC when the drive
    // is empty.
    if (what == "media present" || what == "ready") return discTracks(d.drive) ? "true" : "false";
    if (what == "mode") {
        if (d.playing) return "playing";
        if (!discTracks(d.drive)) return d.doorOpen ? "open" : "not ready";
        return "stopped";
    }
    // Unknown items are rejected before the disc is read.
    if (what != "number of tracks" && what != "current track" && what != "position") throw Failure{MCI_ERROR_BAD_ARGUMENT};
    auto tracks = tracksOf(d);
    if (what == "number of tracks") return std::to_string(tracks.size());
    if (what == "current track") return std::to_string(trackAt(tracks, currentSector(d))->number);
    return formatPosition(d, currentSector(d), tracks);
}

std::string seek(Device& d, const std::vector<std::string>& w) {
    Options o = options(w, 2, {"to"});
    auto tracks = tracksOf(d);
    halt(d);
    // A to value is required; end is the last sector of the last track.
    if (!o.rest.empty() || !o.values.count("to")) throw Failure{MCI_ERROR_BAD_ARGUMENT};
    const std::string& to = o.values["to"];
    if (to == "start")
        d.sector = tracks.front().firstSector;
    else if (to == "end")
        d.sector = tracks.back().firstSector + tracks.back().sectors - 1;
    else
        d.sector = parsePosition(d, to, tracks);
    return {};
}

std::string play(Device& d, const std::vector<std::string>& w) {
    // from defaults to the current sector and to to the end of from's track, and an explicit to is
    // capped there, so one play never crosses into the next track: from 3 to 5 in TMSF plays only
    // track 3.
    Options o = options(w, 2, {"from", "to"});
    if (!o.rest.empty()) throw Failure{MCI_ERROR_BAD_ARGUMENT};
    auto tracks = tracksOf(d);
    const int32_t from = o.values.count("from") ? parsePosition(d, o.values["from"], tracks) : currentSector(d);
    const win32::CdTrack* track = trackAt(tracks, from);
    if (from >= track->firstSector + track->sectors) throw Failure{MCI_ERROR_OUT_OF_RANGE};
    if (!track->audio) throw Failure{MCI_ERROR_NOT_AUDIO};
    int32_t to = track->firstSector + track->sectors;
    if (o.values.count("to")) to = std::min(to, parsePosition(d, o.values["to"], tracks));
    if (to <= from) throw Failure{MCI_ERROR_OUT_OF_RANGE};
    // The running play is halted only after every check passes, so a rejected command leaves it
    // playing.
    halt(d);
    // The whole range is read into memory before playback starts.
    auto samples = win32::readCdAudio(d.drive, from, to - from);
    if (!samples) throw Failure{GetLastError() == ERROR_NOT_READY ? MCI_ERROR_NO_DISC : MCI_ERROR_READ_FAULT};
    d.clip = audio_editor::Clip{win32::kCdSampleRate, win32::kCdChannels, std::move(*samples)};
    if (!d.player) d.player = std::make_unique<audio_editor::Player>();
    try {
        d.player->start(d.clip, 0, d.clip.frames());
    } catch (const audio_editor::EditorError&) {
        throw Failure{MCI_ERROR_NO_AUDIO_OUTPUT};
    }
    // sector is set to this play's start only after the player started, so currentSector counts
    // from it.
    d.sector = from;
    d.playEnd = to;
    d.playing = true;
    // A play means the tray is closed.
    d.doorOpen = false;
    return {};
}

std::string stop(Device& d, const std::vector<std::string>& w) {
    if (!options(w, 2, {}).rest.empty()) throw Failure{MCI_ERROR_BAD_ARGUMENT};
    halt(d);
    return {};
}

std::string run(const std::vector<std::string>& w, bool& waitForPlay, std::string& alias) {
    // Every verb but open and close needs an open alias in w[1]. Only play hands back waitForPlay
    // and alias, so mciSendStringA can wait after the lock is released.
    if (w.empty()) throw Failure{MCI_ERROR_UNKNOWN_COMMAND};
    const std::string& verb = w[0];
    if (verb != "open" && verb != "close" && verb != "set" && verb != "status" && verb != "seek" && verb != "play" &&
        verb != "stop")
        throw Failure{MCI_ERROR_UNKNOWN_COMMAND};
    if (w.size() < 2) throw Failure{MCI_ERROR_BAD_ARGUMENT};
    if (verb == "open") return open(w);
    if (verb == "close") return close(w);
    Device& d = device(w[1]);
    if (verb == "set") return set(d, w);
    if (verb == "status") return status(d, w);
    if (verb == "seek") return seek(d, w);
    if (verb == "stop") return stop(d, w);
    std::string answer = play(d, w);
    waitForPlay = std::find(w.begin(), w.end(), "wait") != w.end();
    alias = w[1];
    return answer;
}

// Whether the device under an alias is still playing; gone counts as done.
bool stillPlaying(const std::string& alias) {
    // Takes the lock itself, since the waiting loop runs after mciSendStringA has released it.
    std::lock_guard lock(g_lock);
    auto it = g_devices.find(alias);
    if (it == g_devices.end()) return false;
    settle(*it->second);
    return it->second->playing;
}

}  // namespace

MCIERROR mciSendStringA(LPCSTR command, LPSTR answer, UINT answerLength, HWND) {
    // The answer is emptied first so every failure leaves it empty.
    if (answer && answerLength) answer[0] = '\0';
    if (!command) return MCI_ERROR_UNKNOWN_COMMAND;
    bool waitForPlay = false;
    std::string alias;
    std::string text;
    try {
        std::lock_guard lock(g_lock);
        text = run(words(command), waitForPlay, alias);
    } catch (const Failure& f) {
        return f.code;
    }
    while (waitForPlay && stillPlaying(alias)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (answer && answerLength) {
        // The answer must fit with its NUL: "12" needs an answerLength of at least 3.
        if (text.size() >= answerLength) return MCI_ERROR_ANSWER_TOO_LONG;
        std::memcpy(answer, text.c_str(), text.size() + 1);
    }
    return MCI_OK;
}

BOOL mciGetErrorStringA(MCIERROR error, LPSTR buffer, UINT length) {
    // An unknown code gives FALSE with the buffer emptied; a known text is cut to length - 1 bytes
    // and always NUL-terminated.
    if (buffer && length) buffer[0] = '\0';
    for (auto& e : kErrorTexts) {
        if (e.code != error) continue;
        // A known code with no buffer to fill still gives FALSE.
        if (!buffer || !length) return FALSE;
        const size_t n = std::min<size_t>(std::strlen(e.text), length - 1);
        std::memcpy(buffer, e.text, n);
        buffer[n] = '\0';
        return TRUE;
    }
    return FALSE;
}
