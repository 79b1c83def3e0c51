#include "user_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "program_env.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* kUserFolderName = "tavimo";
// A process's folder is held locked while the process lives; one that nobody holds was left by a
// process that ended without cleaning up, and goes.
constexpr const char* kProcessFolderPrefix = ".process-";

std::string home() {
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return home;
    const passwd* user = ::getpwuid(::getuid());
    return user && user->pw_dir ? user->pw_dir : "/";
}

// $XDG_DATA_HOME when it is an absolute path, as the base directory rules ask, else ~/.local/share.
fs::path perUserFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    const fs::path base = data && *data == '/' ? fs::path(data) : fs::path(home()) / ".local" / "share";
    return base / kUserFolderName;
}

// A real try: access() answers from the permission bits, which do not hold root back, and a
// read-only mount or an ACL can still refuse what the bits allow.
bool canCreateFilesIn(const std::string& folder) {
    std::string probe = folder + "/.write-check-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// Makes the folder and those above it that are missing, private to the user; errno when it fails.
int makePrivateFolder(const fs::path& folder) {
    fs::path made;
    for (const auto& part : folder) {
        made /= part;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    return fs::is_directory(folder) ? 0 : ENOTDIR;
}

struct Place {
    std::string programFolder;
    std::string folder;
    int unmade = 0;  // why the per-user folder could not be made
};

Place& place() {
    static Place decided;
    return decided;
}

struct ProcessFolderHold {
    std::string path;
    int fd = -1;
    void release() {
        if (path.empty()) return;
        std::error_code ignored;
        fs::remove_all(path, ignored);
        ::close(fd);
        path.clear();
        fd = -1;
    }
};

ProcessFolderHold& held() {
    static ProcessFolderHold hold;
    return hold;
}

void removeAbandonedProcessFolders(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().rfind(kProcessFolderPrefix, 0) != 0) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        std::error_code ignored;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) fs::remove_all(it->path(), ignored);
        ::close(fd);
    }
}
}  // namespace

std::string UserFilesFolder() {
    const std::string program = ProgramFolder();
    Place& decided = place();
    if (decided.folder.empty() || decided.programFolder != program) {
        held().release();
        decided.programFolder = program;
        decided.unmade = 0;
        if (canCreateFilesIn(program)) {
            decided.folder = program;
        } else {
            decided.folder = perUserFolder().string();
            decided.unmade = makePrivateFolder(decided.folder);
        }
    }
    return decided.folder;
}

std::string UserFile(const std::string& name) { return UserFilesFolder() + "/" + name; }

std::string UserFileOrShipped(const std::string& name) {
    const std::string own = UserFile(name);
    std::error_code error;
    if (fs::exists(own, error) || UserFilesFolder() == ProgramFolder()) return own;
    return ProgramFolder() + "/" + name;
}

std::string ProcessFolder() {
    const std::string folder = UserFilesFolder();
    ProcessFolderHold& hold = held();
    if (!hold.path.empty()) return hold.path;
    if (place().unmade) {
        errno = place().unmade;
        return "";
    }
    static const bool releasedAtExit = [] { return std::atexit([] { held().release(); }) == 0; }();
    (void)releasedAtExit;
    removeAbandonedProcessFolders(folder);
    // Another process's clean-up may take the folder away between its making and its locking.
    for (;;) {
        std::string made = folder + "/" + kProcessFolderPrefix + std::to_string(::getpid()) + "-XXXXXX";
        if (!::mkdtemp(made.data())) return "";
        const int fd = ::open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            ::rmdir(made.c_str());
            errno = error;
            return "";
        }
        struct stat status {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &status) == 0 && status.st_nlink > 0) {
            hold.path = made;
            hold.fd = fd;
            return made;
        }
        ::close(fd);
    }
}

std::string WriteFailure::text() const { return "Cannot write " + path + ": " + std::strerror(error); }

std::optional<WriteFailure> ReplaceFileWhole(const std::string& path, const std::string& bytes) {
    const std::string own = ProcessFolder();
    if (own.empty()) return WriteFailure{path, errno};
    const std::string temporary = own + "/" + fs::path(path).filename().string();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return WriteFailure{path, errno};
    int error = 0;
    for (std::size_t done = 0; done < bytes.size() && !error;) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR) error = errno;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error) {
        ::unlink(temporary.c_str());
        return WriteFailure{path, error};
    }
    return std::nullopt;
}
