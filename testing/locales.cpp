/*
 * Builds test locales on demand with localedef into one temporary folder per process and selects
 * them through a briefly set LOCPATH. LocaleStore, a process-wide singleton, runs localedef at
 * most once per name and remembers the outcome, success or reason, under its mutex. ScopedLocale
 * asks it for the folder, then calls setlocale. inEachTestLocale and LocaleTest wrap ScopedLocale
 * for loops and parameterised tests, restoring the C locale after each locale.
 */
#include "testing/locales.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The environment localedef is started with.
extern char** environ;

namespace fixtures {
namespace {

namespace fs = std::filesystem;

// The folder of this process's locales, removed when the process ends.
class LocaleStore {
public:
    static LocaleStore& instance() {
        static LocaleStore store;
        return store;
    }

    // The folder to give LOCPATH, or empty with the reason in why.
    std::string make(const std::string& name, std::string& why) {
        std::lock_guard lock(mutex_);
        // Outcomes are cached, failures included: a name that could not be made is not tried
        // again, and the same reason is answered.
        auto known = made_.find(name);
        if (known != made_.end()) {
            why = known->second;
            return why.empty() ? folder_ : std::string();
        }
        why = build(name);
        made_[name] = why;
        return why.empty() ? folder_ : std::string();
    }

    ~LocaleStore() {
        std::error_code ignored;
        // Runs at process exit as a function-local static; errors from the removal are ignored.
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }

private:
    std::string build(const std::string& name) {
        // "tr_TR.ISO-8859-9" splits at the first dot into source "tr_TR" and charmap "ISO-8859-9".
        const auto dot = name.find('.');
        if (dot == std::string::npos) return "no charmap in the name " + name;
        const std::string source = name.substr(0, dot);
        const std::string charmap = name.substr(dot + 1);
        const fs::path sources = "/usr/share/i18n";
        if (!fs::exists(sources / "locales" / source))
            return "no locale source " + source + " (the Debian package locales provides them)";
        if (!fs::exists(sources / "charmaps" / (charmap + ".gz")) && !fs::exists(sources / "charmaps" / charmap))
            return "no charmap " + charmap + " (the Debian package locales provides them)";
        // The folder is made only once both checks pass, and it is shared by every later name.
        if (folder_.empty()) {
            std::string pattern = (fs::temp_directory_path() / "test-locales-XXXXXX").string();
            if (!mkdtemp(pattern.data())) return "cannot make a temporary folder";
            folder_ = pattern;
        }
        const std::string target = (fs::path(folder_) / name).string();
        // -c: the sources carry warnings that do not matter to the tests.
        const char* argv[] = {"localedef", "-c", "-i", source.c_str(), "-f", charmap.c_str(), target.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, "localedef", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return "localedef cannot be run";
        int status = 0;
        // Retries only on EINTR. The exit status is not read; success is judged by the LC_CTYPE
        // file instead.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!fs::exists(fs::path(target) / "LC_CTYPE")) return "localedef did not make " + name;
        return {};
    }

    std::mutex mutex_;
    std::string folder_;
    std::map<std::string, std::string> made_;
};

}  // namespace

const std::vector<std::string>& testLocales() {
    static const std::vector<std::string> names = {"de_DE.UTF-8", "fr_FR.UTF-8", "tr_TR.UTF-8", "tr_TR.ISO-8859-9"};
    return names;
}

ScopedLocale::ScopedLocale(const std::string& name) {
    const std::string folder = LocaleStore::instance().make(name, failure_);
    if (folder.empty()) return;
    // LOCPATH is read when the locale is chosen; it is put back at once so that child processes
    // and later lookups see the environment as it was.
    const char* previous = std::getenv("LOCPATH");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const std::string kept = previous ? previous : "";
    setenv("LOCPATH", folder.c_str(), 1);
    const bool chosen = std::setlocale(LC_ALL, name.c_str()) != nullptr;
    if (previous)
        setenv("LOCPATH", kept.c_str(), 1);
    else
        unsetenv("LOCPATH");
    if (!chosen) failure_ = "setlocale refused " + name;
}

// Restores C whether or not the constructor succeeded, not the locale that was in force before.
ScopedLocale::~ScopedLocale() { std::setlocale(LC_ALL, "C"); }

void inEachTestLocale(const std::function<void()>& body) {
    int tried = 0;
    for (const std::string& name : testLocales()) {
        SCOPED_TRACE(name);
        // Declared inside the loop, so each locale is reset to C before the next one is chosen.
        ScopedLocale locale(name);
        if (!locale.failure().empty()) continue;
        ++tried;
        body();
    }
    // Skips only when not a single locale could be made.
    if (!tried) GTEST_SKIP() << "none of the test locales could be made";
}

void LocaleTest::SetUp() {
    locale_ = std::make_unique<ScopedLocale>(GetParam());
    // A skip from SetUp keeps the test body from running.
    if (!locale_->failure().empty()) GTEST_SKIP() << locale_->failure();
}

void LocaleTest::TearDown() { locale_.reset(); }

// gtest parameter names may hold only letters, digits and underscores, so every other character
// becomes '_'.
std::string localeTestName(const testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    for (char& c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) c = '_';
    return name;
}

}  // namespace fixtures
