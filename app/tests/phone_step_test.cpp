/*
 * Drives the main window's phone step: country and carrier lists are fetched from the service or
 * written to the folder, the window is opened, and the drive helpers choose entries, type a number
 * and click submit. The assertions read the combo boxes' shown and stored text, globals such as
 * g_CountryCode and g_CountryName, the recorded messages and beeps, the tracking steps and the
 * requests the service received. Several tests set globals before open(), because the restore test
 * shows the window picks up the profile's choices when it opens. Each test closes or leaves the
 * window to the MainWindowTest fixture.
 */
#include <gtest/gtest.h>

#include "main_window_fixture.h"
#include "program_values.h"
#include "service_requests.h"
#include "user_profile.h"

// After the platform's headers: the toolkit's define TRUE and FALSE as macros.
#include <cairo.h>
#include <gtk/gtk.h>

#include "testing/glib_log.h"

namespace {

// Adds nothing to MainWindowTest; it only gives these tests their own suite name.
class PhoneStep : public MainWindowTest {};

// Returns the text GTK displays for the active item, which can differ from the box's Text(): in
// the encoding test the display is always UTF-8 while Text() keeps the bytes the service sent.
std::string shownChoice(forms::ComboBox& box) {
    gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(box.widget()));
    // With no active item GTK returns null, which becomes the empty string; g_free releases the
    // copy GTK handed back.
    std::string shown = text ? text : "";
    g_free(text);
    return shown;
}

