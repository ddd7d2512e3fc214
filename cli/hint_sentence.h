// The line the command line adds when a plain input looks like something
// an option reads better (the engine's InputHint), naming that option.
#pragma once

#include <string>

#include "input_hint.h"

// One line without the program's name or a line end; empty for None.
std::string HintSentence(const InputHint& hint);
