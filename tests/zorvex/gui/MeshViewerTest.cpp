#include "GUITestSupport.h"
