#pragma once
// The tappable nodes of the garage/menu scene: which nodes a screen's garage
// layout makes tappable and the screen a tap on each leads to.

struct GarageTapTarget;
using GarageTapAction = void (*)(int type, const GarageTapTarget* record);

struct GarageTapTarget {
    const char* nodeName;
    // Child of the node that takes the tap; null: the node itself.
    const char* childName;
    GarageTapAction action;
};

constexpr int kGarageTapTargetCount = 5;  // row 0 empty
constexpr int kGarageLayoutCount = 4;
constexpr int kGarageLayoutSlots = 4;

// Row 1..4 of the tap table; null for row 0 and out of range.
const GarageTapTarget* GetGarageTapTarget(int row);
// The record numbers of a layout (0 ends the list); null out of range.
const int* GetGarageLayout(int layout);
// A release on a tapped node asks for its screen: the car the race loading
// (46), the table and the consoles the controls (31). Presses and moves do
// nothing.
void OnGarageNodeTapped(int type, const GarageTapTarget* record);
