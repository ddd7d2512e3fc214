#include "xlsx_workbook.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "csv_columns.h"
#include "csv_format.h"
#include "text_buffer.h"

#if defined(WGS84RD_HAVE_MINIZIP) && defined(WGS84RD_HAVE_EXPAT)
#include <expat.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#define WGS84RD_WORKBOOKS 1
#endif

#ifdef WGS84RD_WORKBOOKS

namespace {

using Code = FormatProblem::Code;

constexpr std::size_t kChunk = std::size_t{1} << 16;

// minizip reads the workbook from memory and writes the new one into
// memory: it seeks back to finish each entry's local header, which an
// output file that is only ever appended to (a pipe, a temporary) cannot.
struct MemoryFile {
    const std::string* input = nullptr;  // reading
    std::string* output = nullptr;       // writing
    std::size_t at = 0;
    bool failed = false;
};

voidpf OpenMemory(voidpf opaque, const char*, int) { return opaque; }
uLong ReadMemory(voidpf, voidpf stream, void* buffer, uLong size) {
    MemoryFile& file = *static_cast<MemoryFile*>(stream);
    const std::string& data = file.input != nullptr ? *file.input : *file.output;
    if (file.at >= data.size()) return 0;
    const std::size_t count = std::min<std::size_t>(size, data.size() - file.at);
    std::memcpy(buffer, data.data() + file.at, count);
    file.at += count;
    return static_cast<uLong>(count);
}
uLong WriteMemory(voidpf, voidpf stream, const void* buffer, uLong size) {
    MemoryFile& file = *static_cast<MemoryFile*>(stream);
    try {
        std::string& data = *file.output;
        if (file.at > data.size()) data.resize(file.at);
        const std::size_t overlap = std::min<std::size_t>(size, data.size() - file.at);
        data.replace(file.at, overlap, static_cast<const char*>(buffer), size);
        file.at += size;
        return size;
    } catch (const std::exception&) {
        file.failed = true;
        return 0;
    }
}
long TellMemory(voidpf, voidpf stream) { return static_cast<long>(static_cast<MemoryFile*>(stream)->at); }
long SeekMemory(voidpf, voidpf stream, uLong offset, int origin) {
    MemoryFile& file = *static_cast<MemoryFile*>(stream);
    const std::size_t size = file.input != nullptr ? file.input->size() : file.output->size();
    std::size_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = file.at;
    else if (origin == ZLIB_FILEFUNC_SEEK_END) base = size;
    if (file.input != nullptr && base + offset > size) return -1;
    file.at = base + offset;
    return 0;
}
int CloseMemory(voidpf, voidpf) { return 0; }
int ErrorMemory(voidpf, voidpf stream) { return static_cast<MemoryFile*>(stream)->failed ? 1 : 0; }

zlib_filefunc_def MemoryFunctions(MemoryFile& file) {
    zlib_filefunc_def functions;
    functions.zopen_file = OpenMemory;
    functions.zread_file = ReadMemory;
    functions.zwrite_file = WriteMemory;
    functions.ztell_file = TellMemory;
    functions.zseek_file = SeekMemory;
    functions.zclose_file = CloseMemory;
    functions.zerror_file = ErrorMemory;
    functions.opaque = &file;
    return functions;
}

struct Unzip {
    unzFile file = nullptr;
    ~Unzip() {
        if (file != nullptr) unzClose(file);
    }
};

// The name of an element or attribute without its namespace prefix.
const char* Local(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
}

const char* Attribute(const char** attributes, const char* local) {
    for (int i = 0; attributes[i] != nullptr; i += 2)
        if (std::strcmp(Local(attributes[i]), local) == 0) return attributes[i + 1];
    return nullptr;
}

// Runs expat over an entry read whole (the workbook's small parts).
template <typename Reader>
bool ParseWhole(const std::string& text, Reader& reader) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) throw std::bad_alloc();
    XML_SetUserData(parser, &reader);
    XML_SetElementHandler(
        parser,
        [](void* data, const char* name, const char** attributes) {
            static_cast<Reader*>(data)->Open(Local(name), attributes);
        },
        [](void* data, const char* name) { static_cast<Reader*>(data)->Close(Local(name)); });
    XML_SetCharacterDataHandler(parser, [](void* data, const char* chars, int length) {
        static_cast<Reader*>(data)->Text(chars, length);
    });
    const bool parsed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return parsed;
}

