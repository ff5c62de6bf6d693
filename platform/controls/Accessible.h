// How a screen reader sees the controls that paint themselves: their widgets get an interface
// that asks the control (TControl's accessible role, name, press and painted items).
#pragma once

// Puts the interface maker in place once; every painted widget calls it when it is made.
void InstallPaintedControlAccessibility();

class TControl;

// Tells a screen reader that the painted item at Item (an index into the control's
// AccessibleItems) is now the chosen one, as a tab bar tells of its current tab: without it a
// reader goes on announcing the tab it last read.
void TellPaintedItemChosen(TControl* Control, int Item);
