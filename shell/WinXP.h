// The visual-styles marker component of the main window. The look itself is the platform's; the
// component only checks where it was put.
#pragma once

#include "components/Classes.h"

class TWinXP : public TComponent {
public:
    // Raises std::runtime_error when Owner is no form or already holds one.
    explicit TWinXP(TComponent* Owner);
};
