/*
 * Checks how the program reads its back-end settings file and its country and carrier lists into
 * globals and tables, and how it downloads those files from a service into the program folder.
 * Reading tests write a file with the fixture's write(), call a reader on path(), then compare the
 * globals, the tables and the recorded messages; a reader that fails returns false and records one
 * message. Download tests point the program at a local service through an environment variable set
 * in SetUp, then check the saved bytes, the request lines, the trash and what is left in the
 * folder. One test starts a second process running a test of this file, so that two copies
 * download into one shared folder.
 */
#include "backend_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app_fixture.h"
#include "service_requests.h"
#include "testing/service/service_standin.h"
#include "user_files.h"

namespace {

using Backend = AppTest;

// Takes its argument by value and returns it sorted, so two listings compare equal whatever order
// they were built in.
std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> names(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    // directory_iterator gives no fixed order, so the names are sorted before they are returned.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) found.push_back(entry.path().filename());
    return sorted(found);
}

// The last component of ProcessFolder(), the one extra entry a download is allowed to leave beside
// the program.
std::string ownFolderName() { return std::filesystem::path(ProcessFolder()).filename(); }

// The order matches the seven fields of Backend.txt: in the table, the first field lands in
// g_PartnerPostUrl and the seventh in g_CurrencyPageUrl.
std::vector<std::string> backendValues() {
    return {g_PartnerPostUrl, g_UploadPath, g_UploadHost, g_CarrierListUrl, g_CountryListUrl,
            g_BillingPageUrl, g_CurrencyPageUrl};
}

// Each case gives the file's content, the reader's return, the seven globals afterwards and the
// messages shown. Two whole records leave the second record's values. In the last case the second
// record has only three fields, so "8","9","10" overwrite the first three, the other four keep the
// first record's values, and the reader fails with error 62.
TEST_F(Backend, ReaderTable) {
    struct Case {
        std::string content;
        bool result;
        std::vector<std::string> values;
        std::vector<ShownMessage> shown;
    } cases[] = {
        {"", true, {"", "", "", "", "", "", ""}, {}},
        {"p,u,h,c,k,b,y\r\n", true, {"p", "u", "h", "c", "k", "b", "y"}, {}},
        {"1,2,3,4,5,6,7\r\n8,9,10,11,12,13,14\r\n", true, {"8", "9", "10", "11", "12", "13", "14"}, {}},
        // Records need not follow lines: only the count of fields matters.
        {"p,u\r\nh,c,k\r\nb,y", true, {"p", "u", "h", "c", "k", "b", "y"}, {}},
        {"\"http://x/?a=1,b=2\",u,h,c,k,b,y", true, {"http://x/?a=1,b=2", "u", "h", "c", "k", "b", "y"}, {}},
        {"1,2,3,4,5,6,7\r\n8,9,10\r\n",
         false,
         {"8", "9", "10", "4", "5", "6", "7"},
         {{"Error 62 (Input past end of file)", "Read BackEnd Configuration File"}}},
    };
    for (const auto& c : cases) {
        // Each case starts from reset globals and no messages; otherwise the empty file's case
        // would see the values of the case before it.
        ResetProgramValues();
        messages.clear();
        write("Backend.txt", c.content);
        // Streaming the content names the failing case in the report.
        EXPECT_EQ(ReadBackendFile(path("Backend.txt")), c.result) << c.content;
        EXPECT_EQ(backendValues(), c.values) << c.content;
        EXPECT_EQ(messages, c.shown) << c.content;
    }
}

// No file is written, so the reader fails with error 53 under the back-end title.
TEST_F(Backend, MissingFileIsError53) {
    EXPECT_FALSE(ReadBackendFile(path("Backend.txt")));
    EXPECT_EQ(messages, (std::vector<ShownMessage>{{"Error 53 (File not found)", "Read BackEnd Configuration File"}}));
}

TEST_F(Backend, ListReadersFillTheTables) {
    // Country records hold a code, a name, a third field kept in `unused` and a dial code; the
    // second has an empty name. Carrier records hold a number, a country name and a carrier name,
    // and the quoted comma stays inside that name.
    write("country.ini", "1,\"USA\",\"US\",\"+1\"\r\n2,,\"XX\",\"+0\"\r\n44,\"United Kingdom\",\"UK\",\"+44\"\r\n");
    write("carriers.ini", "7,\"usa\",\"First\"\r\n8,\"USA\",\"AT&T, Inc.\"\r\n9,\"Canada\",\"Rogers\"\r\n");
    EXPECT_TRUE(ReadCountryList(path("country.ini")));
    EXPECT_TRUE(ReadCarrierList(path("carriers.ini")));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(g_CountryTable[0].code, 1);
    EXPECT_EQ(g_CountryTable[0].dialCode, "+1");
    EXPECT_EQ(g_CountryTable[1].name, "");
    EXPECT_EQ(g_CountryTable[1].unused, "XX");
    EXPECT_EQ(g_CountryTable[2].name, "United Kingdom");
    EXPECT_EQ(g_CarrierTable[1].carrierName, "AT&T, Inc.");

    ListBoxModel countries, carriers;
    g_CountryName = kChooseCountry;
    g_CarrierName = kChooseCarrier;
    // With both names set to their placeholders, the country list offers the placeholder and then
    // each named country, leaving out the empty-named record, and the carrier list holds only its
    // placeholder.
    FillCountryList(countries, carriers);
    FillCarrierList(carriers);
    EXPECT_EQ(countries.items, (std::vector<std::string>{kChooseCountry, "USA", "United Kingdom"}));
    EXPECT_TRUE(g_CountryPlaceholder);
    EXPECT_EQ(g_CountryListFirstEntry, kChooseCountry);
    EXPECT_EQ(carriers.items, (std::vector<std::string>{kChooseCarrier}));
    EXPECT_TRUE(g_CarrierPlaceholder);

    // Record 0 names the country too but is never offered; the country compares without case.
    FillCarriersOfCountry(carriers, "USA");
    EXPECT_EQ(carriers.items, (std::vector<std::string>{"AT&T, Inc."}));

    // Once a real country is chosen and the placeholder flag is off, the list drops the
    // placeholder and listIndex points at the chosen name: "United Kingdom" is item 1.
    g_CountryName = "United Kingdom";
    g_CountryPlaceholder = false;
    FillCountryList(countries, carriers);
    EXPECT_EQ(countries.items, (std::vector<std::string>{"USA", "United Kingdom"}));
    EXPECT_EQ(countries.listIndex, 1);
    EXPECT_FALSE(g_CountryPlaceholder);
}

// The tables take records 0 to 1000: with 1002 records, record 1000 is still stored and record
// 1001 raises error 9.
TEST_F(Backend, The1002ndListRecordIsAnErrorAndTheRestStay) {
    std::string content;
    for (int i = 0; i < 1002; ++i) content += std::to_string(i) + ",\"C" + std::to_string(i) + "\",\"N\"\r\n";
    write("carriers.ini", content);
    EXPECT_FALSE(ReadCarrierList(path("carriers.ini")));
    EXPECT_EQ(messages, (std::vector<ShownMessage>{{"Error 9 (Subscript out of range)", "Read Configuration File"}}));
    // In the carrier table the record's leading number is kept in `unused`.
    EXPECT_EQ(g_CarrierTable[1000].unused, 1000);
    EXPECT_EQ(g_CarrierTable[1000].countryName, "C1000");

    messages.clear();
    content.clear();
    for (int i = 0; i < 1001; ++i) content += std::to_string(i) + ",a,b,c\r\n";
    write("country.ini", content);
    // Exactly 1001 country records fit without a message.
    EXPECT_TRUE(ReadCountryList(path("country.ini")));
    EXPECT_TRUE(messages.empty());

    // The second record ends after two fields: error 62 is shown, and the fields read before the
    // end stay in record 1.
    write("country.ini", "1,a,b,c\r\n2,short");
    EXPECT_FALSE(ReadCountryList(path("country.ini")));
    EXPECT_EQ(messages, (std::vector<ShownMessage>{{"Error 62 (Input past end of file)", "Read Configuration File"}}));
    EXPECT_EQ(g_CountryTable[1].code, 2);
    EXPECT_EQ(g_CountryTable[1].name, "short");
}

// Each test has its own service; SetUp exports its host in TAVIMO_SERVICE_HOST for the download
// functions, and TearDown removes it before the base fixture tears down.
class Downloads : public AppTest {
protected:
    fixtures::ServiceStandin service;
    void SetUp() override {
        AppTest::SetUp();
        setenv("TAVIMO_SERVICE_HOST", service.host().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TAVIMO_SERVICE_HOST");
        AppTest::TearDown();
    }
    // Two copies of the program beside each other download the back-end file at once, over and
    // over, each its own: every download is saved, and the file is always one copy's whole
    // answer.
    void downloadAgainAndAgain(char mark, char other) {
        // 256 KiB of a single letter per copy, so a file cut short or mixed from both answers
        // matches neither.
        const std::string mine(256 * 1024, mark), theirs(256 * 1024, other);
        g_ModID = std::string(1, mark);
        // Each copy's g_ModID selects its own path on the service, and so its own answer.
        service.setFile("/_ini/backend/" + g_ModID + "/BackEnd.txt", mine);
        // Marker files in the shared folder form a handshake: each copy writes its own and waits
        // up to 20 s for the other's, so their download rounds overlap.
        std::ofstream(path(std::string("started-") + mark)) << "";
        const auto otherStarted = folder / (std::string("started-") + other);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!std::filesystem::exists(otherStarted) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(std::filesystem::exists(otherStarted));
        // Rounds run for 1.5 s; every round must report Saved and read back one copy's whole
        // answer.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        for (int round = 0; std::chrono::steady_clock::now() < end; ++round) {
            ASSERT_EQ(DownloadBackendFile(), Download::Saved) << "round " << round;
            const std::string now = read("Backend.txt");
            ASSERT_TRUE(now == mine || now == theirs) << "round " << round << ": " << now.size() << " bytes";
        }
        EXPECT_TRUE(messages.empty()) << messages.front().text;
    }
};

TEST_F(Downloads, BytesAreWrittenAsTheyCame) {
    std::string all;
    // Every byte value from 0 to 255, so any translation of line ends or other bytes would change
    // the saved list.
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    service.setFile("/lists/carriers.ini", all);
    g_ModID = "42";
    g_CarrierListUrl = service.server().url("/lists/carriers.ini");
    write("carriers.ini", "old");
    EXPECT_EQ(DownloadBackendFile(), Download::Saved);
    EXPECT_EQ(DownloadCarrierList(), Download::Saved);
    // The back-end file is fetched from the path built from g_ModID "42", as the first request
    // line shows.
    EXPECT_EQ(read("Backend.txt"), service.backendFile());
    EXPECT_EQ(read("carriers.ini"), all);
    EXPECT_EQ(service.requestLines(),
              (std::vector<std::string>{"GET /_ini/backend/42/BackEnd.txt", "GET /lists/carriers.ini"}));
    // The old list went to the trash, and nothing of the download is left beside the program but
    // the process's own folder, empty.
    EXPECT_FALSE(std::filesystem::is_empty(dataHome() / "Trash" / "files"));
    EXPECT_EQ(names(folder), sorted({ownFolderName(), "Backend.txt", "carriers.ini"}));
    EXPECT_TRUE(std::filesystem::is_empty(ProcessFolder()));
    EXPECT_TRUE(messages.empty());
}

// The program folder's changes during a list download, as the kernel reports them: carriers.ini
// is replaced in one step and never absent, so a download killed at any moment leaves the old
// list or the new one; the Trash receives a copy of the old list under its own name. The folder
// of a process that ended midway is taken away, that of a live one kept.
TEST_F(Downloads, TheNewListReplacesTheOldInOneStep) {
    service.setFile("/lists/carriers.ini", "new list");
    g_CarrierListUrl = service.server().url("/lists/carriers.ini");
    write("carriers.ini", "old list");
    // Two folders named like process folders, each holding a partial copy. This test takes an
    // exclusive flock on `held`, as a live process would; `abandoned` has no lock and is expected
    // to be removed.
    const auto abandoned = folder / ".process-1-aaaaaa", held = folder / ".process-2-bbbbbb";
    for (const auto& staging : {abandoned, held}) {
        std::filesystem::create_directory(staging);
        std::ofstream(staging / "carriers.ini") << "partly copied";
    }
    const int holder = open(held.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    // A non-blocking watch, so reading after the download drains the queued events and stops once
    // none are left.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO), 0);
    EXPECT_EQ(DownloadCarrierList(), Download::Saved);
    std::vector<std::string> absences;
    alignas(inotify_event) char buffer[16384];
    // Each event is a header followed by `len` name bytes; p moves past both to reach the next
    // event.
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            // Only a deletion or a move away of the carriers file counts as an absence; a rename
            // onto it raises IN_MOVED_TO, which is not counted.
            if (event->len && std::string(event->name) == kCarrierFileName &&
                (event->mask & (IN_DELETE | IN_MOVED_FROM)))
                absences.push_back(event->mask & IN_DELETE ? "deleted" : "moved away");
            p += sizeof(inotify_event) + event->len;
        }
    close(watch);
    EXPECT_EQ(absences, std::vector<std::string>{});
    EXPECT_EQ(read("carriers.ini"), "new list");
    EXPECT_EQ(names(folder), sorted({ownFolderName(), ".process-2-bbbbbb", "carriers.ini"}));
    // The lock is released only after the folder has been listed, so `held` counted as live for
    // the whole download.
    close(holder);
    std::vector<std::string> trashed;
    for (const auto& entry : std::filesystem::directory_iterator(dataHome() / "Trash" / "files")) {
        std::ifstream in(entry.path(), std::ios::binary);
        // The trash is searched by content, and the one entry holding the old list must carry the
        // carriers file's own name.
        if (std::string(std::istreambuf_iterator<char>(in), {}) == "old list")
            trashed.push_back(entry.path().filename());
    }
    EXPECT_EQ(trashed, std::vector<std::string>{kCarrierFileName});
}

TEST_F(Downloads, TwoCopiesDownloadingAtOnceEachSaveWholeFiles) {
    // Runs AsTheOtherCopyDownloading in another process on the same folder; wait() returns that
    // process's exit code, 0 when its test passed.
    OtherProcess other("Downloads.AsTheOtherCopyDownloading", {{"TAVIMO_TEST_PROGRAM_FOLDER", folder.string()}});
    downloadAgainAndAgain('a', 'b');
    EXPECT_EQ(other.wait(), 0);
}

TEST_F(Downloads, AsTheOtherCopyDownloading) {
    const char* shared = std::getenv("TAVIMO_TEST_PROGRAM_FOLDER");
    // Run directly, without the variable, the test skips.
    if (!shared) GTEST_SKIP() << "run by TwoCopiesDownloadingAtOnceEachSaveWholeFiles";
    // Both the fixture's helpers and the program use the first copy's folder.
    folder = shared;
    SetProgramFolder(shared);
    downloadAgainAndAgain('b', 'a');
}

TEST_F(Downloads, AFailedDownloadKeepsTheOldFile) {
    // Three ways a fetch fails: a 404 answer, a hang-up and silence. Each gives NotFetched, keeps
    // the old file and shows nothing.
    service.setFile("/_ini/backend/7/BackEnd.txt", "not found", 404);
    service.setAnswer("/lists/carriers.ini", fixtures::Answer::hangUp());
    service.setAnswer("/lists/country.ini", fixtures::Answer::silence());
    // Short timeouts, so the silent answer ends quickly.
    SetServiceTimeouts({1, 1});
    g_ModID = "7";
    g_CarrierListUrl = service.server().url("/lists/carriers.ini");
    g_CountryListUrl = service.server().url("/lists/country.ini");
    write("Backend.txt", "backend");
    write("carriers.ini", "carriers");
    write("country.ini", "countries");
    EXPECT_EQ(DownloadBackendFile(), Download::NotFetched);
    EXPECT_EQ(DownloadCarrierList(), Download::NotFetched);
    EXPECT_EQ(DownloadCountryList(), Download::NotFetched);
    EXPECT_EQ(read("Backend.txt"), "backend");
    EXPECT_EQ(read("carriers.ini"), "carriers");
    EXPECT_EQ(read("country.ini"), "countries");
    EXPECT_TRUE(messages.empty());

    // Port 1 on the loopback address refuses the connection: a fourth failure that also keeps the
    // old file.
    g_CarrierListUrl = "http://127.0.0.1:1/refused";
    EXPECT_EQ(DownloadCarrierList(), Download::NotFetched);
    EXPECT_EQ(read("carriers.ini"), "carriers");
}

}  // namespace
