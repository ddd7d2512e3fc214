// TEMPORARY STUB (replaced by the csv branch)
#pragma once
enum class InputHintKind { None };
struct InputHint { InputHintKind kind; const char* text; };
inline InputHint SniffInput(const char*, const char*) { return {InputHintKind::None, ""}; }
