/*
 * Presents optical drives, or a single disc image named by PLATFORM_CD_IMAGE, as drive letters
 * whose roots hold TrackNN.cda files, and reads raw audio sectors from them. cdDrives hands out
 * letters from D: upward. Path queries go from afterRoot to cdDriveOf to cdTracks, and track lists
 * come either from the cue reader (.cue images) or from libcdio. Each libcdio call runs under one
 * process-wide mutex, and each query opens the disc again instead of keeping a handle. Failures
 * return nullopt or false and set the thread's last error.
 */
#include "win32/cdrom.h"

#include "win32/ascii_text.h"
#include "win32/cue_sheet.h"
#include "win32/files.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <sys/stat.h>

namespace win32 {
namespace {

// The CD library sets up its driver table on first use and keeps it process-wide. Its warnings
// about a disc's layout go to the terminal otherwise; its errors still do.
std::mutex& cdioLock() {
    // The mutex is made once and never destroyed. The log level is set in the same one-time
    // initializer, so it is in place before any CD library call made under this lock.
    static auto* m = [] {
        cdio_loglevel_default = CDIO_LOG_ERROR;
        return new std::mutex;
    }();
    return *m;
}

struct CdioCloser {
    void operator()(CdIo_t* p) const { cdio_destroy(p); }
};
using CdioHandle = std::unique_ptr<CdIo_t, CdioCloser>;

const char* imageVariable() {
    const char* value = std::getenv("PLATFORM_CD_IMAGE");
    // An empty value counts as unset.
    return value && *value ? value : nullptr;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    // A directory or other non-regular path at that name counts as missing.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// CUE sheets are read here, from the track files their FILE lines name; other images go to the
// CD library.
bool isCueSheet(const CdDrive& drive) { return drive.image && endsWithNoCase(drive.device, ".cue"); }

driver_id_t imageDriver(const std::string& path) {
    if (endsWithNoCase(path, ".toc")) return DRIVER_CDRDAO;
    if (endsWithNoCase(path, ".nrg")) return DRIVER_NRG;
    // Any other extension, .bin included, goes to the BIN/CUE driver.
    return DRIVER_BINCUE;
}

// Called with the lock held. An image drive is empty while its file is missing; a system
// drive without a disc opens but lists no tracks. nullopt with the last error set.
CdioHandle openDisc(const CdDrive& drive) {
    if (drive.image && !fileExists(drive.device)) {
        SetLastError(ERROR_NOT_READY);
        return nullptr;
    }
    CdioHandle p(cdio_open(drive.device.c_str(), drive.image ? imageDriver(drive.device) : DRIVER_DEVICE));
    // A track count of CDIO_INVALID_TRACK is how an unreadable image or an empty drive shows up.
    // The image case reports a bad format, and the drive case reports not ready.
    if (!p || cdio_get_num_tracks(p.get()) == CDIO_INVALID_TRACK) {
        SetLastError(drive.image ? ERROR_BAD_FORMAT : ERROR_NOT_READY);
        return nullptr;
    }
    return p;
}

std::vector<CdTrack> listTracks(CdIo_t* p) {
    std::vector<CdTrack> tracks;
    const track_t first = cdio_get_first_track_num(p);
    const track_t count = cdio_get_num_tracks(p);
    // Numbering starts at the disc's first track, not necessarily 1. first + count is computed as
    // int, so the bound cannot wrap at 255.
    for (track_t t = first; t < first + count; ++t) {
        const lsn_t start = cdio_get_track_lsn(p, t);
        const lsn_t last = cdio_get_track_last_lsn(p, t);
        // Tracks with unusable bounds are skipped, so the list can be shorter than the track
        // count.
        if (start == CDIO_INVALID_LSN || last == CDIO_INVALID_LSN || last < start) continue;
        CdTrack track;
        track.number = t;
        track.audio = cdio_get_track_format(p, t) == TRACK_FORMAT_AUDIO;
        track.firstSector = start;
        // The last LSN is inclusive: start 0 and last 149 give 150 sectors.
        track.sectors = last - start + 1;
        tracks.push_back(track);
    }
    return tracks;
}

// "TrackNN.cda" (any case) to NN; 0 for anything else.
int trackFileNumber(const std::string& name) {
    // Eleven characters are "track", two digits and ".cda", so "TRACK07.CDA" passes.
    if (name.size() != 11 || !startsWithNoCase(name, "track") || !endsWithNoCase(name, ".cda"))
        return 0;
    if (!isAsciiDigit(static_cast<unsigned char>(name[5])) || !isAsciiDigit(static_cast<unsigned char>(name[6])))
        return 0;
    // "Track07.cda" gives 7. "Track00.cda" gives 0 and is treated like a non-track name.
    return (name[5] - '0') * 10 + (name[6] - '0');
}

// The part of a path after its drive root, or nullopt when it is not on a drive.
std::optional<std::string> afterRoot(const std::string& path) {
    // "D:" gives an empty rest (the root), "d:/Track01.cda" gives "Track01.cda", and "D:foo" gives
    // nullopt.
    if (path.size() < 2 || !isAsciiAlpha(static_cast<unsigned char>(path[0])) || path[1] != ':') return std::nullopt;
    if (path.size() == 2) return std::string();
    if (path[2] != '\\' && path[2] != '/') return std::nullopt;
    return path.substr(3);
}

}  // namespace

std::vector<CdDrive> cdDrives() {
    std::vector<CdDrive> drives;
    if (const char* image = imageVariable()) {
        // An image replaces the system drives entirely and always appears as D:.
        drives.push_back({"D:\\", image, true});
        return drives;
    }
    std::lock_guard lock(cdioLock());
    char** devices = cdio_get_devices(DRIVER_DEVICE);
    char letter = 'D';
    // Letters stop at Z, so at most 23 devices are listed and any further ones are dropped.
    for (char** d = devices; d && *d && letter <= 'Z'; ++d, ++letter)
        drives.push_back({std::string(1, letter) + ":\\", *d, false});
    // The device strings are already copied into drives, so the list can be freed.
    if (devices) cdio_free_device_list(devices);
    return drives;
}

std::optional<CdDrive> cdDriveOf(const std::string& path) {
    if (!afterRoot(path)) return std::nullopt;
    // Roots are built with uppercase letters, so "d:\\" and "D:\\" find the same drive. The drive
    // list is enumerated again on every call.
    const char letter = asciiUpper(static_cast<unsigned char>(path[0]));
    for (auto& drive : cdDrives())
        if (drive.root[0] == letter) return drive;
    return std::nullopt;
}

std::optional<std::vector<CdTrack>> cdTracks(const CdDrive& drive) {
    if (isCueSheet(drive)) {
        auto disc = cue::readSheet(drive.device);
        if (!disc) return std::nullopt;
        // Cue sheets are read without the CD library or its lock.
        return std::move(disc->tracks);
    }
    std::lock_guard lock(cdioLock());
    CdioHandle p = openDisc(drive);
    if (!p) return std::nullopt;
    return listTracks(p.get());
}

std::optional<CdTrackFile> cdTrackFile(const std::string& path) {
    auto rest = afterRoot(path);
    if (!rest) return std::nullopt;
    const int number = trackFileNumber(*rest);
    if (!number) return std::nullopt;
    auto drive = cdDriveOf(path);
    if (!drive) return std::nullopt;
    auto tracks = cdTracks(*drive);
    if (!tracks) return std::nullopt;
    for (auto& track : *tracks)
        if (track.number == number && track.audio) return CdTrackFile{*drive, track};
    return std::nullopt;
}

std::optional<std::vector<int16_t>> readCdAudio(const CdDrive& drive, int32_t firstSector, int32_t count) {
    if (count < 0) {
        SetLastError(ERROR_READ_FAULT);
        return std::nullopt;
    }
    // The buffer holds count sectors of interleaved samples. A count of 0 gives an empty result
    // but still opens the disc.
    std::vector<int16_t> samples(static_cast<size_t>(count) * kCdFramesPerSector * kCdChannels);
    if (isCueSheet(drive)) {
        auto disc = cue::readSheet(drive.device);
        if (!disc) {
            // ERROR_NOT_READY (no file, no disc) is passed through. Any other failure is reported
            // as a read fault.
            if (GetLastError() != ERROR_NOT_READY) SetLastError(ERROR_READ_FAULT);
            return std::nullopt;
        }
        if (!cue::readAudio(*disc, firstSector, count, samples.data())) return std::nullopt;
        return samples;
    }
    std::lock_guard lock(cdioLock());
    CdioHandle p = openDisc(drive);
    if (!p) {
        if (GetLastError() != ERROR_NOT_READY) SetLastError(ERROR_READ_FAULT);
        return std::nullopt;
    }
    // Read in runs that real drives accept in one command.
    constexpr int32_t kRun = 26;
    for (int32_t done = 0; done < count;) {
        // Example: a count of 60 reads runs of 26, 26 and 8 sectors.
        const int32_t n = std::min(kRun, count - done);
        // Each run is written at the sample offset of its first sector, done × frames per sector ×
        // channels.
        if (cdio_read_audio_sectors(p.get(), samples.data() + static_cast<size_t>(done) * kCdFramesPerSector * kCdChannels,
                                    firstSector + done, static_cast<uint32_t>(n)) != DRIVER_OP_SUCCESS) {
            SetLastError(ERROR_READ_FAULT);
            return std::nullopt;
        }
        done += n;
    }
    // Disc audio is little-endian.
    if constexpr (std::endian::native == std::endian::big)
        for (auto& s : samples) s = static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(s)));
    return samples;
}

bool ejectCd(const CdDrive& drive) {
    // Ejecting an image does nothing and succeeds.
    if (drive.image) return true;
    std::lock_guard lock(cdioLock());
    if (cdio_eject_media_drive(drive.device.c_str()) != DRIVER_OP_SUCCESS) {
        SetLastError(ERROR_NOT_READY);
        return false;
    }
    return true;
}

std::optional<DWORD> cdPathAttributes(const std::string& path) {
    auto rest = afterRoot(path);
    if (!rest) return std::nullopt;
    auto drive = cdDriveOf(path);
    if (!drive) return std::nullopt;
    auto tracks = cdTracks(*drive);
    // The path is on a CD drive, but the drive has no readable disc. The caller gets
    // INVALID_FILE_ATTRIBUTES with cdTracks' error, whereas nullopt means the path is not on a CD
    // drive at all.
    if (!tracks) return INVALID_FILE_ATTRIBUTES;
    // A drive root that has a disc is a read-only directory.
    if (rest->empty()) return FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY;
    const int number = trackFileNumber(*rest);
    for (auto& track : *tracks)
        if (number && track.number == number && track.audio) return FILE_ATTRIBUTE_READONLY;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
}

}  // namespace win32
