/*
 * Exercises the profile reader and writer on files in the fixture's folder. The cases cover fields
 * parsed into the globals, defaults for empty fields, byte order marks, quoting, errors that keep
 * what was parsed before them, numbers read the same in every locale, and failed writes that must
 * leave the old file as it was. The file also runs the build's CMake script that places the
 * shipped profile, and checks that each of the four file readers reports a folder found where its
 * file should be. Tests set globals and MainWindowProperties() before WriteUserProfile, because
 * the line written is built from them.
 */
#include "user_profile.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>

#include "app_fixture.h"
#include "backend_files.h"
#include "main_window_values.h"
#include "testing/locales.h"
#include "user_files.h"

namespace {

using Profile = AppTest;

// The build's step that puts the initial profile beside the program, run as the build runs it.
void placeInitialProfile(const std::filesystem::path& profile) {
    // Each part is single-quoted for the shell so a path with spaces passes as one argument; the
    // command runs CMake in script mode with PROFILE set to the target file.
    const std::string command = std::string("'") + CMAKE_COMMAND_PATH + "' -DPROFILE='" + profile.string() +
                                "' -P '" + PLACE_PROFILE_SCRIPT + "'";
    // On a nonzero exit the failure message shows the whole command.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST_F(Profile, TheBuildPlacesAProfileTheReaderTakesAndKeepsTheUsersOwn) {
    const auto profile = folder / kProfileFileName;
    placeInitialProfile(profile);
    ASSERT_TRUE(exists(kProfileFileName));
    // The placed profile reads without a message and leaves carrier and country empty.
    EXPECT_TRUE(ReadUserProfile());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(g_CarrierName, "");
    EXPECT_EQ(g_CountryName, "");

    const std::string chosen = ",Rogers,tvm,,,,,,,,,Canada,[Phone Numbers],5551234\r\n";
    write(kProfileFileName, chosen);
    // Running the step again over the user's profile leaves the user's line in place.
    placeInitialProfile(profile);
    EXPECT_EQ(read(kProfileFileName), chosen);
}

TEST_F(Profile, RoundTripByteForByte) {
    // Fourteen entries, each unnamed field holding its own marker such as s4, so any shift in
    // field position would show in the rewrite.
    const std::string line = "s1,Verizon Wireless,ptn,s4,s5,s6,s7,AL,s9,USA,s11,United Kingdom,[Phone Numbers],5551234\r\n";
    write("UserProfile.ini", line);
    // The partner in field 3 is not read into g_PartnerID, which stays "other".
    g_PartnerID = "other";
    ASSERT_TRUE(ReadUserProfile());
    EXPECT_EQ(g_CarrierName, "Verizon Wireless");
    EXPECT_EQ(g_CountryName, "United Kingdom");
    EXPECT_EQ(g_PhoneNumberText, "5551234");
    // The number after the section header becomes phone list entry 1 and also the phone text.
    EXPECT_EQ(g_PhoneList[1], "5551234");
    EXPECT_EQ(g_PartnerID, "other");
    EXPECT_TRUE(messages.empty());

    // The writer takes partner and phone from g_PartnerID and the window's properties, so they are
    // set to match the line before writing.
    g_PartnerID = "ptn";
    MainWindowProperties().prp_PhoneNumber = g_PhoneNumberText;
    std::filesystem::remove(path("UserProfile.ini"));
    WriteUserProfile();
    EXPECT_EQ(read("UserProfile.ini"), line);
}

// A profile saved as UTF-8 with a byte order mark (an editor did it) reads as one without; its
// rewrite keeps the mark the user's file had and gives none to a file that had none.
TEST_F(Profile, AByteOrderMarkIsReadPastAndKeptOnlyWhereItWas) {
    const std::string mark = "\xEF\xBB\xBF";
    const std::string line = "s1,Telcel M\xC3\xA9xico,tvm,s4,s5,s6,s7,AL,s9,USA,s11,M\xC3\xA9xico,[Phone Numbers],5551234\r\n";
    // Run once with the mark and once without: both give the same globals, and each rewrite
    // reproduces its own input exactly.
    for (const std::string& had : {mark, std::string()}) {
        write(kProfileFileName, had + line);
        ASSERT_TRUE(ReadUserProfile());
        // Field 1 reads as s1 in both runs, so the mark never becomes part of the first field.
        EXPECT_EQ(g_ProfileStoredValues[1], "s1");
        EXPECT_EQ(g_CarrierName, "Telcel M\xC3\xA9xico");
        EXPECT_EQ(g_CountryName, "M\xC3\xA9xico");
        g_PartnerID = "tvm";
        MainWindowProperties().prp_PhoneNumber = g_PhoneNumberText;
        WriteUserProfile();
        EXPECT_EQ(read(kProfileFileName), had + line) << had.size();
    }
    // A mark alone is an empty profile, still marked.
    write(kProfileFileName, mark);
    ASSERT_TRUE(ReadUserProfile());
    // The flag records that the file began with a mark, which the next write uses to put it back.
    EXPECT_TRUE(g_ProfileByteOrderMark);
    EXPECT_TRUE(messages.empty());
}

TEST_F(Profile, EmptyFieldsTakeTheirDefaults) {
    // All fourteen fields are empty: carrier and country take the choose placeholders, stored
    // fields 8 and 10 take AL and USA, and field 1 stays empty.
    write("UserProfile.ini", ",,,,,,,,,,,,,\r\n");
    ASSERT_TRUE(ReadUserProfile());
    EXPECT_EQ(g_CarrierName, "* Choose carrier");
    EXPECT_EQ(g_CountryName, "* Choose country");
    EXPECT_EQ(g_ProfileStoredValues[8], "AL");
    EXPECT_EQ(g_ProfileStoredValues[10], "USA");
    EXPECT_EQ(g_ProfileStoredValues[1], "");
}

TEST_F(Profile, ErrorsKeepWhatWasRead) {
    // With no file the reader returns false with the not-found message and the globals stay empty.
    EXPECT_FALSE(ReadUserProfile());
    EXPECT_EQ(messages, (std::vector<ShownMessage>{{"Problem with UserProFile File not found", "Setup User Profile"}}));
    EXPECT_EQ(g_CarrierName, "");
    EXPECT_EQ(g_CountryName, "");

    messages.clear();
    // Entries after the section header are read as numbers and stored as their floor, so 12.7
    // gives 12 and -3.5 gives -4. Then x is no number and stops the read with Type mismatch,
    // keeping everything read before it.
    write("UserProfile.ini", "a,Carrier,p,4,5,6,7,8,9,10,11,Country,[Phone Numbers],555,556,12.7,-3.5,x\r\n");
    EXPECT_FALSE(ReadUserProfile());
    EXPECT_EQ(messages, (std::vector<ShownMessage>{{"Problem with UserProFile Type mismatch", "Setup User Profile"}}));
    EXPECT_EQ(g_CarrierName, "Carrier");
    EXPECT_EQ(g_CountryName, "Country");
    EXPECT_EQ(g_PhoneList[2], "556");
    EXPECT_EQ(g_PhoneList[3], "12");
    EXPECT_EQ(g_PhoneList[4], "-4");

    messages.clear();
    // Thirteen fields are followed by 1001 entries, 0 to 1000. Entry i lands at g_PhoneList[i +
    // 1], so 999 fills index 1000 and the entry after it is out of range.
    std::string many = "a,b,c,d,e,f,g,h,i,j,k,l,m";
    for (int i = 0; i < 1001; ++i) many += "," + std::to_string(i);
    write("UserProfile.ini", many);
    EXPECT_FALSE(ReadUserProfile());
    EXPECT_EQ(messages,
              (std::vector<ShownMessage>{{"Problem with UserProFile Subscript out of range", "Setup User Profile"}}));
    EXPECT_EQ(g_PhoneList[1000], "999");
}

// Phone list entries read as whole numbers with a decimal point whatever the desktop's language.
TEST_F(Profile, LaterPhoneEntriesReadTheSameInEveryLocale) {
    // 2.5e1 is accepted in exponent form and reads as 25.
    write("UserProfile.ini", "a,Carrier,p,4,5,6,7,8,9,10,11,Country,[Phone Numbers],555,556,12.7,-3.5,2.5e1\r\n");
    // The same file must yield the same entries under each locale the helper switches to.
    fixtures::inEachTestLocale([&] {
        messages.clear();
        EXPECT_TRUE(ReadUserProfile());
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(g_PhoneList[3], "12");
        EXPECT_EQ(g_PhoneList[4], "-4");
        EXPECT_EQ(g_PhoneList[5], "25");
    });
}

TEST_F(Profile, FieldsWithCommasQuotesAndBlanksSurviveTheRoundTrip) {
    // Leading and trailing blanks, a comma and double quotes each force quoting; an embedded quote
    // is written doubled.
    g_ProfileStoredValues[1] = " padded ";
    g_CarrierName = "AT&T, Inc.";
    g_PartnerID = "tvm";
    g_CountryName = "Say \"Hi\"";
    MainWindowProperties().prp_PhoneNumber = "555,123";
    WriteUserProfile();
    EXPECT_EQ(read("UserProfile.ini"),
              "\" padded \",\"AT&T, Inc.\",tvm,,,,,,,,,\"Say \"\"Hi\"\"\",[Phone Numbers],\"555,123\"\r\n");
    // Clearing the globals makes the read below, not leftovers, supply the values checked after
    // it.
    ResetProgramValues();
    ASSERT_TRUE(ReadUserProfile());
    EXPECT_EQ(g_ProfileStoredValues[1], " padded ");
    EXPECT_EQ(g_CarrierName, "AT&T, Inc.");
    EXPECT_EQ(g_CountryName, "Say \"Hi\"");
    EXPECT_EQ(g_PhoneNumberText, "555,123");
    // Field 8 was written empty and reads back as its default AL.
    EXPECT_EQ(g_ProfileStoredValues[8], "AL");
}

// A folder where a file is expected cannot be read: a told error like any other, whichever of
// the files it is.
TEST_F(Profile, AFolderInPlaceOfAFileIsAToldError) {
    // Each reader is given its file's path; the profile reader takes none, so its lambda ignores
    // the argument.
    struct Reader {
        std::string file;
        std::function<bool(const std::string&)> read;
        ShownMessage told;
    };
    const std::vector<Reader> readers = {
        {"UserProfile.ini", [](const std::string&) { return ReadUserProfile(); },
         {"Problem with UserProFile Path/File access error", "Setup User Profile"}},
        {"Backend.txt", ReadBackendFile, {"Error 75 (Path/File access error)", "Read BackEnd Configuration File"}},
        {"country.ini", ReadCountryList, {"Error 75 (Path/File access error)", "Read Configuration File"}},
        {"carriers.ini", ReadCarrierList, {"Error 75 (Path/File access error)", "Read Configuration File"}},
    };
    for (const Reader& reader : readers) {
        messages.clear();
        std::filesystem::create_directory(path(reader.file));
        EXPECT_FALSE(reader.read(path(reader.file))) << reader.file;
        // The profile reports in its own wording; the other three give error 75 under their own
        // titles.
        EXPECT_EQ(messages, std::vector<ShownMessage>{reader.told}) << reader.file;
    }
}

TEST_F(Profile, AWriteThatFailsIsReported) {
    // A folder at the profile's path makes the write fail, and the failure is shown as a message.
    std::filesystem::create_directory(path("UserProfile.ini"));
    WriteUserProfile();
    EXPECT_EQ(messages, (std::vector<ShownMessage>{{"Problem updating User ProFile", "Update User Profile"}}));
}

// A write that fails half way, as on a full disk, leaves the profile as it was and nothing else.
TEST_F(Profile, AWriteThatFailsHalfWayKeepsTheOldProfile) {
    const std::string old = "a,Old Carrier,tvm,,,,,,,,,Old Country,[Phone Numbers],5550001111\r\n";
    write("UserProfile.ini", old);
    g_CarrierName = "New Carrier";
    g_CountryName = "New Country";
    MainWindowProperties().prp_PhoneNumber = "5552223333";

    // While the profile is written no file may grow past 16 bytes.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Sixteen bytes is shorter than the new line, so the write fails part way through.
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);
    WriteUserProfile();
    // Limit and signal are restored before any assertion runs.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);

    // The old profile is untouched, so the new line was not written over it in place.
    EXPECT_EQ(read("UserProfile.ini"), old);
    EXPECT_EQ(messages, (std::vector<ShownMessage>{{"Problem updating User ProFile", "Update User Profile"}}));
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    // Only the process folder and the profile remain, and the process folder is empty, so no
    // partial file was left behind.
    EXPECT_EQ(files, (std::vector<std::string>{std::filesystem::path(ProcessFolder()).filename(), "UserProfile.ini"}));
    EXPECT_TRUE(std::filesystem::is_empty(ProcessFolder()));

    // With room, the new profile replaces the old one whole.
    messages.clear();
    WriteUserProfile();
    EXPECT_TRUE(messages.empty());
    // Once the limit is lifted, the file holds exactly the built line ended by CRLF.
    EXPECT_EQ(read("UserProfile.ini"), BuildProfileLine() + "\r\n");
}

}  // namespace