// The lists as the Windows-era service wrote them (Windows-1252) and as a modern one writes them
// (UTF-8, with or without a byte order mark), fetched from the service: the window shows the same
// names, and the choice, the profile and the order carry the bytes the service sent.
TEST_F(PhoneStep, ListsInEveryEncodingShowTheSameNamesAndKeepTheServicesBytes) {
    // The UTF-8 form every case must display, whatever bytes the list file carried.
    const std::string shownMexico = "M\xC3\xA9xico";
    // mexico is the byte string the files hold and the program must keep; encodedMexico is those
    // same bytes percent-encoded in the partner and billing addresses, one %XX per byte, so the
    // single-byte Windows-1252 form gives %E9 and the UTF-8 form gives %C3%A9.
    const struct {
        const char* encoding;
        std::string mark;
        std::string mexico;
        std::string encodedMexico;
    } cases[] = {
        {"Windows-1252", "", "M\xE9xico", "M%E9xico"},
        {"UTF-8", "", shownMexico, "M%C3%A9xico"},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF", shownMexico, "M%C3%A9xico"},
    };
    // Each case runs the whole flow on its own; SCOPED_TRACE names the encoding in any failure,
    // and a fresh InvalidUtf8Log per case gathers the log messages checked empty at the end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        fixtures::InvalidUtf8Log log;
        // Country records are code, name, letters and dial code, each ended by CRLF; the mark,
        // when present, precedes only the first record. Code 52 and dial code +52 are what the
        // assertions below expect for the second country.
        const std::string countries = c.mark + "1,\"USA\",\"US\",\"+1\"\r\n52,\"" + c.mexico + "\",\"MX\",\"+52\"\r\n";
        // Carrier records are index, country and carrier name; record 0 is a header row whose
        // country matches no country in the list, so only record 2 can be offered for the second
        // country.
        const std::string carriers = c.mark + "0,\"Header\",\"* Carrier list\"\r\n1,\"USA\",\"Cingular\"\r\n2,\"" +
                                     c.mexico + "\",\"Telcel " + c.mexico + "\"\r\n";
        service.setFile("/_ini/lists/country.ini", countries);
        service.setFile("/_ini/lists/carriers.ini", carriers);
        // Pointing both list addresses at the service makes the downloads fetch exactly the files
        // set above.
        g_CountryListUrl = service.server().url("/_ini/lists/country.ini");
        g_CarrierListUrl = service.server().url("/_ini/lists/carriers.ini");
        // Carriers are fetched before countries, the same order the start-up test sees in its
        // requests.
        ASSERT_EQ(DownloadCarrierList(), Download::Saved);
        ASSERT_EQ(DownloadCountryList(), Download::Saved);
        // Starting from the placeholder names puts kChooseCountry at the top of the country list,
        // so USA is index 1 and the second country index 2.
        g_CountryName = kChooseCountry;
        g_CarrierName = kChooseCarrier;
        // Partner id and page addresses are set by hand because no start-up ran; the expected
        // addresses further down are built from these values.
        g_PartnerID = "tvm";
        g_PartnerPostUrl = "http://" + service.host() + "/_php/partner_post.php?";
        g_BillingPageUrl = "http://" + service.host() + "/billing/index.php?";

        auto& main = open();
        EXPECT_EQ(forms::drive::shownItems(main.cb_CountryList), (std::vector<std::string>{kChooseCountry, "USA", shownMexico}));
        forms::drive::choose(main.cb_CountryList, 1);
        EXPECT_EQ(g_CountryCode, 1);  // the file's first record
        forms::drive::choose(main.cb_CountryList, 2);
        EXPECT_EQ(shownChoice(main.cb_CountryList), shownMexico);
        // Text() keeps the bytes from the file, so in the Windows-1252 case it differs from the
        // shown string checked just above.
        EXPECT_EQ(main.cb_CountryList.Text(), c.mexico);
        EXPECT_EQ(g_CountryCode, 52);
        EXPECT_EQ(main.txtbox_internationaldialcode.Text(), "+52");
        // Only the second country's carrier is listed: the header row and the USA record are
        // filtered out by their country field.
        EXPECT_EQ(forms::drive::shownItems(main.cb_CarrierList), std::vector<std::string>{"Telcel " + shownMexico});
        forms::drive::choose(main.cb_CarrierList, 0);
        EXPECT_EQ(shownChoice(main.cb_CarrierList), "Telcel " + shownMexico);
        main.meb_PhoneNumber1.Text("5255512345");
        // Rendering the window draws the chosen texts, so anything GTK logs while drawing them
        // lands in the log checked at the end; the surface itself is not needed and is freed at
        // once.
        cairo_surface_destroy(forms::drive::capture(main));
        forms::drive::click(main.cmd_SubmitCarrier);
        EXPECT_TRUE(messages.empty());
        // A clean submit moves from frame 1 straight to frame 3.
        EXPECT_EQ(main.m_FrameNumber, 3);
        EXPECT_EQ(main.prp_CarrierSelect(), "Telcel " + c.mexico);
        EXPECT_EQ(main.prp_CountrySelect(), c.mexico);
        EXPECT_EQ(g_CountryName, c.mexico);

        // The partner post percent-encodes the carrier's raw bytes, the space as %20 and each
        // non-ASCII byte as its own %XX, so the address differs between encodings while the shown
        // name does not.
        PostToPartner("t.mp3", "t.mp3");
        EXPECT_EQ(service.requestLines().back(), "GET /_php/partner_post.php?mobile=5255512345&network=Telcel%20" +
                                                     c.encodedMexico + "&country=52&filename=t.mp3&partnerid=tvm");
        // The billing address carries the same fields as the partner post, but with country moved
        // to the end.
        EXPECT_EQ(BillingPageAddress(main.prp_PhoneNumber(), main.prp_CarrierSelect(), "t.mp3"),
                  g_BillingPageUrl + "mobile=5255512345&network=Telcel%20" + c.encodedMexico +
                      "&filename=t.mp3&partnerid=tvm&country=52");
        main.Unload();  // writes the profile
        // Pumping the event loop lets the unload finish before the profile is read back.
        forms::drive::pump();
        // The written line keeps the carrier and country bytes as sent: an empty first field,
        // carrier, partner, eight empty fields, the country, the phone section header and the
        // number.
        EXPECT_EQ(read(kProfileFileName),
                  ",Telcel " + c.mexico + ",tvm," + std::string(8, ',') + c.mexico + ",[Phone Numbers],5255512345\r\n");
        EXPECT_EQ(log.messages(), std::vector<std::string>{});
    }
}

// With no carrier, no country and no number, submit shows one message per missing field in
// carrier, country, phone order and does not leave frame 1.
TEST_F(PhoneStep, SubmittingNothingShowsThreeMessagesAndStays) {
    auto& main = open();
    forms::drive::click(main.cmd_SubmitCarrier);
    EXPECT_EQ(messages, (std::vector<ShownMessage>{{"You must enter a Carrier to proceed", "Select a Carrier"},
                                                   {"You must enter a Country to proceed", "Select a Country"},
                                                   {"You must enter a valid phone # to proceed", "Enter Phone Number"}}));
    EXPECT_EQ(main.m_FrameNumber, 1);
    EXPECT_TRUE(main.fr_Main(1).Visible());
    // A refused submit sends no tracking step, unlike the successful submit below, which records
    // step 100.
    EXPECT_TRUE(trackingSteps().empty());
}

