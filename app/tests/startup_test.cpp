/*
 * Runs Main() against the fixture's service, whose host and connectivity address are passed
 * through environment variables, and checks what start-up fetches, reads, reports and opens. SetUp
 * clears the settings tree in the registry and swaps the main window opener, the form unloader and
 * the offline notice for counters and a list, so a test can tell how far start-up got. setSetting
 * stores values under kSettingsKey before Main() runs. TearDown resets the platform id, hooks and
 * environment so later tests see the defaults.
 */
#include "startup.h"

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "backend_files.h"
#include "main_window_values.h"
#include "registry_value.h"
#include "service_requests.h"
#include "testing/service/service_standin.h"
#include "win32/version.h"

namespace {

class Startup : public AppTest {
protected:
    fixtures::ServiceStandin service;
    // Counters bumped by the hooks installed in SetUp: they show whether start-up reached the main
    // window or gave up.
    int mainWindowsOpened = 0;
    int unloads = 0;
    // Texts handed to the offline notice hook, in the order shown.
    std::vector<std::string> offline;

    void SetUp() override {
        AppTest::SetUp();
        // The final 1 makes setenv overwrite any value already in the environment.
        setenv("TAVIMO_SERVICE_HOST", service.host().c_str(), 1);
        setenv("TAVIMO_CONNECTIVITY_URL", service.server().url("/").c_str(), 1);
        // Removing the tree makes each test start with no stored settings, so defaults such as
        // partner tvm apply unless setSetting adds values.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Drovane");
        SetMainWindowOpener([this] { ++mainWindowsOpened; });
        SetUnloadAllForms([this] { ++unloads; });
        SetOfflineNoticePresenter([this](const std::string& text) { offline.push_back(text); });
    }
    void TearDown() override {
        // Undoes any platform id a test set, so the next test sees the default version answer.
        win32::setVersionPlatformId(0);
        SetMainWindowOpener(nullptr);
        SetUnloadAllForms(nullptr);
        SetOfflineNoticePresenter(nullptr);
        unsetenv("TAVIMO_SERVICE_HOST");
        unsetenv("TAVIMO_CONNECTIVITY_URL");
        AppTest::TearDown();
    }
    // Creates the settings key when it is absent. An ASSERT failure here returns only from this
    // helper, so the calling test goes on. Callers pass string sizes that include the terminating
    // zero, for example 4 for "abc".
    void setSetting(const char* name, DWORD type, const void* data, DWORD size) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
    }
};

