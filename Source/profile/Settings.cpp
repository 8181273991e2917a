/*
 * Stores every option as a value with a tag that says which kind was last written. The constructor
 * fills all twelve slots through the setters, so a getter of the right kind finds its default from
 * the start. Reads and writes both go through At, whose null result for a bad index is what makes
 * getters fall back and setters do nothing. A setter replaces the kind as well as the value.
 */
#include "profile/Settings.h"

Settings::Settings() {
    SetInt(0, 0);
    SetInt(1, 0);
    SetInt(2, 0);
    SetDouble(3, 50.0);
    SetDouble(4, 0.0);
    SetDouble(5, 50.0);
    SetDouble(6, 40.0);
    SetDouble(7, 100.0);
    SetBool(8, true);
    SetInt(9, 0);
    SetDouble(10, 0.0);
    SetInt(11, 1);
}

Settings::Slot* Settings::At(int slot) {
    return slot >= 0 && slot < kSlotCount ? &m_slots[slot] : nullptr;
}

const Settings::Slot* Settings::At(int slot) const {
    return slot >= 0 && slot < kSlotCount ? &m_slots[slot] : nullptr;
}

// The constructor and the setters give the slots tags from 1 to 6, so 0 comes back only for an
// index outside the table.
std::int32_t Settings::GetTag(int slot) const {
    const Slot* s = At(slot);
    return s ? s->tag : 0;
}

int Settings::GetInt(int slot) const {
    const Slot* s = At(slot);
    return s && s->tag == kInt ? s->value.i : 0;
}
// Shares the field i with GetInt and GetInt3 but not the tag: after SetInt(9, 4), GetInt(9) gives
// 4 and GetInt2(9) gives 0.
int Settings::GetInt2(int slot) const {
    const Slot* s = At(slot);
    return s && s->tag == kInt2 ? s->value.i : 0;
}
int Settings::GetInt3(int slot) const {
    const Slot* s = At(slot);
    return s && s->tag == kInt3 ? s->value.i : 0;
}
const char* Settings::GetString(int slot) const {
    const Slot* s = At(slot);
    return s && s->tag == kString ? s->value.s : "";
}
double Settings::GetDouble(int slot) const {
    const Slot* s = At(slot);
    return s && s->tag == kDouble ? s->value.d : 0.0;
}
bool Settings::GetBool(int slot) const {
    const Slot* s = At(slot);
    return s && s->tag == kBool ? s->value.b : false;
}

void Settings::SetInt(int slot, int value) {
    if (Slot* s = At(slot)) {
        s->value = {};
        s->value.i = value;
        s->tag = kInt;
    }
}
void Settings::SetInt2(int slot, int value) {
    if (Slot* s = At(slot)) {
        s->value = {};
        s->value.i = value;
        s->tag = kInt2;
    }
}
void Settings::SetInt3(int slot, int value) {
    if (Slot* s = At(slot)) {
        s->value = {};
        s->value.i = value;
        s->tag = kInt3;
    }
}
void Settings::SetString(int slot, const char* value) {
    if (Slot* s = At(slot)) {
        s->value = {};
        s->value.s = value;
        s->tag = kString;
    }
}
void Settings::SetDouble(int slot, double value) {
    if (Slot* s = At(slot)) {
        s->value = {};
        s->value.d = value;
        s->tag = kDouble;
    }
}
void Settings::SetBool(int slot, bool value) {
    if (Slot* s = At(slot)) {
        s->value = {};
        s->value.b = value;
        s->tag = kBool;
    }
}
