// The classes that a window template may contain.
#pragma once

// Registers the 18 template classes in their order (with their ancestors) and the menu item
// class. Registering again changes nothing.
void RegisterTemplateClasses();
