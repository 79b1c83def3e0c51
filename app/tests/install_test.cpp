/*
 * Installs the built project with cmake --install into temporary prefixes and checks the result:
 * the program folder under lib, the bin symlink, the desktop entry and icons, the install
 * manifest, and the run paths. Installation makes one install for the whole suite in
 * SetUpTestSuite and keeps its outcome and the manifest in static members. Each test's SetUp first
 * asserts that this install succeeded, so a failed install is reported with its output before any
 * other check. The helpers run shell commands through popen, read whole files, find ELF binaries,
 * and parse readelf output into run path entries. The DESTDIR test makes and removes a staged
 * install of its own.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// status is the command's exit code, or -1 when it could not be started or did not exit normally.
// output holds everything it printed.
struct Outcome {
    int status;
    std::string output;
};

// Runs a shell command, its standard error with its output.
Outcome run(const std::string& command) {
    std::string output;
    // Appending 2>&1 sends standard error into the same pipe, so error text reaches the assertion
    // messages.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, ""};
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = pclose(pipe);
    // pclose yields a wait status. A process killed by a signal fails WIFEXITED and is reported as
    // -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Single quotes keep spaces in a path as one shell word.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes. A file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool isElf(const fs::path& path) {
    // Compares the first four bytes with the ELF magic number. A file shorter than four bytes
    // compares unequal and is not counted.
    return fs::is_regular_file(path) && slurp(path).compare(0, 4, "\x7F" "ELF") == 0;
}

std::vector<fs::path> elfFilesUnder(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_symlink() && isElf(entry.path())) files.push_back(entry.path());
    return files;
}

// The run path entries of a binary (RPATH and RUNPATH alike).
std::vector<std::string> runPaths(const fs::path& binary) {
    std::vector<std::string> paths;
    // The readelf -d lines of interest end in a bracketed list, e.g. "Library runpath:
    // [$ORIGIN:$ORIGIN/../lib]". The text between the first [ and the last ] is split at colons,
    // giving "$ORIGIN" and "$ORIGIN/../lib".
    std::istringstream lines(run("readelf -d " + quoted(binary)).output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("(RPATH)") == std::string::npos && line.find("(RUNPATH)") == std::string::npos) continue;
        std::string list = line.substr(line.find('[') + 1);
        list = list.substr(0, list.rfind(']'));
        std::istringstream entries(list);
        for (std::string entry; std::getline(entries, entry, ':');) paths.push_back(entry);
    }
    return paths;
}

// PROJECT_BUILD_DIR and CMAKE_COMMAND_PATH are compile-time definitions naming the build tree and
// the cmake executable.
const fs::path kBuild = PROJECT_BUILD_DIR;

// One installation into a fresh prefix for the whole suite, as a packager would make it.
class Installation : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp rewrites the XXXXXX in place and returns the same buffer, so the pattern must be
        // a writable array.
        char pattern[] = "/tmp/tavimo-install-XXXXXX";
        top_ = mkdtemp(pattern);
        prefix_ = top_ / "prefix";
        install_ =
            run(std::string(CMAKE_COMMAND_PATH) + " --install " + quoted(kBuild) + " --prefix " + quoted(prefix_));
        // cmake --install writes install_manifest.txt into the build tree. It is read here once,
        // right after the install, for the manifest test.
        manifest_ = slurp(kBuild / "install_manifest.txt");
    }
    static void TearDownTestSuite() { fs::remove_all(top_); }

    void SetUp() override { ASSERT_EQ(install_.status, 0) << install_.output; }

    static fs::path program() { return prefix_ / "lib/tavimo"; }

    static inline fs::path top_, prefix_;
    static inline Outcome install_;
    static inline std::string manifest_;
};

TEST_F(Installation, PutsTheProgramFolderWholeUnderLib) {
    std::set<std::string> built, installed;
    for (const auto& entry : fs::directory_iterator(kBuild / "bin"))
        if (isElf(entry.path())) built.insert(entry.path().filename());
    for (const auto& entry : fs::directory_iterator(program()))
        if (isElf(entry.path())) installed.insert(entry.path().filename());
    // The standin binary is built but must not be installed, so it is removed before the sets are
    // compared.
    built.erase("tavimo-service-standin");
    EXPECT_EQ(installed, built);
    // The list includes files in the images subfolder, so whole subfolders must be installed as
    // well as the binaries.
    for (const char* file : {"tavimo", "regsvr", "libAudioEditor2.so", "libSondrel3.so", "libCorvisk21.so",
                             "libPelloran.so", "libwsock32.so", "libwininet.so", "images/general_logo.bmp",
                             "images/message_error.png"})
        EXPECT_TRUE(fs::is_regular_file(program() / file)) << file;
    // others_exec lets users other than the owner run the installed program.
    EXPECT_EQ(fs::status(program() / "tavimo").permissions() & fs::perms::others_exec, fs::perms::others_exec);
    // The shipped profile is the empty default, whatever the build's program wrote into its own.
    ASSERT_TRUE(fs::is_regular_file(program() / "UserProfile.ini"));
    EXPECT_EQ(fs::file_size(program() / "UserProfile.ini"), 0u);
    // A relative target keeps the link valid however the prefix is moved or staged. equivalent
    // then confirms it resolves to the real program.
    EXPECT_EQ(fs::read_symlink(prefix_ / "bin/tavimo"), "../lib/tavimo/tavimo");
    EXPECT_TRUE(fs::equivalent(prefix_ / "bin/tavimo", program() / "tavimo"));
}

TEST_F(Installation, HasAValidDesktopEntryAndTheIconInEachSize) {
    const fs::path entry = prefix_ / "share/applications/tavimo.desktop";
    // desktop-file-validate can print warnings and still exit 0, so empty output is required too.
    const Outcome validated = run("desktop-file-validate " + quoted(entry));
    EXPECT_EQ(validated.status, 0) << validated.output;
    EXPECT_EQ(validated.output, "");
    const std::string text = slurp(entry);
    // Exec must name the absolute, quoted path of the bin link under this prefix.
    EXPECT_NE(text.find("\nExec=\"" + (prefix_ / "bin/tavimo").string() + "\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=tavimo\n"), std::string::npos) << text;
    for (unsigned size : {48u, 128u, 256u}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::string png = slurp(prefix_ / "share/icons/hicolor" / name / "apps/tavimo.png");
        ASSERT_GT(png.size(), 24u) << name;
        // A PNG starts with one signature byte and then the letters PNG. After the 8-byte
        // signature come the IHDR chunk's length and type, so width and height sit at offsets 16
        // and 20. The size check of more than 24 bytes keeps both reads in range.
        EXPECT_EQ(png.compare(1, 3, "PNG"), 0) << name;
        // Big-endian 32-bit read: the bytes 00 00 00 80 give 128.
        auto be32 = [&](std::size_t at) {
            return (unsigned(static_cast<unsigned char>(png[at])) << 24) |
                   (unsigned(static_cast<unsigned char>(png[at + 1])) << 16) |
                   (unsigned(static_cast<unsigned char>(png[at + 2])) << 8) | static_cast<unsigned char>(png[at + 3]);
        };
        EXPECT_EQ(be32(16), size) << name;
        EXPECT_EQ(be32(20), size) << name;
    }
}

// What the README's removal command takes away is everything installed.
TEST_F(Installation, ListsEveryInstalledFileInTheManifest) {
    std::set<std::string> listed;
    std::istringstream lines(manifest_);
    // Each manifest line is the absolute path of one installed file.
    for (std::string line; std::getline(lines, line);) listed.insert(line);
    for (const auto& entry : fs::recursive_directory_iterator(prefix_)) {
        // Real directories are absent from the manifest, but a symlink counts as a file even when
        // it points to a directory, so it must be listed.
        if (entry.is_directory() && !entry.is_symlink()) continue;
        EXPECT_TRUE(listed.count(entry.path().string())) << entry.path();
    }
}

// No binary, built or installed, names the build folder: a copy finds the libraries beside it,
// never the ones of the folder it was built in.
TEST_F(Installation, RunPathsAreRelativeToEachBinary) {
    std::vector<fs::path> binaries = elfFilesUnder(prefix_);
    for (const char* folder : {"bin", "tests"}) {
        const auto more = elfFilesUnder(kBuild / folder);
        binaries.insert(binaries.end(), more.begin(), more.end());
    }
    // Requiring more than 20 makes sure the walk found binaries rather than passing on an empty
    // list.
    ASSERT_GT(binaries.size(), 20u);
    for (const fs::path& binary : binaries) {
        // A binary with no run path passes. Every entry it does have must begin with $ORIGIN.
        for (const std::string& entry : runPaths(binary))
            EXPECT_TRUE(entry.starts_with("$ORIGIN")) << binary << " has run path " << entry;
    }

    // The installed program loads the project's libraries of its own folder.
    const Outcome loaded = run("LD_TRACE_LOADED_OBJECTS=1 " + quoted(program() / "tavimo"));
    // With LD_TRACE_LOADED_OBJECTS set, the glibc loader lists each needed library and where it
    // resolved, then exits without running the program.
    ASSERT_EQ(loaded.status, 0) << loaded.output;
    EXPECT_EQ(loaded.output.find("not found"), std::string::npos) << loaded.output;
    std::istringstream lines(loaded.output);
    int own = 0;
    for (std::string line; std::getline(lines, line);) {
        const auto start = line.find_first_not_of(" \t"), arrow = line.find(" => ");
        // Lines look like "libX.so => /dir/libX.so (0x...)". A library counts as the project's own
        // when a file of that name exists in the program folder, and it must then resolve into
        // that folder.
        if (arrow == std::string::npos || !fs::exists(program() / line.substr(start, arrow - start))) continue;
        ++own;
        EXPECT_NE(line.find(" => " + program().string() + "/"), std::string::npos) << line;
    }
    // More than three own libraries must be found, so the check cannot pass on an empty or
    // unexpected listing.
    EXPECT_GT(own, 3);
}

TEST(InstallationWithDestdir, StagesTheFilesAndNamesTheFinalPlaces) {
    char pattern[] = "/tmp/tavimo-stage-XXXXXX";
    const fs::path stage = mkdtemp(pattern);
    // DESTDIR puts every file under the stage, while /opt/tavimo-staged stays the final place
    // written into the installed files.
    const Outcome install = run("DESTDIR=" + quoted(stage) + " " + CMAKE_COMMAND_PATH + " --install " + quoted(kBuild) +
                                " --prefix /opt/tavimo-staged");
    ASSERT_EQ(install.status, 0) << install.output;
    // Nothing may be written at the real prefix.
    EXPECT_FALSE(fs::exists("/opt/tavimo-staged"));
    const fs::path staged = stage / "opt/tavimo-staged";
    EXPECT_TRUE(fs::is_regular_file(staged / "lib/tavimo/tavimo"));
    EXPECT_EQ(fs::read_symlink(staged / "bin/tavimo"), "../lib/tavimo/tavimo");
    // The desktop entry must name the final path, not the staged one.
    EXPECT_NE(slurp(staged / "share/applications/tavimo.desktop").find("\nExec=\"/opt/tavimo-staged/bin/tavimo\"\n"),
              std::string::npos);
    fs::remove_all(stage);
}

}  // namespace
