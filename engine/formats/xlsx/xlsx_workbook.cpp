#include "xlsx_workbook.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <vector>

#include "csv_columns.h"
#include "csv_format.h"
#include "input_hint.h"
#include "parallel.h"
#include "text_buffer.h"
#include "xlsx_problems.h"

#if defined(WGS84RD_HAVE_MINIZIP) && defined(WGS84RD_HAVE_EXPAT)
#include <expat.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>
#define WGS84RD_WORKBOOKS 1
#endif

#ifdef WGS84RD_WORKBOOKS

namespace {

using Code = FormatProblem::Code;

constexpr std::size_t kChunk = std::size_t{1} << 16;
// The sheet's XML is unpacked in blocks of this size, the next while the
// one before is read.
constexpr std::size_t kSheetBlock = std::size_t{1} << 18;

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
bool DecimalCommaNumber(const char* text, std::size_t size, std::size_t& comma) {
    std::size_t i = 0;
    while (i < size && text[i] == ' ') ++i;
    if (i < size && (text[i] == '-' || text[i] == '+')) ++i;
    const std::size_t digitsStart = i;
    while (i < size && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == digitsStart || i >= size || text[i] != ',') return false;
    comma = i++;
    const std::size_t fraction = i;
    while (i < size && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == fraction) return false;
    while (i < size && text[i] == ' ') ++i;
    return i == size;
}

// One cell as a CSV field: quoted when it holds the separator or a quote,
// line breaks as spaces so that a row is one line.
void AppendField(std::string& csv, const char* text, std::size_t size) {
    const std::size_t start = csv.size();
    std::size_t comma;
    if (DecimalCommaNumber(text, size, comma)) {
        csv.append(text, size);
        csv[start + comma] = '.';
        return;
    }
    bool quoted = false;
    for (std::size_t i = 0; i < size && !quoted; ++i) quoted = text[i] == ',' || text[i] == '"';
    if (!quoted) {
        csv.append(text, size);
        for (std::size_t i = start; i < csv.size(); ++i)
            if (csv[i] == '\n' || csv[i] == '\r') csv[i] = ' ';
        return;
    }
    csv += '"';
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (c == '"') csv += '"';
        csv += c == '\n' || c == '\r' ? ' ' : c;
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

    // The row and cell being read. A row's texts are kept in one buffer
    // (a shared string is only pointed to), so that a cell costs no
    // allocation of its own.
    enum class CellType { Number, Shared, Inline, Error };
    struct CellText {
        std::int64_t column;
        const char* shared;  // a shared string's text, else nullptr: in rowText
        std::size_t at, size;
    };
    std::int64_t row = 0, column = 0;
    std::vector<CellText> cells;
    std::string rowText;
    CellType type = CellType::Number;
    std::string style, value, inlineText;
    bool inValue = false, inInline = false, inCell = false;
    bool badIndex = false;

    // Whether the element or attribute name `name` (with any prefix) is `local`.
    static bool Is(const char* name, const char* local) { return std::strcmp(Local(name), local) == 0; }

    void OpenCell(const char** attributes) {
        const char* r = nullptr;
        const char* t = nullptr;
        const char* s = nullptr;
        for (int i = 0; attributes[i] != nullptr; i += 2) {
            const char* attribute = Local(attributes[i]);
            if (attribute[0] == '\0' || attribute[1] != '\0') continue;
            if (attribute[0] == 'r' && r == nullptr) r = attributes[i + 1];
            else if (attribute[0] == 't' && t == nullptr) t = attributes[i + 1];
            else if (attribute[0] == 's' && s == nullptr) s = attributes[i + 1];
        }
        const std::int64_t at = r != nullptr ? ColumnOf(r, nullptr) : 0;
        column = at > 0 ? at : column + 1;
        type = CellType::Number;
        if (t != nullptr) {
            if (std::strcmp(t, "s") == 0) type = CellType::Shared;
            else if (std::strcmp(t, "inlineStr") == 0) type = CellType::Inline;
            else if (std::strcmp(t, "e") == 0) type = CellType::Error;
        }
        if (s != nullptr) style = s;
        else style.clear();
        value.clear();
        inlineText.clear();
        inCell = true;
    }

    void CloseCell() {
        inCell = false;
        const std::string* text = &value;
        if (type == CellType::Shared) {
            const std::int64_t index = Whole(value.c_str());
            if (value.empty() || index < 0 || shared == nullptr || static_cast<std::size_t>(index) >= shared->size()) {
                badIndex = true;
                text = &inlineText;  // nothing
                inlineText.clear();
            } else {
                text = &(*shared)[static_cast<std::size_t>(index)];
            }
        } else if (type == CellType::Inline) {
            text = &inlineText;
        } else if (type == CellType::Error && headerSeen && !value.empty()) {
            bool noted = false;
            for (const ErrorCell& error : errors) noted = noted || error.column == column;
            if (!noted) errors.push_back({column, ColumnName(column) + std::to_string(row), value});
        }
        maxColumn = std::max(maxColumn, column);
        if (!text->empty() || !style.empty()) {
            if (type == CellType::Shared && text != &inlineText) {
                cells.push_back({column, text->data(), 0, text->size()});
            } else {
                cells.push_back({column, nullptr, rowText.size(), text->size()});
                rowText += *text;
            }
        }
        if (!headerSeen && !style.empty()) headerStyle = style;
    }

    void CloseRow() {
        // An empty element's end comes as an event of its own, of no bytes.
        const bool empty = XML_GetCurrentByteCount(parser) == 0;
        rowEnds.push_back({empty ? rowStart + static_cast<std::uint64_t>(rowStartSize) - 2
                                 : static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser)),
                           empty, row});
        maxRow = std::max(maxRow, row);
        bool any = false;
        for (const CellText& cell : cells) any = any || cell.size > 0;
        if (any) {
            std::int64_t at = 1;
            for (const CellText& cell : cells) {
                if (cell.column < at) continue;  // out of order: the first of a column counts
                for (; at < cell.column; ++at) csv += ',';
                AppendField(csv, cell.shared != nullptr ? cell.shared : rowText.data() + cell.at, cell.size);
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

    void Open(const char* fullName, const char** attributes) {
        const char* name = Local(fullName);
        switch (name[0]) {
        case 'c':
            if (name[1] == '\0') OpenCell(attributes);
            return;
        case 'v':
            if (name[1] == '\0' && inCell) inValue = true;
            return;
        case 'i':
            if (name[1] == 's' && name[2] == '\0' && inCell) inInline = true;
            return;
        case 'r':
            if (std::strcmp(name, "row") == 0) {
                const char* r = Attribute(attributes, "r");
                row = r != nullptr ? Whole(r) : row + 1;
                column = 0;
                cells.clear();
                rowText.clear();
                if (rowName.empty()) rowName = fullName;
                rowStart = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser));
                rowStartSize = XML_GetCurrentByteCount(parser);
            }
            return;
        case 'd':
            if (std::strcmp(name, "dimension") == 0 && !dimensionSeen) {
                dimensionSeen = true;
                dimensionAt = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser));
                dimensionSize = XML_GetCurrentByteCount(parser);
                dimensionName = fullName;
                const char* ref = Attribute(attributes, "ref");
                dimensionRef = ref != nullptr ? ref : "";
            }
            return;
        default:
            return;
        }
    }
    void Close(const char* fullName) {
        const char* name = Local(fullName);
        switch (name[0]) {
        case 'v':
            if (name[1] == '\0') inValue = false;
            return;
        case 'i':
            if (name[1] == 's' && name[2] == '\0') inInline = false;
            return;
        case 'c':
            if (name[1] == '\0') CloseCell();
            return;
        case 'd':
            if (std::strcmp(name, "dimension") == 0 && dimensionEndSize == 0 &&
                static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser)) > dimensionAt) {
                dimensionEndAt = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser));
                dimensionEndSize = XML_GetCurrentByteCount(parser);
            }
            return;
        case 'r':
            if (std::strcmp(name, "row") == 0) CloseRow();
            return;
        default:
            return;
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
    std::vector<std::string> columnNames;  // of the added columns: "F", "G"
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
            if (HasCells(i))
                edits.push_back({cells->rowEnds[i].offset, cells->rowEnds[i].empty ? 2u : 0u, Kind::Row, i});
        std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
    }
    void AppendCell(std::string& out, std::size_t k, const std::string& row, const std::string& value, bool header) const {
        out += '<';
        out += prefix;
        out += "c r=\"";
        out += columnNames[k];
        out += row;
        out += '"';
        if (header && !headerStyle.empty()) {
            out += " s=\"";
            out += headerStyle;
            out += '"';
        }
        if (header || textColumn[k]) {
            out += " t=\"inlineStr\"><";
            out += prefix;
            out += "is><";
            out += prefix;
            out += "t>";
            AppendEscaped(out, value.data(), value.data() + value.size());
            out += "</";
            out += prefix;
            out += "t></";
            out += prefix;
            out += "is></";
            out += prefix;
            out += "c>";
        } else {
            out += "><";
            out += prefix;
            out += "v>";
            out += value;
            out += "</";
            out += prefix;
            out += "v></";
            out += prefix;
            out += "c>";
        }
    }
    bool HasCells(std::size_t index) const {
        if (columns == 0 || index >= values->size() / columns) return false;
        const bool header = index == headerLine;
        for (std::size_t k = 0; k < columns; ++k)
            if (!(header ? (*addedNames)[k] : (*values)[index * columns + k]).empty()) return true;
        return false;
    }
    void AppendRowCells(std::string& out, std::size_t index) const {
        if (columns == 0 || index >= values->size() / columns) return;
        const bool header = index == headerLine;
        const std::string row = std::to_string(cells->rowEnds[index].row);
        for (std::size_t k = 0; k < columns; ++k) {
            const std::string& value = header ? (*addedNames)[k] : (*values)[index * columns + k];
            if (!value.empty()) AppendCell(out, k, row, value, header);
        }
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
    void AppendReplacement(std::string& out, const Edit& edit) const {
        switch (edit.kind) {
        case Kind::Dimension: out += Dimension(); break;
        case Kind::Drop: break;
        case Kind::Row:
            if (cells->rowEnds[edit.index].empty) {
                out += '>';
                AppendRowCells(out, edit.index);
                out += "</";
                out += cells->rowName;
                out += '>';
            } else {
                AppendRowCells(out, edit.index);
            }
            break;
        }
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
                AppendReplacement(out, edits[next]);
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

ConversionOutcome Unreadable(WorkbookProblem which, const std::string& choice = std::string()) {
    ConversionOutcome outcome;
    outcome.status = ConversionStatus::InputUnreadable;
    SetWorkbookProblem(outcome.problem, which);
    outcome.problem.choice = choice;
    return outcome;
}

bool StartsWith(const std::string& bytes, const char* start, std::size_t size) {
    return bytes.size() >= size && std::memcmp(bytes.data(), start, size) == 0;
}

// The current entry unpacked a block at a time, the next block on a thread
// of its own while the caller reads the one it was given (zlib's inflate
// is about a third of reading the sheet's XML).
class EntryBlocks {
public:
    EntryBlocks(unzFile zip, bool ahead) : zip_(zip) {
        if (ahead) job_.AllowThread();
    }
    ~EntryBlocks() { job_.Wait(); }
    EntryBlocks(const EntryBlocks&) = delete;
    EntryBlocks& operator=(const EntryBlocks&) = delete;

    bool Open() {
        if (unzOpenCurrentFile(zip_) != UNZ_OK) return false;
        for (std::vector<char>& block : blocks_) block.resize(kSheetBlock);
        ReadAhead(0);
        return true;
    }
    // The next block (its size; 0 at the end, negative when it cannot be
    // read); valid until the next call.
    int Next(const char*& data) {
        job_.Wait();
        const int index = current_;
        const int got = got_[index];
        if (got > 0) {
            current_ ^= 1;
            ReadAhead(current_);
        }
        data = blocks_[index].data();
        return got;
    }
    // False when the entry's CRC does not match.
    bool Close() {
        job_.Wait();
        return unzCloseCurrentFile(zip_) == UNZ_OK;
    }

private:
    void ReadAhead(int index) {
        job_.Start([this, index] {
            got_[index] = unzReadCurrentFile(zip_, blocks_[index].data(), static_cast<unsigned>(blocks_[index].size()));
        });
    }

    unzFile zip_;
    BackgroundJob job_;
    std::vector<char> blocks_[2];
    int got_[2] = {0, 0};
    int current_ = 0;
};

// The converted sheet deflated in pieces of a fixed size of its XML on the
// worker threads. Each piece is a raw deflate stream ended by a sync flush
// (the last by the stream's end) with the 32 KiB before it as its
// dictionary, so that the pieces laid end to end are one deflate stream,
// which any unzip reads as it reads zlib's own. The pieces are cut at fixed
// offsets, so the bytes are the same on any number of threads. A batch of
// pieces is deflated while the next is filled.
class SheetPacker {
public:
    static constexpr std::size_t kPiece = std::size_t{1} << 19;
    static constexpr std::size_t kWindow = std::size_t{1} << 15;
    static constexpr std::size_t kBatch = 8;

    SheetPacker(zipFile out, int threads) : out_(out), pool_(std::min<int>(threads <= 0 ? HardwareThreads() : threads,
                                                                           static_cast<int>(kBatch))) {
        if (threads != 1) job_.AllowThread();
        for (std::vector<Piece>& batch : batches_) batch.resize(kBatch);
    }
    ~SheetPacker() { job_.Wait(); }
    SheetPacker(const SheetPacker&) = delete;
    SheetPacker& operator=(const SheetPacker&) = delete;

    // Where the next bytes of the sheet's XML go; Cut() after each append.
    std::string& Text() { return batches_[filling_][filled_].plain; }

    // Closes the pieces that are full; false when the zip cannot be written.
    bool Cut() {
        while (Text().size() - batches_[filling_][filled_].dictionary >= kPiece) {
            Piece& piece = batches_[filling_][filled_];
            const std::size_t end = piece.dictionary + kPiece;
            carry_.assign(piece.plain, end - kWindow, std::string::npos);
            piece.plain.resize(end);
            piece.last = false;
            if (++filled_ == kBatch && !Flush()) return false;
            Piece& next = batches_[filling_][filled_];
            next.plain.swap(carry_);
            next.dictionary = kWindow;
        }
        return true;
    }

    // Ends the stream: the last piece, and everything written into the zip.
    bool Finish() {
        batches_[filling_][filled_].last = true;
        ++filled_;
        if (!Flush()) return false;
        job_.Wait();
        if (failure_) std::rethrow_exception(failure_);
        return WriteOut(batches_[filling_ ^ 1], deflating_);
    }

    uLong crc() const { return crc_; }
    uLong size() const { return static_cast<uLong>(size_); }

private:
    struct Piece {
        std::string plain;           // the dictionary, then the piece's own bytes
        std::size_t dictionary = 0;
        std::string packed;
        uLong crc = 0;
        bool last = false;
    };

    // Waits for the batch before and writes it out, then hands this one to the pool.
    bool Flush() {
        job_.Wait();
        if (failure_) std::rethrow_exception(failure_);
        if (!WriteOut(batches_[filling_ ^ 1], deflating_)) return false;
        deflating_ = filled_;
        std::vector<Piece>& batch = batches_[filling_];
        const std::size_t count = filled_;
        job_.Start([this, &batch, count] {
            try {
                pool_.ForEach(static_cast<int>(count), [&batch](int i) { Deflate(batch[static_cast<std::size_t>(i)]); });
            } catch (...) {
                failure_ = std::current_exception();
            }
        });
        filling_ ^= 1;
        filled_ = 0;
        Piece& first = batches_[filling_][0];
        first.plain.clear();
        first.dictionary = 0;
        return true;
    }

    bool WriteOut(std::vector<Piece>& batch, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            Piece& piece = batch[i];
            if (zipWriteInFileInZip(out_, piece.packed.data(), static_cast<unsigned>(piece.packed.size())) != ZIP_OK)
                return false;
            const std::size_t own = piece.plain.size() - piece.dictionary;
            crc_ = crc32_combine(crc_, piece.crc, static_cast<z_off_t>(own));
            size_ += own;
        }
        return true;
    }

    static void Deflate(Piece& piece) {
        z_stream stream{};
        // minizip's own settings for the level: its window and memory level.
        if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
        struct End {
            z_stream& stream;
            ~End() { deflateEnd(&stream); }
        } end{stream};
        const Bytef* plain = reinterpret_cast<const Bytef*>(piece.plain.data());
        if (piece.dictionary > 0 &&
            deflateSetDictionary(&stream, plain, static_cast<uInt>(piece.dictionary)) != Z_OK)
            throw std::bad_alloc();
        const std::size_t own = piece.plain.size() - piece.dictionary;
        piece.crc = crc32(0, plain + piece.dictionary, static_cast<uInt>(own));
        // XML packs to about a quarter at this level; more room only when it does not.
        piece.packed.resize(own / 2 + 4096);
        stream.next_in = const_cast<Bytef*>(plain + piece.dictionary);
        stream.avail_in = static_cast<uInt>(own);
        const int flush = piece.last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            stream.next_out = reinterpret_cast<Bytef*>(&piece.packed[stream.total_out]);
            stream.avail_out = static_cast<uInt>(piece.packed.size() - stream.total_out);
            const int result = deflate(&stream, flush);
            if (result == Z_STREAM_ERROR) throw std::bad_alloc();
            const bool done = piece.last ? result == Z_STREAM_END : stream.avail_in == 0 && stream.avail_out > 0;
            if (done) break;
            piece.packed.resize(piece.packed.size() * 2);
        }
        piece.packed.resize(stream.total_out);
    }

    zipFile out_;
    WorkerPool pool_;
    BackgroundJob job_;
    std::vector<Piece> batches_[2];
    int filling_ = 0;
    std::size_t filled_ = 0;    // the pieces of the batch being filled before the open one
    std::size_t deflating_ = 0; // the pieces of the other batch, being deflated
    std::string carry_;
    std::exception_ptr failure_;
    uLong crc_ = 0;
    std::uint64_t size_ = 0;
};