TEST_F(Startup, AnOldPlatformGetsOneMessageAndNothingElse) {
    // A 9x-family platform id makes Main stop before anything else: the PartnerID setting is never
    // read, so the partner stays tvm, no request is made and the folder stays empty.
    win32::setVersionPlatformId(VER_PLATFORM_WIN32_WINDOWS);
    setSetting("PartnerID", REG_SZ, "abc", 4);
    Main();
    EXPECT_EQ(messages, (std::vector<ShownMessage>{
                            {"This application was designed to run on Windows XP, XP Home Edition and Windows 2000",
                             "Tavimo"}}));
    EXPECT_EQ(g_PartnerID, "tvm");
    EXPECT_EQ(service.server().requestCount(), 0u);
    EXPECT_EQ(mainWindowsOpened, 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(Startup, ConnectedStartUpFetchesInOrderAndOpensTheMainWindow) {
    write("UserProfile.ini", "s1,Rogers,x,,,,,,,,,Canada,[Phone Numbers],5551234\r\n");
    Main();
    // The connectivity check comes first, then the back-end file (an empty module id leaves the
    // double slash), then carriers, then countries.
    EXPECT_EQ(service.requestLines(), (std::vector<std::string>{
                                          "GET /",
                                          "GET /_ini/backend//BackEnd.txt",
                                          "GET /_ini/lists/carriers.ini",
                                          "GET /_ini/lists/country.ini",
                                      }));
    EXPECT_EQ(g_PartnerID, "tvm");
    EXPECT_EQ(g_ModID, "");
    EXPECT_EQ(g_CarrierName, "Rogers");
    EXPECT_EQ(g_CountryName, "Canada");
    EXPECT_EQ(g_UploadHost, service.host());
    EXPECT_EQ(g_BillingPageUrl, "http://" + service.host() + "/billing/index.php?");
    // Both downloads are saved in the folder byte for byte.
    EXPECT_EQ(read("carriers.ini"), fixtures::ServiceStandin::carriersFile());
    EXPECT_EQ(read("country.ini"), fixtures::ServiceStandin::countriesFile());
    EXPECT_EQ(mainWindowsOpened, 1);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(offline.empty());

    // Without settings the service hears of partner "tvm" and an empty module.
    g_TrackingStep = 100;
    PostTracking();
    // The query begins with & straight after the ?, and the empty module and phone still appear as
    // empty parameters.
    EXPECT_EQ(service.requestLines().back(), "GET /_php/mod_tracking.php?&step=100&modID=&partnerID=tvm&phone=");
}

// A service that saves its files as UTF-8 with a byte order mark: the mark is no part of the
// partner post address nor of the first country's code.
TEST_F(Startup, ServiceFilesWithAByteOrderMarkReadAsWithout) {
    const std::string mark = "\xEF\xBB\xBF";
    service.setFile("/_ini/backend//BackEnd.txt", mark + service.backendFile());
    service.setFile("/_ini/lists/carriers.ini", mark + fixtures::ServiceStandin::carriersFile());
    service.setFile("/_ini/lists/country.ini", mark + fixtures::ServiceStandin::countriesFile());
    write("UserProfile.ini", mark + "s1,Rogers,x,,,,,,,,,Canada,[Phone Numbers],5551234\r\n");
    Main();
    EXPECT_TRUE(messages.empty());
    // The profile's first field reads as s1, not as the mark followed by s1.
    EXPECT_EQ(g_ProfileStoredValues[1], "s1");
    EXPECT_EQ(g_PartnerPostUrl, "http://" + service.host() + "/_php/partner_post.php?");
    EXPECT_EQ(g_CurrencyPageUrl, "http://" + service.host() + "/currency/index.html");
    // The saved list keeps the mark; it is skipped only when the file is read.
    EXPECT_EQ(read("country.ini"), mark + fixtures::ServiceStandin::countriesFile());
    // Reading the saved lists again fills the tables the assertions below inspect.
    ASSERT_TRUE(ReadCountryList(path("country.ini")));
    ASSERT_TRUE(ReadCarrierList(path("carriers.ini")));
    // Code 1, rather than a failed number, shows the mark was not read as part of the first
    // record's code.
    EXPECT_EQ(g_CountryTable[0].code, 1);
    EXPECT_EQ(g_CountryTable[0].name, "USA");
    EXPECT_EQ(g_CarrierTable[0].unused, 0);
    EXPECT_EQ(g_CarrierTable[0].countryName, "Header");
    EXPECT_EQ(g_CarrierTable[1].carrierName, "Cingular");

    // The country code and the window's phone and carrier are set by hand, the values the phone
    // step would otherwise supply.
    g_CountryCode = g_CountryTable[0].code;
    MainWindowProperties() = {"5551234", "Cingular"};
    PostToPartner("t.mp3", "t.mp3");
    // No mark bytes appear in the address, although it comes from a back-end file that began with
    // the mark.
    EXPECT_EQ(service.requestLines().back(),
              "GET /_php/partner_post.php?mobile=5551234&network=Cingular&country=1&filename=t.mp3&partnerid=tvm");
    EXPECT_TRUE(messages.empty());
}

TEST_F(Startup, RegistrySettingsChooseTheBackEndFileAndPartner) {
    DWORD mod = 42;
    // A DWORD module id of 42 picks back-end folder 42 and reads back as the string "42".
    setSetting("ModID", REG_DWORD, &mod, 4);
    setSetting("PartnerID", REG_SZ, "acme", 5);
    write("UserProfile.ini", "a\r\n");
    Main();
    // Index 1 is used because index 0 is always the connectivity request.
    EXPECT_EQ(service.requestLines().at(1), "GET /_ini/backend/42/BackEnd.txt");
    EXPECT_EQ(g_ModID, "42");
    EXPECT_EQ(g_PartnerID, "acme");

    // An empty PartnerID string (size 1, only the terminator) falls back to tvm.
    setSetting("PartnerID", REG_SZ, "", 1);
    Main();
    EXPECT_EQ(g_PartnerID, "tvm");
}

TEST_F(Startup, WithoutAProfileTheStartUpGoesOn) {
    // A missing profile is reported by a message, but start-up still opens the main window.
    Main();
    EXPECT_EQ(messages, (std::vector<ShownMessage>{{"Problem with UserProFile File not found", "Setup User Profile"}}));
    EXPECT_EQ(mainWindowsOpened, 1);
}

TEST_F(Startup, AProfileThatIsAFolderIsToldAndTheStartUpGoesOn) {
    // A folder at the profile's path gives the access error message instead of not found, and
    // start-up goes on the same way.
    std::filesystem::create_directory(path("UserProfile.ini"));
    Main();
    EXPECT_EQ(messages, (std::vector<ShownMessage>{
                            {"Problem with UserProFile Path/File access error", "Setup User Profile"}}));
    EXPECT_EQ(mainWindowsOpened, 1);
}

TEST_F(Startup, OfflineShowsOneMessageAndTouchesNoFile) {
    // Port 1 on the loopback address fails to connect, so the connectivity check reports the
    // machine as offline.
    setenv("TAVIMO_CONNECTIVITY_URL", "http://127.0.0.1:1/", 1);
    write("Backend.txt", "kept");
    Main();
    EXPECT_EQ(offline, (std::vector<std::string>{"Tavimo could not find an internet connection.  "
                                                 "Please check your connection and try again."}));
    EXPECT_TRUE(messages.empty());
    // Offline, start-up unloads all forms once, opens neither the main window nor the service
    // window, and sends nothing to the service.
    EXPECT_EQ(unloads, 1);
    EXPECT_EQ(mainWindowsOpened, 0);
    EXPECT_EQ(g_ServiceWindow, nullptr);
    EXPECT_EQ(service.server().requestCount(), 0u);
    // The folder still holds only the Backend.txt written above, unchanged: nothing was downloaded
    // or overwritten.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    EXPECT_EQ(read("Backend.txt"), "kept");
}

}  // namespace