// The current entry of `zip`, decompressed, whole; false when it cannot be read.
bool ReadCurrent(unzFile zip, std::string& text) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
    char buffer[kChunk];
    int got;
    while ((got = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    return unzCloseCurrentFile(zip) == UNZ_OK && got == 0;
}

bool ReadEntry(unzFile zip, const std::string& name, std::string& text) {
    return unzLocateFile(zip, name.c_str(), 1) == UNZ_OK && ReadCurrent(zip, text);
}

struct SheetEntry {
    std::string name, relation, path;
};

struct WorkbookReader {
    std::vector<SheetEntry> sheets;
    void Open(const char* name, const char** attributes) {
        if (std::strcmp(name, "sheet") != 0) return;
        const char* sheetName = Attribute(attributes, "name");
        const char* id = Attribute(attributes, "id");
        sheets.push_back({sheetName != nullptr ? sheetName : "", id != nullptr ? id : "", ""});
    }
    void Close(const char*) {}
    void Text(const char*, int) {}
};

struct RelationsReader {
    std::vector<std::pair<std::string, std::string>> targets;  // id, target
    void Open(const char* name, const char** attributes) {
        if (std::strcmp(name, "Relationship") != 0) return;
        const char* id = Attribute(attributes, "Id");
        const char* target = Attribute(attributes, "Target");
        if (id != nullptr && target != nullptr) targets.emplace_back(id, target);
    }
    void Close(const char*) {}
    void Text(const char*, int) {}
};

// The shared strings: each si's text runs joined, phonetic runs left out.
struct SharedStringsReader {
    std::vector<std::string> strings;
    bool inItem = false, inText = false;
    int phonetic = 0;
    void Open(const char* name, const char**) {
        if (std::strcmp(name, "si") == 0) {
            inItem = true;
            strings.emplace_back();
        } else if (std::strcmp(name, "rPh") == 0) {
            ++phonetic;
        } else if (std::strcmp(name, "t") == 0 && inItem && phonetic == 0) {
            inText = true;
        }
    }
    void Close(const char* name) {
        if (std::strcmp(name, "si") == 0) inItem = false;
        else if (std::strcmp(name, "rPh") == 0) --phonetic;
        else if (std::strcmp(name, "t") == 0) inText = false;
    }
    void Text(const char* text, int length) {
        if (inText) strings.back().append(text, static_cast<std::size_t>(length));
    }
};

// A relationship's target as a path in the ZIP, from the folder xl/.
std::string PartPath(const std::string& target) {
    if (!target.empty() && target[0] == '/') return target.substr(1);
    std::string path = "xl/" + target;
    // "../" climbs out of xl/.
    std::size_t up;
    while ((up = path.find("/../")) != std::string::npos) {
        const std::size_t before = path.rfind('/', up - 1);
        path.erase(before == std::string::npos ? 0 : before + 1, up + 4 - (before == std::string::npos ? 0 : before + 1));
    }
    return path;
}

// Columns count from 1: A is 1, Z 26, AA 27.
std::int64_t ColumnOf(const char* reference, const char** digits) {
    std::int64_t column = 0;
    const char* p = reference;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) {
        column = column * 26 + ((*p | 0x20) - 'a' + 1);
        if (column > 1 << 20) return 0;
        ++p;
    }
    if (digits != nullptr) *digits = p;
    return column;
}

std::string ColumnName(std::int64_t column) {
    std::string name;
    while (column > 0) {
        name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
        column = (column - 1) / 26;
    }
    return name;
}

std::int64_t Whole(const char* text) {
    std::int64_t value = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > (std::int64_t{1} << 40)) return -1;
    }
    return value;
}

void AppendEscaped(std::string& out, const char* first, const char* last) {
    for (const char* p = first; p < last; ++p) {
        switch (*p) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += *p;
        }
    }
}

// Whether a text cell is a number written with a decimal comma ("52,37"),
// which CSV would read with its decimal mark; given with a point instead.
bool DecimalCommaNumber(const std::string& text, std::size_t& comma) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    const std::size_t digitsStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == digitsStart || i >= text.size() || text[i] != ',') return false;
    comma = i++;
    const std::size_t fraction = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == fraction) return false;
    while (i < text.size() && text[i] == ' ') ++i;
    return i == text.size();
}

// One cell as a CSV field: quoted when it holds the separator or a quote,
// line breaks as spaces so that a row is one line.
void AppendField(std::string& csv, std::string value) {
    std::size_t comma;
    if (DecimalCommaNumber(value, comma)) value[comma] = '.';
    for (char& c : value)
        if (c == '\n' || c == '\r') c = ' ';
    if (value.find_first_of(",\"") == std::string::npos) {
        csv += value;
        return;
    }
    csv += '"';
    for (char c : value) {
        if (c == '"') csv += '"';
        csv += c;
    }
    csv += '"';
}