// Runs expat over the current entry a block at a time with `reader`'s
// handlers; false with the problem when the entry cannot be read.
template <typename Reader>
bool StreamEntry(unzFile zip, Reader& reader, XML_Parser& parser, FormatProblem& problem, bool ahead) {
    parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) throw std::bad_alloc();
    struct Free {
        XML_Parser& parser;
        ~Free() {
            XML_ParserFree(parser);
            parser = nullptr;
        }
    } free{parser};
    XML_SetUserData(parser, &reader);
    XML_SetElementHandler(
        parser,
        [](void* data, const char* name, const char** attributes) { static_cast<Reader*>(data)->Open(name, attributes); },
        [](void* data, const char* name) { static_cast<Reader*>(data)->Close(name); });
    XML_SetCharacterDataHandler(parser,
                                [](void* data, const char* chars, int length) { static_cast<Reader*>(data)->Text(chars, length); });
    EntryBlocks blocks(zip, ahead);
    bool ok = blocks.Open();
    if (!ok) SetWorkbookProblem(problem, WorkbookProblem::Damaged);
    while (ok) {
        const char* data = nullptr;
        const int got = blocks.Next(data);
        if (got < 0) {
            SetWorkbookProblem(problem, WorkbookProblem::Damaged);
            ok = false;
            break;
        }
        if (XML_Parse(parser, data, got, got == 0) != XML_STATUS_OK) {
            problem.code = Code::InvalidXml;
            problem.line = static_cast<std::int64_t>(XML_GetCurrentLineNumber(parser));
            problem.choice = XML_ErrorString(XML_GetErrorCode(parser));
            ok = false;
            break;
        }
        if (got == 0) break;
    }
    if (!blocks.Close() && ok) {
        SetWorkbookProblem(problem, WorkbookProblem::Damaged);  // a CRC that does not match
        ok = false;
    }
    return ok;
}

