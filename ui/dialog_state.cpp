#include "dialog_state.h"

char inputPath[kMaxPath] = {};
char outputPath[kMaxPath] = {};
std::int64_t recordsRead = 0;