// What the first reading of the sheet finds.
struct SheetCells {
    const std::vector<std::string>* shared = nullptr;
    std::string csv;               // a line per row element, in order
    std::int64_t maxColumn = 0;    // the used range's last column
    std::int64_t maxRow = 0;
    std::string headerStyle;       // the s of the header row's last cell
    bool headerSeen = false;
    struct ErrorCell {
        std::int64_t column;
        std::string reference, value;
    };
    std::vector<ErrorCell> errors;  // the first error value of each column below the header

    // Where the second reading puts the new cells: each row element's end
    // (the start of </row>, or the "/>" of a row written empty), and the
    // dimension, as byte offsets in the sheet's XML.
    XML_Parser parser = nullptr;
    struct RowEnd {
        std::uint64_t offset;
        bool empty;  // <row .../>
        std::int64_t row;
    };
    std::vector<RowEnd> rowEnds;
    std::string rowName;  // as written: "row", "x:row"
    std::uint64_t rowStart = 0;
    int rowStartSize = 0;
    bool dimensionSeen = false;
    std::uint64_t dimensionAt = 0, dimensionEndAt = 0;
    int dimensionSize = 0, dimensionEndSize = 0;
    std::string dimensionName, dimensionRef;

    // The row and cell being read.
    std::int64_t row = 0, column = 0;
    std::vector<std::pair<std::int64_t, std::string>> cells;
    std::string type, style, value, inlineText;
    bool inValue = false, inInline = false, inCell = false;
    bool badIndex = false;

    void Open(const char* fullName, const char** attributes) {
        const char* name = Local(fullName);
        if (std::strcmp(name, "row") == 0) {
            const char* r = Attribute(attributes, "r");
            row = r != nullptr ? Whole(r) : row + 1;
            column = 0;
            cells.clear();
            if (rowName.empty()) rowName = fullName;
            rowStart = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser));
            rowStartSize = XML_GetCurrentByteCount(parser);
        } else if (std::strcmp(name, "dimension") == 0 && !dimensionSeen) {
            dimensionSeen = true;
            dimensionAt = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser));
            dimensionSize = XML_GetCurrentByteCount(parser);
            dimensionName = fullName;
            const char* ref = Attribute(attributes, "ref");
            dimensionRef = ref != nullptr ? ref : "";
        } else if (std::strcmp(name, "c") == 0) {
            const char* r = Attribute(attributes, "r");
            const std::int64_t at = r != nullptr ? ColumnOf(r, nullptr) : 0;
            column = at > 0 ? at : column + 1;
            const char* t = Attribute(attributes, "t");
            const char* s = Attribute(attributes, "s");
            type = t != nullptr ? t : "n";
            style = s != nullptr ? s : "";
            value.clear();
            inlineText.clear();
            inCell = true;
        } else if (inCell && std::strcmp(name, "v") == 0) {
            inValue = true;
        } else if (inCell && std::strcmp(name, "is") == 0) {
            inInline = true;
        }
    }
    void Close(const char* fullName) {
        const char* name = Local(fullName);
        if (std::strcmp(name, "v") == 0) {
            inValue = false;
        } else if (std::strcmp(name, "is") == 0) {
            inInline = false;
        } else if (std::strcmp(name, "c") == 0) {
            inCell = false;
            std::string text;
            if (type == "s") {
                const std::int64_t index = Whole(value.c_str());
                if (value.empty() || index < 0 || shared == nullptr ||
                    static_cast<std::size_t>(index) >= shared->size())
                    badIndex = true;
                else
                    text = (*shared)[static_cast<std::size_t>(index)];
            } else if (type == "inlineStr") {
                text = inlineText;
            } else {
                text = value;
                if (type == "e" && headerSeen && !value.empty()) {
                    bool noted = false;
                    for (const ErrorCell& error : errors) noted = noted || error.column == column;
                    if (!noted) errors.push_back({column, ColumnName(column) + std::to_string(row), value});
                }
            }
            maxColumn = std::max(maxColumn, column);
            if (!text.empty() || !style.empty()) cells.emplace_back(column, std::move(text));
            if (!headerSeen && !style.empty()) headerStyle = style;
        } else if (std::strcmp(name, "dimension") == 0 && dimensionEndSize == 0 &&
                   static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser)) > dimensionAt) {
            dimensionEndAt = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser));
            dimensionEndSize = XML_GetCurrentByteCount(parser);
        } else if (std::strcmp(name, "row") == 0) {
            // An empty element's end comes as an event of its own, of no bytes.
            const bool empty = XML_GetCurrentByteCount(parser) == 0;
            rowEnds.push_back({empty ? rowStart + static_cast<std::uint64_t>(rowStartSize) - 2
                                     : static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser)),
                               empty, row});
            maxRow = std::max(maxRow, row);
            bool any = false;
            for (const auto& cell : cells) any = any || !cell.second.empty();
            if (any) {
                std::int64_t at = 1;
                for (const auto& cell : cells) {
                    if (cell.first < at) continue;  // out of order: the first of a column counts
                    for (; at < cell.first; ++at) csv += ',';
                    AppendField(csv, cell.second);
                    csv += ',';
                    ++at;
                }
                csv.pop_back();
                headerSeen = true;
            } else if (!headerSeen) {
                headerStyle.clear();
            }
            csv += '\n';
        }
    }
    void Text(const char* text, int length) {
        if (inValue) value.append(text, static_cast<std::size_t>(length));
        else if (inInline) inlineText.append(text, static_cast<std::size_t>(length));  // <t> and runs' <t>
    }
};