// Without a profile (or with a country the list does not hold) nothing is chosen yet, so the
// first choice, whichever entry it is, offers that country's carriers.
TEST_F(PhoneStep, WithoutAChosenCountryTheFirstChoiceOffersItsCarriers) {
    // Both the empty name and a name absent from the list leave the country box unselected, as
    // ListIndex -1 shows.
    for (const std::string& profileCountry : {std::string(), std::string("Atlantis")}) {
        // Closing the window deletes the lists.
        write(kCountryFileName, fixtures::ServiceStandin::countriesFile());
        // Record 0 is skipped even though its country is USA, so only record 1 is offered once USA
        // is chosen.
        write(kCarrierFileName, "0,\"USA\",\"Never offered\"\r\n1,\"USA\",\"Cingular\"\r\n");
        g_CountryName = profileCountry;
        g_CarrierName.clear();
        auto& main = open();
        EXPECT_EQ(main.cb_CountryList.ListIndex(), -1) << profileCountry;
        EXPECT_EQ(main.cb_CountryList.Text(), "");
        EXPECT_EQ(main.txtbox_internationaldialcode.Text(), "");
        EXPECT_EQ(main.cb_CarrierList.ListCount(), 0);
        // The ASSERT stops the case if index 0 is not USA, since choosing it below would then test
        // another country.
        ASSERT_EQ(main.cb_CountryList.List(0), "USA");
        forms::drive::choose(main.cb_CountryList, 0);
        EXPECT_EQ(g_CountryCode, 1);
        EXPECT_EQ(main.txtbox_internationaldialcode.Text(), "+1");
        ASSERT_EQ(main.cb_CarrierList.ListCount(), 1);
        EXPECT_EQ(main.cb_CarrierList.List(0), "Cingular");
        // Unloading and pumping close the window before the next case reopens it, which is why the
        // lists are written again at the top of the loop.
        main.Unload();
        forms::drive::pump();
    }
}

TEST_F(PhoneStep, ChoosingACountryOffersItsCarriersAndDialCode) {
    // Record 0 matches the country exactly but is never offered, while the two records whose
    // country differs only in letter case are offered in file order, so matching ignores case.
    write(kCarrierFileName,
          "0,\"Canada\",\"Never offered\"\r\n1,\"USA\",\"Cingular\"\r\n2,\"CANADA\",\"Rogers\"\r\n"
          "3,\"canada\",\"Bell Mobility\"\r\n");
    auto& main = open();
    forms::drive::choose(main.cb_CountryList, 2);  // Canada, after the placeholder
    EXPECT_EQ(main.cb_CountryList.Text(), "Canada");
    EXPECT_EQ(main.txtbox_internationaldialcode.Text(), "+1");
    // Canada's code is 2 in the countries file while its dial code is +1, the same as the USA's,
    // so code and dial code come from separate fields.
    EXPECT_EQ(g_CountryCode, 2);
    ASSERT_EQ(main.cb_CarrierList.ListCount(), 2);
    EXPECT_EQ(main.cb_CarrierList.List(0), "Rogers");
    EXPECT_EQ(main.cb_CarrierList.List(1), "Bell Mobility");
    EXPECT_FALSE(g_CarrierPlaceholder);

    // A name outside the table (the placeholder) takes record 1000: no code, no dialling code.
    forms::drive::choose(main.cb_CountryList, 0);
    EXPECT_EQ(g_CountryCode, 0);
    EXPECT_EQ(main.txtbox_internationaldialcode.Text(), "");
    // No carrier record names the placeholder, so the carrier list empties as well.
    EXPECT_EQ(main.cb_CarrierList.ListCount(), 0);
}

TEST_F(PhoneStep, ThePhoneBoxTakesDigitsAndBackspaceOnly) {
    auto& main = open();
    // The window and then the box take focus so the typed keys pass through the box's key
    // handling.
    forms::drive::focus(main);
    main.meb_PhoneNumber1.SetFocus();
    // Letters, the dash, the brackets and the space are dropped, leaving the four digits; the
    // fixture counts 10 beeps for these five refused keys.
    forms::drive::type(main.meb_PhoneNumber1, "55a5-( )1");
    EXPECT_EQ(main.meb_PhoneNumber1.Text(), "5551");
    EXPECT_EQ(beeps, 10);
    // Backspace is let through and removes the last digit.
    forms::drive::key(main.meb_PhoneNumber1, forms::vbKeyBack);
    EXPECT_EQ(main.meb_PhoneNumber1.Text(), "555");
}

