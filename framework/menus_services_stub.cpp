// Hand-over point: the start-up hooks and button handlers of the features not written yet
// (server checks and tunes, rematch). Each feature replaces its function here with the real
// one when it is written; until then the framework calls them and they do nothing.
#include "framework/menus.h"
