// --output-dir DIR: where each input's output goes, and the inputs that
// may not go there.
#pragma once

#include <string>
#include <vector>

// The output of each input, DIR/NAME with the input's own file name, or
// false with `error` (a sentence without the program's name) when an
// input names no file, two inputs have the same name, or DIR holds an
// input (its output would replace it). With `extension` (".csv") the
// name ends in it instead: the output of a format that writes another one.
bool OutputsInFolder(const std::vector<const char*>& inputs, const char* folder, const char* extension,
                     std::vector<std::string>& outputs, std::string& error);

// Makes DIR (and the folders above it) when missing; false with `reason`
// set to the system's reason.
bool MakeFolder(const char* folder, std::string& reason);