TEST_F(PhoneStep, PhoneNumbersOfSevenToFourteenDigitsPass) {
    auto& main = open();
    // A country and a carrier are chosen first, so the number's length is the only check left that
    // can fail.
    forms::drive::choose(main.cb_CountryList, 1);  // USA
    forms::drive::choose(main.cb_CarrierList, 0);
    const struct {
        std::string number;
        bool passes;
    } cases[] = {{"555123", false}, {"5551234", true}, {"55512345678901", true}, {"555123456789012", false}};
    for (const auto& c : cases) {
        // Cleared for each case so one refused number's message cannot fail the next case.
        messages.clear();
        main.meb_PhoneNumber1.Text(c.number);
        forms::drive::click(main.cmd_SubmitCarrier);
        EXPECT_EQ(main.m_FrameNumber == 3, c.passes) << c.number;
        EXPECT_EQ(messages.empty(), c.passes) << c.number;
        if (c.passes) {
            EXPECT_EQ(main.prp_PhoneNumber(), c.number);
            // Going back after a pass returns to frame 1, so the next number is submitted from the
            // phone step again.
            forms::drive::click(main.cmd_Prev);
            ASSERT_TRUE(main.fr_Main(1).Visible());
        }
    }
}

TEST_F(PhoneStep, ASuccessfulSubmitDropsThePlaceholdersAndMovesToTheAudioSource) {
    auto& main = open();
    forms::drive::choose(main.cb_CountryList, 3);  // United Kingdom
    forms::drive::choose(main.cb_CarrierList, 1);  // O2
    main.meb_PhoneNumber1.Text("447700900123");
    forms::drive::click(main.cmd_SubmitCarrier);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(main.m_FrameNumber, 3);
    EXPECT_TRUE(main.fr_Main(3).Visible());
    // After a successful submit the country list no longer begins with the placeholder: USA is
    // index 0.
    EXPECT_EQ(main.cb_CountryList.List(0), "USA");
    EXPECT_EQ(main.prp_CarrierSelect(), "O2");
    EXPECT_EQ(main.prp_CountrySelect(), "United Kingdom");
    EXPECT_EQ(g_CountryCode, 44);
    // Leaving the step clears the phone-entry flag and hides Image28.
    EXPECT_FALSE(g_PhoneEntryOpen);
    EXPECT_FALSE(main.Image28.Visible());
    // The tracking request can arrive after the click returns, so the test waits up to five
    // seconds for it.
    ASSERT_TRUE(service.server().waitForRequests(1, fixtures::Milliseconds(5000)));
    EXPECT_EQ(trackingSteps(), std::vector<std::string>{"100"});
    // The tracking request carries the entered number as the phone parameter.
    EXPECT_NE(service.requestLines().back().find("&phone=447700900123"), std::string::npos);
    screenshot(main, "tavimo-main-step3.png");
}

TEST_F(PhoneStep, TheProfilesChoicesAreRestoredWithTheCountrysCarriers) {
    // The profile's country, carrier and number are in place before the window opens, so the
    // window restores them: the USA list of three carriers with the profile's carrier selected.
    g_CountryName = "USA";
    g_CarrierName = "Verizon Wireless";
    g_PhoneNumberText = "5551234567";
    auto& main = open();
    EXPECT_EQ(main.cb_CountryList.Text(), "USA");
    // Restoring a country drops the placeholder too, leaving USA at index 0.
    EXPECT_EQ(main.cb_CountryList.List(0), "USA");
    EXPECT_EQ(main.cb_CarrierList.ListCount(), 3);
    EXPECT_EQ(main.cb_CarrierList.Text(), "Verizon Wireless");
    EXPECT_EQ(main.txtbox_internationaldialcode.Text(), "+1");
    EXPECT_EQ(g_CountryCode, 1);
    EXPECT_EQ(main.meb_PhoneNumber1.Text(), "5551234567");
    EXPECT_EQ(main.prp_PhoneNumber(), "5551234567");
    EXPECT_EQ(main.prp_CarrierSelect(), "Verizon Wireless");

    // The restored values alone are enough for a clean submit.
    forms::drive::click(main.cmd_SubmitCarrier);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(main.m_FrameNumber, 3);
}

}  // namespace
