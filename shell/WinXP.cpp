// The visual-styles marker component.
#include "shell/WinXP.h"

#include "platform/controls/Forms.h"

#include <stdexcept>

namespace {

// Checked runs while the base class's argument is evaluated, so a refused owner, null included,
// throws before the new component could join the list that is searched for an earlier one.
void CheckOwner(TComponent* Owner) {
    if (!dynamic_cast<TForm*>(Owner)) throw std::runtime_error("Control parent must be a form!");
    for (int I = 0; I < Owner->ComponentCount(); ++I)
        if (dynamic_cast<TWinXP*>(Owner->Components(I)))
            throw std::runtime_error("Only one instance of TWinXP allowed on form");
}

TComponent* Checked(TComponent* Owner) {
    CheckOwner(Owner);
    return Owner;
}

} // namespace

TWinXP::TWinXP(TComponent* Owner) : TComponent(Checked(Owner)) {}
