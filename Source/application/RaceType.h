#pragma once
// The race types, by the numbers the career data, the profile, the
// multiplayer messages and the level scripts use for them.
enum ERaceType {
    ERACETYPE_NORMAL = 0,
    ERACETYPE_LAST_MAN = 1,
    ERACETYPE_TIMEATTACK = 2,
    ERACETYPE_BEATEMALL = 3,
    ERACETYPE_DRIFT = 4,
    ERACETYPE_DRAG = 5,
    ERACETYPE_RABBIT = 6,
};
