/*
 * Tests the file-dialog support. parseFilter splits a filter string into entries, each a
 * description with trimmed patterns, and filterMatches judges a file name against one entry
 * whatever the case or locale. internal::fileFilter turns an entry into a GtkFileFilter, which is
 * judged here on files as GIO reports them. A CommonDialog on a small form is then driven two
 * ways: through setFileDialogHook, whose function receives the request and returns a path, empty
 * for a cancel, and through the real chooser operated by drive::chooseInFileDialog.
 */
#include "fixture.h"

#include "forms/internal.h"
#include "testing/locales.h"

#include <fstream>

using namespace forms;
using formstest::FormsTest;

namespace {
// Case is ignored and a directory part does not matter. The extension must be the whole suffix
// after the last dot, so a name that is only the extension, ends in a longer one or begins with a
// dot does not match.
void expectAudioFilterCases(const FilterEntry& entry) {
    struct Case {
        const char* name;
        bool match;
    } cases[] = {
        {"song.wav", true},      {"SONG.MP3", true},      {"/home/u/Clip.Avi", true}, {"CLIP.AVI", true},
        {"Track01.cda", true},   {"MIX.WMA", true},       {"notes.txt", false},       {"song.wav.txt", false},
        {"wav", false},          {".hidden.wav", false},  {"a.wavx", false},          {"x.mp", false},
    };
    for (const Case& c : cases) EXPECT_EQ(filterMatches(entry, c.name), c.match) << c.name;
}
}  // namespace

TEST(FilterTest, ParsesDescriptionsAndTrimmedPatterns) {
    // The description keeps its commas and parentheses; only the field after the first '|' is
    // split on ';', and the space before "*.avi" is trimmed. The trailing '|' adds no second
    // entry.
    auto entries = parseFilter("Audio Files(*.wav, *.mp3, *.wma, *.cda, *.avi)|*.wav;*.mp3;*.wma;*.cda; *.avi|");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].description, "Audio Files(*.wav, *.mp3, *.wma, *.cda, *.avi)");
    EXPECT_EQ(entries[0].patterns, (std::vector<std::string>{"*.wav", "*.mp3", "*.wma", "*.cda", "*.avi"}));

    // Fields alternate between description and patterns, so four fields make two entries.
    auto two = parseFilter("Text|*.txt|All files|*.*");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].description, "All files");
    EXPECT_EQ(two[1].patterns, std::vector<std::string>{"*.*"});
    // An empty string gives no entries, but a description with an empty pattern field still gives
    // one entry with no patterns.
    EXPECT_TRUE(parseFilter("").empty());
    auto bare = parseFilter("Nothing|");
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_TRUE(bare[0].patterns.empty());

    expectAudioFilterCases(entries[0]);
}

// Under a Turkish locale, where the lower case of 'I' is a dotless i, and a comma one.
TEST(FilterTest, MatchesAlikeUnderAnyLocale) {
    // The entry is parsed once, outside the locale loop, so only matching is exercised under each
    // locale.
    auto entry = parseFilter("Audio Files(*.wav, *.mp3, *.wma, *.cda, *.avi)|*.wav;*.mp3;*.wma;*.cda; *.avi|")[0];
    fixtures::inEachTestLocale([&] {
        expectAudioFilterCases(entry);
        // A '?' in an upper-case pattern must still match a multi-byte character in a lower-case
        // name in every locale.
        EXPECT_TRUE(filterMatches(parseFilter("Clips|CLIP?.AVI")[0], "clip\xc3\xa9.avi"));
    });
}

// A character is a whole UTF-8 sequence or a byte that is not part of one, as a BSTR carries it.
TEST(FilterTest, AQuestionMarkStandsForOneCharacterOrOneStrayByte) {
    // one needs exactly one character between CLIP and .AVI and two needs exactly two, so each
    // case says whether its bytes count as one character or as two stray bytes.
    const auto one = parseFilter("Clips|CLIP?.AVI")[0];
    const auto two = parseFilter("Clips|CLIP??.AVI")[0];
    struct Case {
        const char* name;
        bool one, two;
    } cases[] = {
        {"clip\xc3\xa9.avi", true, false},          {"clip\xf0\x9f\x8e\xb5.avi", true, false},
        {"clip\xe9.avi", true, false},               {"clip\xe6\x97.avi", false, true},
        {"clip\xc0\xaf.avi", false, true},          {"clip\xed\xa0.avi", false, true},
    };
    for (const Case& c : cases) {
        // PrintToString escapes the raw bytes so a failing name stays readable in the message.
        EXPECT_EQ(filterMatches(one, c.name), c.one) << testing::PrintToString(std::string(c.name));
        EXPECT_EQ(filterMatches(two, c.name), c.two) << testing::PrintToString(std::string(c.name));
    }
}

