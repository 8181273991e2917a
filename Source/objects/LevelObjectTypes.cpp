/*
 * Maps states 1, 2 and 3 to parameters 4, 5 and 6, and other states to 3.
 */
#include "objects/LevelObjectTypes.h"

int AnimatedProp::GetStateAnimParam(int state) const {
    switch (state) {
    case 1:
        return 4;
    case 2:
        return 5;
    case 3:
        return 6;
    default:
        return 3;
    }
}
