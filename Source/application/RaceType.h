#pragma once
// The race types, as the race set-up, the career data and the race rules
// number them.

enum ERaceType {
    ERACETYPE_NORMAL = 0,
    ERACETYPE_LAST_MAN = 1,
    ERACETYPE_TIMEATTACK = 2,
    ERACETYPE_BEATEMALL = 3,
    ERACETYPE_DRIFT = 4,
    ERACETYPE_DRAG = 5,
    ERACETYPE_RABBIT = 6,
};
