/*
 * Reads and writes the user's profile, one line of comma-separated fields taken by position.
 * ReadUserProfile walks the fields with a 1-based counter and fills g_ProfileStoredValues, the
 * carrier and country names and the phone list, putting defaults in some empty fields.
 * BuildProfileLine writes the fields back at the same positions, and WriteUserProfile replaces the
 * file whole with that line. Reading takes the user's copy of the profile once there is one, else
 * the shipped copy.
 */
#include "user_profile.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "comma_fields.h"
#include "main_window_values.h"
#include "messages.h"
#include "program_values.h"
#include "run_error.h"
#include "user_files.h"
#include "win32/ascii_text.h"

namespace {

std::string orDefault(const std::string& value, const char* fallback) { return value.empty() ? fallback : value; }

// A later phone list entry is kept as the whole number below it.
std::string wholeNumberText(const std::string& field) {
    std::size_t start = field.find_first_not_of(" \t");
    // A blank field, or one holding any character that cannot be part of a number, is a type
    // mismatch before any parse is tried.
    if (start == std::string::npos || field.find_first_not_of("0123456789+-.eE \t") != std::string::npos)
        throw run_errors::typeMismatch();
    char* end = nullptr;
    errno = 0;
    double value = win32::parseCDouble(field.c_str() + start, &end);
    // end points just past what was parsed: nothing parsed, or anything but blanks after the
    // number, is also a mismatch.
    if (end == field.c_str() + start || std::string(end).find_first_not_of(" \t") != std::string::npos)
        throw run_errors::typeMismatch();
    if (errno == ERANGE || !std::isfinite(value)) throw run_errors::overflow();
    char text[64];
    // floor, then "%.0f", so "3.7" is kept as "3" and "-2.5" as "-3".
    std::snprintf(text, sizeof text, "%.0f", std::floor(value));
    return text;
}

void storePhoneEntry(std::size_t& position, const std::string& entry) {
    // position starts at 1 and advances by one for each stored entry, so a profile with more
    // entries than the list holds ends the read with an error.
    if (position > kPhoneListSize) throw run_errors::subscriptOutOfRange();
    g_PhoneList[position++] = entry;
}
}  // namespace

std::string BuildProfileLine() {
    // Positions 2 and 3 of the line hold the carrier name and the partner ID, not
    // g_ProfileStoredValues[2] and [3].
    std::string line = quoteFieldWhenNeeded(g_ProfileStoredValues[1]) + ",";
    line += quoteFieldWhenNeeded(g_CarrierName) + ",";
    line += quoteFieldWhenNeeded(g_PartnerID) + ",";
    for (int index = 4; index <= 11; ++index) line += quoteFieldWhenNeeded(g_ProfileStoredValues[index]) + ",";
    line += quoteFieldWhenNeeded(g_CountryName) + ",";
    // A fixed marker at position 13; the reader drops it.
    line += "[Phone Numbers],";
    line += quoteFieldWhenNeeded(MainWindowProperties().prp_PhoneNumber);
    return line;
}

// The new profile replaces the old one in one rename: a crash or a full disk half way leaves the
// old profile whole, and another copy of the program reads one or the other. A profile that came
// with a byte order mark keeps it; the program adds none of its own.
void WriteUserProfile() {
    // g_ProfileByteOrderMark is set by ReadUserProfile.
    const std::string mark = g_ProfileByteOrderMark ? std::string(kUtf8ByteOrderMark) : std::string();
    // ReplaceFileWhole returns a value only when it fails. The line ends in CR LF.
    if (ReplaceFileWhole(UserFile(kProfileFileName), mark + BuildProfileLine() + "\r\n"))
        ShowMessage("Problem updating User ProFile", "Update User Profile");
}

bool ReadUserProfile() {
    try {
        // Every RunError thrown while reading, including the mismatch, overflow and range errors
        // raised below, ends in the catch.
        auto reader = CommaFieldReader::open(UserFileOrShipped(kProfileFileName));
        g_ProfileByteOrderMark = reader.hadByteOrderMark();
        // counter is the field's position on the line and matches the order BuildProfileLine
        // writes. position is the next free slot of g_PhoneList.
        int counter = 1;
        std::size_t position = 1;
        while (!reader.atEnd()) {
            std::string field = reader.readText();
            // Position 3 (the partner ID) and position 13 (the marker) match no branch and are
            // dropped.
            if (counter == 1 || (counter >= 4 && counter <= 11)) {
                // An empty field 8 becomes "AL" and an empty field 10 becomes "USA"; other empty
                // stored fields stay empty.
                if (counter == 8) field = orDefault(field, "AL");
                if (counter == 10) field = orDefault(field, "USA");
                g_ProfileStoredValues[counter] = field;
            } else if (counter == 2) {
                g_CarrierName = orDefault(field, kChooseCarrier);
            } else if (counter == 12) {
                g_CountryName = orDefault(field, kChooseCountry);
            } else if (counter == 14) {
                // Field 14 is kept both as the phone number text and as the first phone list
                // entry.
                g_PhoneNumberText = field;
                storePhoneEntry(position, field);
            } else if (counter == 15) {
                storePhoneEntry(position, field);
            } else if (counter >= 16) {
                // From field 16 on, every entry must read as a number and is stored as its whole
                // part.
                storePhoneEntry(position, wholeNumberText(field));
            }
            ++counter;
        }
        // True only when every field was read without an error.
        return true;
    } catch (const RunError& error) {
        ShowMessage("Problem with UserProFile " + error.description(), "Setup User Profile");
        return false;
    }
}
