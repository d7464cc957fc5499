#pragma once

#include "form/Form.h"

namespace quarnel {

// What only tests do with a form: a play that no timer ends, for the long streaming tests, and
// buffer A refilled from the phase as it stands.
struct FormTestSeam {
    static void StartUntimed(Form& form) { form.Start(); }
    static void Stop(Form& form) { form.Stop(); }
    static void ToneChange(Form& form) { form.ToneChange(); }
};

}  // namespace quarnel
