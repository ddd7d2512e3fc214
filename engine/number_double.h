// TEMPORARY STUB (replaced by the csv branch)
#pragma once
#include "number_scan.h"
constexpr int kMaxFixedLength = 330;
ScanResult ScanReal(const char* first, const char* last, double& value, char decimalMark = '.');
char* FormatFixed(double value, int decimals, char* out);
