// How a screen reader sees the controls that paint themselves: their widgets get an interface
// that asks the control (TControl's accessible role, name, press and painted items).
#pragma once

// Puts the interface maker in place once; every painted widget calls it when it is made.
void InstallPaintedControlAccessibility();
