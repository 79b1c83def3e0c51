// The phone details step: country, carrier and phone number.

#include "main_window.h"
#include "program_values.h"
#include "win32/ascii_text.h"

namespace {
void swallowWithBeeps(int& KeyAscii) {
    KeyAscii = 0;
    forms::Beep();
    forms::Beep();
}
}  // namespace

// Looks the country up by exact name among records 0 to 999; when none matches, the search stops
// at 1000 and record 1000 gives the code and dial code. The carrier list is then rebuilt from
// carrier records 1 to 999 whose country matches regardless of case, so any placeholder entry is
// gone and its flag is cleared.
void frm_Main::cb_CountryList_Click() {
    const std::string country = cb_CountryList.Text();
    prp_CountrySelect(country);
    g_CountryName = country;

    std::size_t index = 0;
    while (index < 1000 && g_CountryTable[index].name != country) ++index;
    g_CountryCode = g_CountryTable[index].code;
    txtbox_internationaldialcode.Text(g_CountryTable[index].dialCode);

    cb_CarrierList.Clear();
    for (std::size_t record = 1; record <= 999; ++record)
        if (win32::equalsNoCase(g_CarrierTable[record].countryName, country))
            cb_CarrierList.AddItem(g_CarrierTable[record].carrierName);
    g_CarrierPlaceholder = false;
}

void frm_Main::cb_CarrierList_Click() {
    prp_CarrierSelect(cb_CarrierList.Text());
    g_CarrierName = cb_CarrierList.Text();
}

void frm_Main::meb_PhoneNumber1_GotFocus() {
    meb_PhoneNumber1.SelStart(0);
    meb_PhoneNumber1.SelLength(0);
}

// Only digits and backspace reach the box; any other key is cancelled by setting it to 0, with two
// beeps.
void frm_Main::meb_PhoneNumber1_KeyPress(int& KeyAscii) {
    if ((KeyAscii >= '0' && KeyAscii <= '9') || KeyAscii == forms::vbKeyBack) return;
    swallowWithBeeps(KeyAscii);
}

// While the phone step is open, only the shared text changes, and only when m_PhoneNumberStatus is
// 0; after submission the property is stored too, and any other status empties the shared text.
void frm_Main::meb_PhoneNumber1_LostFocus() {
    if (g_PhoneEntryOpen) {
        if (m_PhoneNumberStatus == 0) g_PhoneNumberText = meb_PhoneNumber1.Text();
        return;
    }
    prp_PhoneNumber(meb_PhoneNumber1.Text());
    g_PhoneNumberText = m_PhoneNumberStatus == 0 ? prp_PhoneNumber() : std::string();
}

// Checks all three entries even after a failure, so one press can show up to three messages. A
// placeholder still at the top of a list is removed once that list holds a real choice. The number
// is judged by length alone: 7 to 14 characters passes, 6 or 15 fails.
bool frm_Main::ValidatePhoneDetails() {
    bool valid = true;

    if (!cb_CarrierList.Text().empty() && prp_CarrierSelect() != kChooseCarrier) {
        prp_CarrierSelect(cb_CarrierList.Text());
        g_CarrierName = cb_CarrierList.Text();
        if (g_CarrierPlaceholder) {
            cb_CarrierList.RemoveItem(0);
            g_CarrierPlaceholder = false;
        }
    } else {
        tell("You must enter a Carrier to proceed", "Select a Carrier");
        valid = false;
    }

    prp_CountrySelect(cb_CountryList.Text());
    if (!prp_CountrySelect().empty() && prp_CountrySelect() != kChooseCountry) {
        g_CountryName = cb_CountryList.Text();
        if (g_CountryPlaceholder) {
            cb_CountryList.RemoveItem(0);
            g_CountryPlaceholder = false;
        }
    } else {
        tell("You must enter a Country to proceed", "Select a Country");
        valid = false;
    }

    prp_PhoneNumber(meb_PhoneNumber1.Text());
    const std::size_t digits = prp_PhoneNumber().size();
    if (digits >= 7 && digits <= 14) {
        g_PhoneNumberText = meb_PhoneNumber1.Text();
    } else {
        tell("You must enter a valid phone # to proceed", "Enter Phone Number");
        valid = false;
    }
    return valid;
}

void frm_Main::cmd_SubmitCarrier_Click() {
    if (!ValidatePhoneDetails()) return;
    prp_PhoneNumber(meb_PhoneNumber1.Text());
    g_PhoneNumberText = meb_PhoneNumber.Text();
    // Clearing this switches meb_PhoneNumber1_LostFocus to its after-submission branch.
    g_PhoneEntryOpen = false;
    meb_PhoneNumber1.SelStart(0);
    Image28.Visible(false);
    Image27.Visible(true);
    SetFrameChecked(3, "Select Audio");
    m_FrameNumber = 3;
    track(100);
}