// The second reading: the sheet's XML copied through as it is unpacked,
// the new cells put in at the offsets the first reading found and the
// dimension widened; no XML is parsed again.
struct SheetWriter {
    const SheetCells* cells = nullptr;
    const std::vector<std::string>* addedNames = nullptr;
    const std::vector<std::string>* values = nullptr;  // per row element and added column: the value or ""
    std::size_t columns = 0;
    std::int64_t firstAddedColumn = 0;
    std::int64_t newLastColumn = 0, newLastRow = 0;
    std::string prefix;              // the elements' namespace prefix, "x:" or ""
    std::string headerStyle;
    std::vector<bool> textColumn;    // an added column of texts (rd_flag, rd_wkt)
    std::size_t headerLine = 0;      // the row element of the header

    enum class Kind { Row, Dimension, Drop };
    struct Edit {
        std::uint64_t at;
        std::uint64_t remove;
        Kind kind;
        std::size_t index;  // the row element
    };
    std::vector<Edit> edits;
    std::size_t next = 0;
    std::uint64_t at = 0, skip = 0;

    void Plan(bool widen) {
        if (widen && cells->dimensionSeen) {
            edits.push_back({cells->dimensionAt, static_cast<std::uint64_t>(cells->dimensionSize), Kind::Dimension, 0});
            if (cells->dimensionEndSize > 0)
                edits.push_back({cells->dimensionEndAt, static_cast<std::uint64_t>(cells->dimensionEndSize), Kind::Drop, 0});
        }
        for (std::size_t i = 0; i < cells->rowEnds.size(); ++i)
            if (!RowCells(i).empty())
                edits.push_back({cells->rowEnds[i].offset, cells->rowEnds[i].empty ? 2u : 0u, Kind::Row, i});
        std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
    }
    std::string Cell(std::size_t k, std::int64_t row, const std::string& value, bool header) const {
        std::string cell = "<" + prefix + "c r=\"" + ColumnName(firstAddedColumn + static_cast<std::int64_t>(k)) +
                           std::to_string(row) + "\"";
        if (header && !headerStyle.empty()) cell += " s=\"" + headerStyle + "\"";
        if (header || textColumn[k]) {
            cell += " t=\"inlineStr\"><" + prefix + "is><" + prefix + "t>";
            AppendEscaped(cell, value.data(), value.data() + value.size());
            cell += "</" + prefix + "t></" + prefix + "is></" + prefix + "c>";
        } else {
            cell += "><" + prefix + "v>" + value + "</" + prefix + "v></" + prefix + "c>";
        }
        return cell;
    }
    std::string RowCells(std::size_t index) const {
        std::string text;
        if (columns == 0 || index >= values->size() / columns) return text;
        const bool header = index == headerLine;
        for (std::size_t k = 0; k < columns; ++k) {
            const std::string& value = header ? (*addedNames)[k] : (*values)[index * columns + k];
            if (!value.empty()) text += Cell(k, cells->rowEnds[index].row, value, header);
        }
        return text;
    }
    std::string Dimension() const {
        // The range keeps its first cell and ends no sooner than it did.
        std::string first = "A1";
        std::int64_t lastColumn = newLastColumn, lastRow = newLastRow;
        const std::string& range = cells->dimensionRef;
        const std::size_t colon = range.find(':');
        const std::string start = range.substr(0, colon);
        const char* digits = nullptr;
        if (ColumnOf(start.c_str(), &digits) > 0 && Whole(digits) > 0) first = start;
        if (colon != std::string::npos) {
            const std::string end = range.substr(colon + 1);
            const std::int64_t column = ColumnOf(end.c_str(), &digits);
            const std::int64_t endRow = Whole(digits);
            if (column > 0 && endRow > 0) {
                lastColumn = std::max(lastColumn, column);
                lastRow = std::max(lastRow, endRow);
            }
        }
        return "<" + cells->dimensionName + " ref=\"" + first + ":" + ColumnName(lastColumn) + std::to_string(lastRow) +
               "\"/>";
    }
    std::string Replacement(const Edit& edit) const {
        switch (edit.kind) {
        case Kind::Dimension: return Dimension();
        case Kind::Drop: return {};
        case Kind::Row:
            if (cells->rowEnds[edit.index].empty)
                return ">" + RowCells(edit.index) + "</" + cells->rowName + ">";
            return RowCells(edit.index);
        }
        return {};
    }
    // Copies the next `size` bytes of the sheet's XML into `out` with the edits that fall in them.
    void Feed(const char* data, std::size_t size, std::string& out) {
        std::size_t i = 0;
        while (i < size) {
            if (skip > 0) {
                const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(skip, size - i));
                i += count;
                at += count;
                skip -= count;
                continue;
            }
            if (next < edits.size() && edits[next].at < at + (size - i)) {
                const std::size_t count = static_cast<std::size_t>(edits[next].at - at);
                out.append(data + i, count);
                i += count;
                at += count;
                out += Replacement(edits[next]);
                skip = edits[next].remove;
                ++next;
                continue;
            }
            out.append(data + i, size - i);
            at += size - i;
            i = size;
        }
    }
    bool Done() const { return next == edits.size() && skip == 0; }
};