ConversionOutcome Convert(const std::string& bytes, const CsvOptions& csvOptions, const std::string& sheetChoice,
                          const PointTransform& transform, ByteSink& output, int threads) {
    static const char kOle[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (StartsWith(bytes, kOle, 8)) {
        // An old workbook, or one saved with a password: the file's first
        // look tells them apart, here over the whole file, since the
        // directory naming EncryptedPackage may stand anywhere in it.
        std::size_t controlAt = 0;
        const bool encrypted =
            SniffFileKind(bytes.data(), bytes.data() + bytes.size(), controlAt) == FileKind::EncryptedOffice;
        return Unreadable(encrypted ? WorkbookProblem::Encrypted : WorkbookProblem::Old);
    }
    if (!StartsWith(bytes, "PK\x03\x04", 4) && !StartsWith(bytes, "PK\x05\x06", 4))
        return Unreadable(WorkbookProblem::NotAWorkbook, "not a ZIP file");

    MemoryFile inputFile;
    inputFile.input = &bytes;
    zlib_filefunc_def readFunctions = MemoryFunctions(inputFile);
    Unzip zip;
    zip.file = unzOpen2("workbook", &readFunctions);
    if (zip.file == nullptr) return Unreadable(WorkbookProblem::Damaged);

    std::string text;
    if (!ReadEntry(zip.file, "xl/workbook.xml", text))
        return Unreadable(WorkbookProblem::NotAWorkbook, "a ZIP without xl/workbook.xml");
    WorkbookReader workbook;
    if (!ParseWhole(text, workbook) || workbook.sheets.empty())
        return Unreadable(WorkbookProblem::NotAWorkbook, "its xl/workbook.xml lists no sheets");
    text.clear();
    RelationsReader relations;
    if (!ReadEntry(zip.file, "xl/_rels/workbook.xml.rels", text) || !ParseWhole(text, relations))
        return Unreadable(WorkbookProblem::Damaged);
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
        SetWorkbookProblem(outcome.problem, WorkbookProblem::NoSuchSheet);
        outcome.problem.choice = sheetChoice;
        for (const SheetEntry& sheet : workbook.sheets) outcome.problem.header.push_back(sheet.name);
        return outcome;
    }
    if (chosen->path.empty() || unzLocateFile(zip.file, chosen->path.c_str(), 1) != UNZ_OK)
        return Unreadable(WorkbookProblem::Damaged);

    std::vector<std::string> shared;
    text.clear();
    if (unzLocateFile(zip.file, "xl/sharedStrings.xml", 1) == UNZ_OK) {
        SharedStringsReader strings;
        if (!ReadCurrent(zip.file, text) || !ParseWhole(text, strings)) return Unreadable(WorkbookProblem::Damaged);
        shared = std::move(strings.strings);
    }
    std::string().swap(text);

    // First reading: the cells as CSV.
    ConversionOutcome outcome;
    SheetCells cells;
    cells.shared = &shared;
    unzLocateFile(zip.file, chosen->path.c_str(), 1);
    if (!StreamEntry<SheetCells>(zip.file, cells, cells.parser, outcome.problem, threads != 1)) {
        outcome.status = ConversionStatus::InputUnreadable;
        return outcome;
    }
    if (cells.badIndex) return Unreadable(WorkbookProblem::Damaged);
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
            ConversionOutcome refused = Unreadable(WorkbookProblem::ErrorCell, error.reference);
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
            if (inLineEnd == nullptr || outLineEnd == nullptr) return Unreadable(WorkbookProblem::Damaged);
            const std::size_t inSize = static_cast<std::size_t>(inLineEnd - in);
            if (static_cast<std::size_t>(outLineEnd - out) < inSize || std::memcmp(in, out, inSize) != 0)
                return Unreadable(WorkbookProblem::Damaged);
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
    for (const std::string& name : names) {
        writer.textColumn.push_back(name == "rd_flag" || name == "rd_wkt" || name == "wkt");
        writer.columnNames.push_back(ColumnName(writer.firstAddedColumn + static_cast<std::int64_t>(writer.columnNames.size())));
    }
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
            // Deflated here in pieces (SheetPacker), given to minizip as raw
            // data under the level it would have deflated at.
            if (zipOpenNewFileInZip2(out, name, &placed, nullptr, 0, nullptr, 0, entryComment, Z_DEFLATED, Z_BEST_SPEED,
                                     1) != ZIP_OK) {
                ok = false;
                break;
            }
            SheetPacker packer(out, threads);
            EntryBlocks blocks(zip.file, threads != 1);
            ok = blocks.Open();
            int got = 0;
            const char* data = nullptr;
            while (ok && (got = blocks.Next(data)) > 0) {
                writer.Feed(data, static_cast<std::size_t>(got), packer.Text());
                ok = packer.Cut();
            }
            ok = ok && got == 0 && writer.Done() && packer.Finish();
            ok = blocks.Close() && ok;
            ok = zipCloseFileInZipRaw(out, packer.size(), packer.crc()) == ZIP_OK && ok;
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
    if (!ok || !closed) return Unreadable(WorkbookProblem::Damaged);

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
                                  const PointTransform& transform, ByteSink& output, int threads) {
    try {
        return Convert(bytes, csv, sheet, transform, output, threads);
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
                                  ByteSink&, int) {
    ConversionOutcome outcome;
    outcome.status = ConversionStatus::InputUnreadable;
    outcome.problem.code = FormatProblem::Code::FormatNotInThisBuild;
    outcome.problem.choice = "Excel workbooks";
    return outcome;
}

#endif
