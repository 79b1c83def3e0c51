#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "forms/driver.h"
#include "forms/forms.h"

// The application's tests with real windows.
class WindowTest : public AppTest {
protected:
    // The pictures the build drew, beside this test's program folder.
    void copyImages() {
        std::filesystem::copy(builtProgramFolder() / "images", folder / "images",
                              std::filesystem::copy_options::recursive);
    }
    // Runs the action once a window of the class is shown modally.
    template <class T> void whenModal(std::function<void(T&)> action) {
        forms::drive::later([this, action] {
            T* form = findForm<T>();
            if (form && form->Modal())
                action(*form);
            else
                whenModal<T>(action);
        });
    }
    // What a screen reader finds on the form: every button, list, box, slider and hosted control
    // shown has a name, and nothing the keyboard can reach is a nameless panel. Returns the
    // number of buttons.
    static int expectEveryControlNamed(forms::Form& form) {
        int buttons = 0;
        static const std::vector<std::string> named{"push button", "combo box", "text", "slider", "drawing area"};
        for (const auto& object : forms::drive::accessibleTree(form)) {
            const bool mustBeNamed =
                object.focusable || std::find(named.begin(), named.end(), object.role) != named.end();
            if (object.role == "push button") ++buttons;
            if (!mustBeNamed) continue;
            EXPECT_FALSE(object.name.empty()) << form.Name() << ": a " << object.role << " without a name";
            if (object.focusable) {
                EXPECT_NE(object.role, "panel") << form.Name() << ": " << object.name;
            }
        }
        return buttons;
    }
    // Tab until the control of that name has the focus; false when a round never reaches it.
    static bool tabTo(forms::Form& form, const std::string& name) {
        for (int i = 0; i < 80 && forms::drive::focusedName(form) != name; ++i) forms::drive::pressKey(form, "Tab");
        return forms::drive::focusedName(form) == name;
    }
    template <class T> T* findForm() {
        for (forms::Form* form : forms::Forms())
            if (auto* found = dynamic_cast<T*>(form)) return found;
        return nullptr;
    }
};