// The chooser's filter sees a file as GIO describes it: a name that is not UTF-8 (Latin-1 bytes,
// as on files copied from old media) has a display name that no pattern matches, and must be
// judged by the name on disk.
TEST(FilterTest, MatchesTheNameAsStoredOnDisk) {
    formstest::TempDir dir;
    auto entry = parseFilter("Audio Files(*.wav, *.mp3, *.wma, *.cda, *.avi)|*.wav;*.mp3;*.wma;*.cda; *.avi|")[0];
    internal::ensureGtk();
    // The filter starts with a floating reference; ref_sink takes it over so the unref at the end
    // frees it.
    GtkFileFilter* filter = internal::fileFilter(entry);
    g_object_ref_sink(filter);
    // The first two names are not valid UTF-8; the third is UTF-8 with an upper-case extension.
    for (auto [name, match] : {std::pair{"Caf\xe9 M\xfcller.mp3", true}, {"Caf\xe9 M\xfcller.txt", false},
                               {"caf\xc3\xa9.WAV", true}}) {
        std::ofstream(dir.file(name)) << "x";
        GFile* file = g_file_new_for_path(dir.file(name).c_str());
        GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME, G_FILE_QUERY_INFO_NONE,
                                            nullptr, nullptr);
        ASSERT_NE(info, nullptr);
        char* path = g_file_get_path(file);
        char* uri = g_file_get_uri(file);
        GtkFileFilterInfo asked{};
        // contains is taken from the filter itself, so only the fields it reads are marked filled.
        asked.contains = gtk_file_filter_get_needed(filter);
        asked.filename = path;
        asked.uri = uri;
        asked.display_name = g_file_info_get_display_name(info);
        // A MIME type no pattern concerns, so any match has to come from a name.
        asked.mime_type = "application/octet-stream";
        EXPECT_EQ(gtk_file_filter_filter(filter, &asked) != FALSE, match) << asked.display_name;
        g_free(uri);
        g_free(path);
        g_object_unref(info);
        g_object_unref(file);
    }
    g_object_unref(filter);
}

namespace {
// A form holding one CommonDialog, owned by the form through its constructor.
class frm_Main : public Form {
public:
    frm_Main() : Form("frm_Main"), CommonDialog1(*this, "CommonDialog1") {}
    CommonDialog CommonDialog1;
};
}  // namespace

TEST_F(FormsTest, ShowOpenGivesTheChosenFileOrEmptyOnCancel) {
    frm_Main form;
    auto& dialog = form.CommonDialog1;
    FileDialogRequest seen;
    std::string answerPath = "/music/My Song.MP3";
    // The hook stands in for the chooser: it records the request and returns answerPath, where an
    // empty answer means cancel.
    setFileDialogHook([&](const FileDialogRequest& request) {
        seen = request;
        return answerPath;
    });
    dialog.FileName = "";
    dialog.DialogTitle = "Select Audio File";
    dialog.CancelError = false;
    dialog.Filter = "Audio Files(*.wav, *.mp3)|*.wav; *.mp3|";
    dialog.ShowOpen();
    EXPECT_EQ(seen.title, "Select Audio File");
    ASSERT_EQ(seen.filters.size(), 1u);
    // The request carries the filter parsed, with the space before "*.mp3" trimmed.
    EXPECT_EQ(seen.filters[0].patterns[1], "*.mp3");
    EXPECT_EQ(dialog.FileName, "/music/My Song.MP3");
    // FileTitle is the part of the path after its last '/'.
    EXPECT_EQ(dialog.FileTitle, "My Song.MP3");

    // With CancelError false, a cancel clears both properties and raises nothing.
    answerPath = "";
    dialog.ShowOpen();
    EXPECT_EQ(dialog.FileName, "");
    EXPECT_EQ(dialog.FileTitle, "");
    dialog.CancelError = true;
    // With CancelError true, the same cancel throws Error with errCancelSelected; reaching FAIL
    // means nothing was thrown.
    try {
        dialog.ShowOpen();
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), errCancelSelected);
    }
    // The hook captures this test's locals by reference, so it is cleared before they go out of
    // scope.
    setFileDialogHook(nullptr);
}

// The dialog itself, chosen in as a user does: whatever the name's bytes, FileName is the path
// of the file on disk.
TEST_F(FormsTest, TheChooserGivesThePathOfTheChosenFileAsStoredOnDisk) {
    formstest::TempDir dir;
    frm_Main form;
    auto& dialog = form.CommonDialog1;
    dialog.DialogTitle = "Select Audio File";
    dialog.Filter = "Audio Files(*.wav, *.mp3, *.wma, *.cda, *.avi)|*.wav;*.mp3;*.wma;*.cda; *.avi|";
    // Names with bytes that are not UTF-8, an invalid pair of bytes, a UTF-8 name and a backslash,
    // which is an ordinary character in a Linux file name.
    for (const char* name : {"Caf\xe9 M\xfcller.mp3", "Caf\xe9 M\xfcller.wav", "a\xC0\xAF" "b.wav", "caf\xc3\xa9.mp3",
                             "\x83\x5C\x83\x93\x83\x4F.mp3", "back\\slash.wav"}) {
        std::ofstream(dir.file(name)) << "x";
        // Both ways of accepting a file must give the same FileName and FileTitle.
        for (auto how : {drive::FileChoice::OpenButton, drive::FileChoice::DoubleClick}) {
            // Clearing FileName first keeps the value from the previous round from passing the
            // check.
            dialog.FileName.clear();
            drive::chooseInFileDialog(dir.file(name), how);
            dialog.ShowOpen();
            EXPECT_EQ(dialog.FileName, dir.file(name)) << testing::PrintToString(std::string(name));
            EXPECT_EQ(dialog.FileTitle, name);
        }
    }
}
