#include "coordinate_writer.h"

#include <cstring>

char* FormatRecordLine(const CoordinateRecord& record, char* out) {
    out = FormatFixed6(record.x, out);
    *out++ = ',';
    *out++ = ' ';
    out = FormatFixed6(record.y, out);
    *out++ = ',';
    *out++ = ' ';
    out = FormatInteger(record.z, out);
    std::memcpy(out, " \r\n", 3);
    return out + 3;
}