// Splits a CSV row's added cells, [first, last) starting at a comma.
void AddedFields(const char* first, const char* last, std::vector<std::string>& fields) {
    fields.clear();
    const char* p = first;
    while (p < last && *p == ',') {
        ++p;
        std::string field;
        if (p < last && *p == '"') {
            ++p;
            while (p < last) {
                if (*p == '"') {
                    if (p + 1 < last && p[1] == '"') {
                        field += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                field += *p++;
            }
        }
        while (p < last && *p != ',') field += *p++;
        fields.push_back(std::move(field));
    }
}

ConversionOutcome Unreadable(Code code, const std::string& choice = std::string()) {
    ConversionOutcome outcome;
    outcome.status = ConversionStatus::InputUnreadable;
    outcome.problem.code = code;
    outcome.problem.choice = choice;
    return outcome;
}

bool StartsWith(const std::string& bytes, const char* start, std::size_t size) {
    return bytes.size() >= size && std::memcmp(bytes.data(), start, size) == 0;
}

// Runs expat over the current entry a block at a time with `reader`'s
// handlers; false with the problem when the entry cannot be read.
template <typename Reader>
bool StreamEntry(unzFile zip, Reader& reader, XML_Parser& parser, FormatProblem& problem) {
    parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) throw std::bad_alloc();
    XML_SetUserData(parser, &reader);
    XML_SetElementHandler(
        parser,
        [](void* data, const char* name, const char** attributes) { static_cast<Reader*>(data)->Open(name, attributes); },
        [](void* data, const char* name) { static_cast<Reader*>(data)->Close(name); });
    XML_SetCharacterDataHandler(parser,
                                [](void* data, const char* chars, int length) { static_cast<Reader*>(data)->Text(chars, length); });
    bool ok = unzOpenCurrentFile(zip) == UNZ_OK;
    if (!ok) problem.code = Code::DamagedWorkbook;
    std::vector<char> buffer(kChunk);
    while (ok) {
        const int got = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got < 0) {
            problem.code = Code::DamagedWorkbook;
            ok = false;
            break;
        }
        if (XML_Parse(parser, buffer.data(), got, got == 0) != XML_STATUS_OK) {
            problem.code = Code::InvalidXml;
            problem.line = static_cast<std::int64_t>(XML_GetCurrentLineNumber(parser));
            problem.choice = XML_ErrorString(XML_GetErrorCode(parser));
            ok = false;
            break;
        }
        if (got == 0) break;
    }
    if (unzCloseCurrentFile(zip) != UNZ_OK && ok) {
        problem.code = Code::DamagedWorkbook;  // a CRC that does not match
        ok = false;
    }
    XML_ParserFree(parser);
    parser = nullptr;
    return ok;
}

