#include "user_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app_fixture.h"
#include "backend_files.h"
#include "startup.h"
#include "testing/service/service_standin.h"
#include "user_profile.h"

namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Start-up against the service stand-in, the main window left out.
class UserFiles : public AppTest {
protected:
    fixtures::ServiceStandin service;

    void SetUp() override {
        AppTest::SetUp();
        setenv("TAVIMO_SERVICE_HOST", service.host().c_str(), 1);
        setenv("TAVIMO_CONNECTIVITY_URL", service.server().url("/").c_str(), 1);
        SetMainWindowOpener([] {});
    }
    void TearDown() override {
        SetMainWindowOpener(nullptr);
        unsetenv("TAVIMO_SERVICE_HOST");
        unsetenv("TAVIMO_CONNECTIVITY_URL");
        AppTest::TearDown();
    }
};

// A file in the way of a save (a folder of that name) fails it for any user, root too.
TEST_F(UserFiles, ADownloadThatCannotBeSavedNamesTheFileAndIsNotReadOn) {
    write("UserProfile.ini", "");
    fs::create_directory(folder / "Backend.txt");
    Main();
    EXPECT_EQ(messages, (std::vector<ShownMessage>{{"Cannot write " + path("Backend.txt") + ": Is a directory",
                                                    "Save BackEnd Configuration File"}}));

    messages.clear();
    fs::create_directory(folder / "carriers.ini");
    g_CarrierListUrl = service.server().url("/_ini/lists/carriers.ini");
    EXPECT_EQ(DownloadCarrierList(), Download::NotSaved);
    EXPECT_TRUE(ListNotSaved(kCarrierFileName));
    EXPECT_EQ(messages, (std::vector<ShownMessage>{{"Cannot write " + path("carriers.ini") + ": Is a directory",
                                                    "Save Configuration File"}}));
    fs::remove(folder / "carriers.ini");
    EXPECT_EQ(DownloadCarrierList(), Download::Saved);
    EXPECT_FALSE(ListNotSaved(kCarrierFileName));
}

// The program installed where the user cannot write: its files go to the user's own folder,
// and the profile is the shipped one until the user has one. Run by the test below, with the
// folder made read-only.
TEST_F(UserFiles, AsAUserWhoCannotWriteTheProgramFolder) {
    const char* programFolder = std::getenv("TAVIMO_TEST_PROGRAM_FOLDER");
    if (!programFolder) GTEST_SKIP() << "run by AnUnwritableProgramFolderSendsTheFilesToTheUsersFolder";
    setenv("TAVIMO_SERVICE_HOST", std::getenv("TAVIMO_TEST_SERVICE_HOST"), 1);
    setenv("TAVIMO_CONNECTIVITY_URL", std::getenv("TAVIMO_TEST_CONNECTIVITY_URL"), 1);
    SetProgramFolder(programFolder);
    const fs::path own = fs::path(std::getenv("XDG_DATA_HOME")) / "tavimo";

    Main();
    EXPECT_TRUE(messages.empty()) << messages.front().text;
    EXPECT_EQ(UserFilesFolder(), own.string());
    struct stat status {};
    ASSERT_EQ(stat(own.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(g_CarrierName, "Rogers");  // from the shipped profile
    EXPECT_EQ(g_UploadHost, std::getenv("TAVIMO_TEST_SERVICE_HOST"));
    EXPECT_EQ(contentOf(own / "carriers.ini"), fixtures::ServiceStandin::carriersFile());
    EXPECT_EQ(contentOf(own / "country.ini"), fixtures::ServiceStandin::countriesFile());

    // The user's choices go to their own profile, which is read from then on.
    g_CarrierName = "Verizon Wireless";
    WriteUserProfile();
    g_CarrierName.clear();
    EXPECT_TRUE(ReadUserProfile());
    EXPECT_EQ(g_CarrierName, "Verizon Wireless");
    EXPECT_TRUE(messages.empty()) << messages.front().text;
}

TEST_F(UserFiles, AnUnwritableProgramFolderSendsTheFilesToTheUsersFolder) {
    // A folder every user can reach, holding what an installation ships.
    std::string made = (fs::temp_directory_path() / "installed-XXXXXX").string();
    ASSERT_NE(mkdtemp(made.data()), nullptr);
    const fs::path installed = made;
    const std::string shipped = "s1,Rogers,x,,,,,,,,,Canada,[Phone Numbers],5551234\r\n";
    std::ofstream(installed / "UserProfile.ini", std::ios::binary) << shipped;
    const std::vector<std::pair<std::string, std::string>> environment{
        {"TAVIMO_TEST_PROGRAM_FOLDER", installed.string()},
        {"TAVIMO_TEST_SERVICE_HOST", service.host()},
        {"TAVIMO_TEST_CONNECTIVITY_URL", service.server().url("/")}};
    fs::permissions(installed, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(installed / "UserProfile.ini", fs::perms::owner_read | fs::perms::group_read |
                                                       fs::perms::others_read);

    // Permissions do not hold root back: its process runs without the capabilities that pass them.
    OtherProcess program("UserFiles.AsAUserWhoCannotWriteTheProgramFolder", environment, geteuid() == 0);
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(listing(installed), std::vector<std::string>{"UserProfile.ini"});
    EXPECT_EQ(contentOf(installed / "UserProfile.ini"), shipped);

    fs::permissions(installed, fs::perms::owner_all);
    fs::remove_all(installed);
}

}  // namespace
