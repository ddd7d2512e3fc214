// The wide reader of the common line (common_line_wide.h) against the
// SSE2 one, for the tests that feed the SSE2 one: the same answer and, for
// a line taken, the same fields to the bit.
#pragma once

#include <cstring>
#include <string>

#include "common_line_wide.h"
#include "line_parser.h"

// "" when both readers agree on the line at p (or this build or processor
// has no wide reader, or the bytes around p are too few for either).
inline std::string WideLineDifference(const char* readable, const char* p, const char* last) {
#if defined(WGS84RD_WIDE_CODE)
    if (!wide_target::HasWideCode() || last - p < kCommonLineReach || p - readable < kCommonLineBefore) return "";
    CommonLine narrow, wide;
    const bool narrowTaken = ReadCommonLineWithin(p, narrow);
    const bool wideTaken = common_line_wide::ReadCommonLineWide(p, wide);
    if (narrowTaken != wideTaken) return wideTaken ? "  the wide reader takes it, the SSE2 one not\n"
                                                   : "  the SSE2 reader takes it, the wide one not\n";
    if (!narrowTaken) return "";
    const bool same = std::memcmp(&narrow.mantissaValues, &wide.mantissaValues, sizeof narrow.mantissaValues) == 0 &&
                      narrow.mantissa[0] == wide.mantissa[0] && narrow.mantissa[1] == wide.mantissa[1] &&
                      narrow.fractionDigits[0] == wide.fractionDigits[0] &&
                      narrow.fractionDigits[1] == wide.fractionDigits[1] && narrow.zLength == wide.zLength &&
                      std::memcmp(&narrow.zText, &wide.zText, static_cast<std::size_t>(narrow.zLength)) == 0 &&
                      narrow.z == wide.z && narrow.next == wide.next;
    return same ? "" : "  the wide reader's fields differ from the SSE2 one's\n";
#else
    (void)readable;
    (void)p;
    (void)last;
    return "";
#endif
}