ConversionOutcome Convert(const std::string& bytes, const CsvOptions& csvOptions, const std::string& sheetChoice,
                          const PointTransform& transform, ByteSink& output) {
    static const char kOle[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (StartsWith(bytes, kOle, 8)) {
        // An encrypted workbook is an OLE file holding the package as the
        // stream EncryptedPackage (its name in UTF-16 in the directory).
        static const char kEncrypted[] = "E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0";
        const bool encrypted =
            std::search(bytes.begin(), bytes.end(), kEncrypted, kEncrypted + sizeof kEncrypted - 1) != bytes.end();
        return Unreadable(encrypted ? Code::EncryptedWorkbook : Code::OldWorkbook);
    }
    if (!StartsWith(bytes, "PK\x03\x04", 4) && !StartsWith(bytes, "PK\x05\x06", 4))
        return Unreadable(Code::NotAWorkbook, "not a ZIP file");

    MemoryFile inputFile;
    inputFile.input = &bytes;
    zlib_filefunc_def readFunctions = MemoryFunctions(inputFile);
    Unzip zip;
    zip.file = unzOpen2("workbook", &readFunctions);
    if (zip.file == nullptr) return Unreadable(Code::DamagedWorkbook);

    std::string text;
    if (!ReadEntry(zip.file, "xl/workbook.xml", text))
        return Unreadable(Code::NotAWorkbook, "a ZIP without xl/workbook.xml");
    WorkbookReader workbook;
    if (!ParseWhole(text, workbook) || workbook.sheets.empty())
        return Unreadable(Code::NotAWorkbook, "its xl/workbook.xml lists no sheets");
    text.clear();
    RelationsReader relations;
    if (!ReadEntry(zip.file, "xl/_rels/workbook.xml.rels", text) || !ParseWhole(text, relations))
        return Unreadable(Code::DamagedWorkbook);
    for (SheetEntry& sheet : workbook.sheets)
        for (const auto& relation : relations.targets)
            if (relation.first == sheet.relation) sheet.path = PartPath(relation.second);

    // The sheet: by name, else by its number from 1.
    const SheetEntry* chosen = sheetChoice.empty() ? &workbook.sheets[0] : nullptr;
    for (const SheetEntry& sheet : workbook.sheets)
        if (chosen == nullptr && sheet.name == sheetChoice) chosen = &sheet;
    if (chosen == nullptr && sheetChoice.find_first_not_of("0123456789") == std::string::npos &&
        sheetChoice.size() < 6) {
        const std::int64_t number = Whole(sheetChoice.c_str());
        if (number >= 1 && number <= static_cast<std::int64_t>(workbook.sheets.size()))
            chosen = &workbook.sheets[static_cast<std::size_t>(number - 1)];
    }
    if (chosen == nullptr) {
        ConversionOutcome outcome;
        outcome.status = ConversionStatus::OptionsDoNotFit;
        outcome.problem.code = Code::NoSuchSheet;
        outcome.problem.choice = sheetChoice;
        for (const SheetEntry& sheet : workbook.sheets) outcome.problem.header.push_back(sheet.name);
        return outcome;
    }
    if (chosen->path.empty() || unzLocateFile(zip.file, chosen->path.c_str(), 1) != UNZ_OK)
        return Unreadable(Code::DamagedWorkbook);

    std::vector<std::string> shared;
    text.clear();
    if (unzLocateFile(zip.file, "xl/sharedStrings.xml", 1) == UNZ_OK) {
        SharedStringsReader strings;
        if (!ReadCurrent(zip.file, text) || !ParseWhole(text, strings)) return Unreadable(Code::DamagedWorkbook);
        shared = std::move(strings.strings);
    }
    std::string().swap(text);

    // First reading: the cells as CSV.
    ConversionOutcome outcome;
    SheetCells cells;
    cells.shared = &shared;
    unzLocateFile(zip.file, chosen->path.c_str(), 1);
    if (!StreamEntry<SheetCells>(zip.file, cells, cells.parser, outcome.problem)) {
        outcome.status = ConversionStatus::InputUnreadable;
        return outcome;
    }
    if (cells.badIndex) return Unreadable(Code::DamagedWorkbook);
    outcome.bytesRead = bytes.size();

    CsvOptions options = csvOptions;
    options.separator = ',';
    options.decimalComma = false;
    options.header = true;
    CsvFormat format(options, transform);
    TextBuffer converted;
    PieceReport report;
    const char* first = cells.csv.data();
    const char* last = first + cells.csv.size();
    const std::ptrdiff_t took = format.Start(first, last, true, converted, report, outcome.problem, kMaxHeldLine);
    if (took < 0) {
        outcome.status = outcome.problem.OptionsDoNotFit() ? ConversionStatus::OptionsDoNotFit
                                                           : ConversionStatus::InputUnreadable;
        return outcome;
    }
    // An error value where a position should be is no position: said, not skipped.
    for (const SheetCells::ErrorCell& error : cells.errors) {
        const std::ptrdiff_t column = static_cast<std::ptrdiff_t>(error.column - 1);
        if (column == format.latitudeColumn() || column == format.longitudeColumn() || column == format.wktColumn()) {
            ConversionOutcome refused = Unreadable(Code::ErrorCell, error.reference);
            refused.problem.header.push_back(error.value);
            return refused;
        }
    }
    PieceReport rows;
    if (!format.ConvertPiece(first + took, last, converted, rows)) {
        outcome.status = ConversionStatus::OutOfMemory;
        return outcome;
    }
    report.Append(rows);
    if (!format.End(converted, report, outcome.problem)) {
        outcome.status = ConversionStatus::OutOfMemory;
        return outcome;
    }
    outcome.report = report;
    // The cells hold numbers: CSV's separator and decimal mark are not the workbook's.
    outcome.understood = "sheet " + csv::ShownCell(chosen->name) + ": " + format.Understood();
    const std::size_t separator = outcome.understood.find("; separator");
    if (separator != std::string::npos) outcome.understood.erase(separator);

    // The added cells of each row: what CSV wrote after the row's own bytes.
    std::vector<std::string> names;
    std::vector<std::string> values;
    std::size_t columns = 0;
    {
        std::vector<std::string> fields;
        const char* in = cells.csv.data();
        const char* inEnd = in + cells.csv.size();
        const char* out = converted.data;
        const char* outEnd = out + converted.size;
        bool header = true;
        std::size_t headerLine = 0, line = 0;
        while (in < inEnd) {
            const char* inLineEnd = static_cast<const char*>(std::memchr(in, '\n', static_cast<std::size_t>(inEnd - in)));
            const char* outLineEnd =
                static_cast<const char*>(std::memchr(out, '\n', static_cast<std::size_t>(outEnd - out)));
            if (inLineEnd == nullptr || outLineEnd == nullptr) return Unreadable(Code::DamagedWorkbook);
            const std::size_t inSize = static_cast<std::size_t>(inLineEnd - in);
            if (static_cast<std::size_t>(outLineEnd - out) < inSize || std::memcmp(in, out, inSize) != 0)
                return Unreadable(Code::DamagedWorkbook);
            AddedFields(out + inSize, outLineEnd, fields);
            if (header && inSize > 0) {
                names = fields;
                columns = names.size();
                header = false;
                headerLine = line;
                values.resize(values.size() + columns);
            } else {
                const std::size_t at = values.size();
                values.resize(at + columns);
                // Rows shorter than the header were padded before the added cells.
                const std::size_t skip = fields.size() > columns ? fields.size() - columns : 0;
                for (std::size_t k = 0; k < columns && skip + k < fields.size(); ++k)
                    values[at + k] = std::move(fields[skip + k]);
            }
            in = inLineEnd + 1;
            out = outLineEnd + 1;
            ++line;
        }
        (void)headerLine;
    }
    converted.Clear();

    // Second reading: the new workbook.
    SheetWriter writer;
    writer.cells = &cells;
    writer.prefix = cells.rowName.substr(0, static_cast<std::size_t>(Local(cells.rowName.c_str()) - cells.rowName.c_str()));
    writer.addedNames = &names;
    writer.values = &values;
    writer.columns = columns;
    writer.firstAddedColumn = cells.maxColumn + 1;
    writer.headerStyle = cells.headerStyle;
    for (const std::string& name : names)
        writer.textColumn.push_back(name == "rd_flag" || name == "rd_wkt" || name == "wkt");
    {
        // The header row is the first with a value.
        std::size_t line = 0;
        for (std::size_t i = 0; i < cells.csv.size() && cells.csv[i] == '\n'; ++i) ++line;
        writer.headerLine = line;
    }
    writer.newLastColumn = cells.maxColumn + static_cast<std::int64_t>(columns);
    writer.newLastRow = cells.maxRow;
    writer.Plan(columns > 0 && cells.maxRow > 0);

    std::string zipped;
    MemoryFile outputFile;
    outputFile.output = &zipped;
    zlib_filefunc_def writeFunctions = MemoryFunctions(outputFile);
    zipFile out = zipOpen2("workbook", APPEND_STATUS_CREATE, nullptr, &writeFunctions);
    if (out == nullptr) throw std::bad_alloc();
    bool ok = unzGoToFirstFile(zip.file) == UNZ_OK;
    std::vector<char> buffer(kChunk);
    while (ok) {
        unz_file_info info;
        char name[4096];
        std::vector<char> extra(65536), comment(65536);
        if (unzGetCurrentFileInfo(zip.file, &info, name, sizeof name, extra.data(), static_cast<uLong>(extra.size()),
                                  comment.data(), static_cast<uLong>(comment.size())) != UNZ_OK) {
            ok = false;
            break;
        }
        zip_fileinfo placed{};
        placed.tmz_date.tm_sec = info.tmu_date.tm_sec;
        placed.tmz_date.tm_min = info.tmu_date.tm_min;
        placed.tmz_date.tm_hour = info.tmu_date.tm_hour;
        placed.tmz_date.tm_mday = info.tmu_date.tm_mday;
        placed.tmz_date.tm_mon = info.tmu_date.tm_mon;
        placed.tmz_date.tm_year = info.tmu_date.tm_year;
        placed.dosDate = info.dosDate;
        placed.internal_fa = info.internal_fa;
        placed.external_fa = info.external_fa;
        const char* entryComment = info.size_file_comment > 0 ? comment.data() : nullptr;
        if (entryComment != nullptr) comment[info.size_file_comment] = '\0';
        if (chosen->path == name) {
            if (zipOpenNewFileInZip(out, name, &placed, nullptr, 0, nullptr, 0, entryComment,
                                    Z_DEFLATED, Z_BEST_SPEED) != ZIP_OK) {
                ok = false;
                break;
            }
            ok = unzOpenCurrentFile(zip.file) == UNZ_OK;
            std::string written;
            int got = 0;
            while (ok && (got = unzReadCurrentFile(zip.file, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
                writer.Feed(buffer.data(), static_cast<std::size_t>(got), written);
                ok = zipWriteInFileInZip(out, written.data(), static_cast<unsigned>(written.size())) == ZIP_OK;
                written.clear();
            }
            ok = ok && got == 0 && writer.Done();
            ok = unzCloseCurrentFile(zip.file) == UNZ_OK && ok;
            ok = zipCloseFileInZip(out) == ZIP_OK && ok;
        } else {
            int method = 0, level = 0;
            if (unzOpenCurrentFile2(zip.file, &method, &level, 1) != UNZ_OK) {
                ok = false;
                break;
            }
            std::vector<char> local(65536);
            const int localSize = unzGetLocalExtrafield(zip.file, local.data(), static_cast<unsigned>(local.size()));
            ok = localSize >= 0 &&
                 zipOpenNewFileInZip2(out, name, &placed, localSize > 0 ? local.data() : nullptr,
                                      static_cast<uInt>(std::max(localSize, 0)), extra.data(), static_cast<uInt>(info.size_file_extra),
                                      entryComment, method, level, 1) == ZIP_OK;
            int got = 0;
            while (ok && (got = unzReadCurrentFile(zip.file, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0)
                ok = zipWriteInFileInZip(out, buffer.data(), static_cast<unsigned>(got)) == ZIP_OK;
            ok = ok && got == 0;
            unzCloseCurrentFile(zip.file);
            ok = zipCloseFileInZipRaw(out, info.uncompressed_size, info.crc) == ZIP_OK && ok;
        }
        if (!ok) break;
        const int next = unzGoToNextFile(zip.file);
        if (next == UNZ_END_OF_LIST_OF_FILE) break;
        ok = next == UNZ_OK;
    }
    unz_global_info global;
    std::string globalComment;
    if (unzGetGlobalInfo(zip.file, &global) == UNZ_OK && global.size_comment > 0) {
        globalComment.resize(global.size_comment + 1);
        unzGetGlobalComment(zip.file, &globalComment[0], static_cast<uLong>(globalComment.size()));
        globalComment.resize(global.size_comment);
    }
    const bool closed = zipClose(out, globalComment.empty() ? nullptr : globalComment.c_str()) == ZIP_OK;
    if (outputFile.failed) throw std::bad_alloc();
    if (!ok || !closed) return Unreadable(Code::DamagedWorkbook);

    int error = 0;
    if (!output.Write(zipped.data(), zipped.size(), error)) {
        outcome.status = ConversionStatus::OutputWriteFailed;
        outcome.systemError = error;
    }
    return outcome;
}

}  // namespace

bool WorkbookAvailable() { return true; }

ConversionOutcome ConvertWorkbook(const std::string& bytes, const CsvOptions& csv, const std::string& sheet,
                                  const PointTransform& transform, ByteSink& output) {
    try {
        return Convert(bytes, csv, sheet, transform, output);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    ConversionOutcome outcome;
    outcome.status = ConversionStatus::OutOfMemory;
    return outcome;
}

#else

bool WorkbookAvailable() { return false; }

ConversionOutcome ConvertWorkbook(const std::string&, const CsvOptions&, const std::string&, const PointTransform&,
                                  ByteSink&) {
    ConversionOutcome outcome;
    outcome.status = ConversionStatus::InputUnreadable;
    outcome.problem.code = FormatProblem::Code::FormatNotInThisBuild;
    outcome.problem.choice = "Excel workbooks";
    return outcome;
}

#endif
