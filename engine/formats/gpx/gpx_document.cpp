#include "gpx_document.h"

#if WGS84RD_HAVE_EXPAT

#include <expat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "double_format.h"
#include "double_scan.h"
#include "gpx_problems.h"

namespace {

constexpr char kHeader[] = "type,name,time,ele,lat,lon,track,segment,rd_x,rd_y";

// Whether `text` is a plain decimal number ("-12.5", "+3", "1e-3") and
// nothing else, which a spreadsheet reads as the number it is.
bool DecimalText(const std::string& text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') ++digits;
        else if (text[i] == '.' && !point) point = true;
        else break;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const std::size_t exponent = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        if (i == exponent) return false;
    }
    return i == text.size();
}

// A field of the CSV: quoted when it holds a comma, a quote or a line
// break. A text a spreadsheet would run as a formula (one that begins with
// =, +, -, @, a tab or a CR and is not a plain number) is quoted with an
// apostrophe before it, which spreadsheets show as text and never run.
void AppendField(std::string& out, const std::string& text) {
    const bool formula = !text.empty() && std::strchr("=+-@\t\r", text[0]) != nullptr && !DecimalText(text);
    if (!formula && text.find_first_of(",\"\r\n") == std::string::npos) {
        out += text;
        return;
    }
    out.push_back('"');
    if (formula) out.push_back('\'');
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

// Expat gives a namespaced name as the namespace, this byte and the local
// name; no name or namespace of XML holds it.
constexpr char kNamespaceSeparator = '\x01';
constexpr char kGpx10[] = "http://www.topografix.com/GPX/1/0";
constexpr char kGpx11[] = "http://www.topografix.com/GPX/1/1";

// The local name of an element of GPX (no namespace, or GPX 1.0's or
// 1.1's); null for an element of any other namespace, which GPX holds
// only in its extensions and which is then no point, name or time of it.
const char* GpxLocalName(const char* name) {
    const char* separator = std::strchr(name, kNamespaceSeparator);
    if (separator == nullptr) return name;
    const std::size_t length = static_cast<std::size_t>(separator - name);
    for (const char* space : {kGpx10, kGpx11})
        if (length == std::strlen(space) && std::memcmp(name, space, length) == 0) return separator + 1;
    return nullptr;
}

bool Number(const std::string& text, double& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    const ScanResult result = ScanReal(first, last, value);
    if (!result.converted || HexadecimalReal(first, result.ptr)) return false;
    for (const char* p = result.ptr; p < last; ++p)
        if (!IsInputSpace(*p)) return false;
    return std::isfinite(value);
}

struct Link {
    std::string href, text, type;
};

// What a point says beside its position, in the columns after rd_y: the
// other elements of a GPX point, named as GDAL's GPX driver names its
// fields, in its order, with the links before sym (GPX's <type> is
// gpx_type, type being the kind of point here).
struct DetailField {
    const char* element;
    const char* column;
};
constexpr DetailField kDetailFields[] = {
    {"magvar", "magvar"}, {"geoidheight", "geoidheight"}, {"cmt", "cmt"},   {"desc", "desc"},
    {"src", "src"},       {"sym", "sym"},                 {"type", "gpx_type"}, {"fix", "fix"},
    {"sat", "sat"},       {"hdop", "hdop"},               {"vdop", "vdop"}, {"pdop", "pdop"},
    {"ageofdgpsdata", "ageofdgpsdata"}, {"dgpsid", "dgpsid"}, {"course", "course"}, {"speed", "speed"},
};
constexpr std::size_t kDetailCount = sizeof kDetailFields / sizeof kDetailFields[0];
constexpr std::size_t kLinksBefore = 5;  // the links' columns come before sym's

struct Details {
    std::string fields[kDetailCount];
    std::vector<Link> links;

    // The links that hold something, from the first.
    std::size_t UsedLinks() const {
        std::size_t used = links.size();
        while (used > 0 && links[used - 1].href.empty() && links[used - 1].text.empty() && links[used - 1].type.empty())
            --used;
        return used;
    }
    // The fields that hold something, bit n for kDetailFields[n].
    std::uint32_t Present() const {
        std::uint32_t present = 0;
        for (std::size_t i = 0; i < kDetailCount; ++i)
            if (!fields[i].empty()) present |= std::uint32_t{1} << i;
        return present;
    }
    // About the memory they take.
    std::size_t Bytes() const {
        std::size_t bytes = sizeof(Details);
        for (const std::string& field : fields) bytes += field.size();
        for (const Link& link : links) bytes += sizeof(Link) + link.href.size() + link.text.size() + link.type.size();
        return bytes;
    }
};

struct Point {
    const char* type = "";
    std::string name, time, ele, lat, lon;
    Details details;
    bool detailed = false;  // an element of details was seen
    std::int64_t line = 0;

    // Emptied for the next point, keeping the strings' room.
    void Clear() {
        for (std::string* text : {&name, &time, &ele, &lat, &lon}) text->clear();
        if (detailed) {
            for (std::string& field : details.fields) field.clear();
            details.links.clear();
        }
        detailed = false;
    }
};

class GpxReader {
public:
    GpxReader(const PointTransform& transform, std::string& out, PieceReport& report)
        : transform_(transform), out_(out), report_(report) {}

    static void XMLCALL OnStart(void* data, const char* name, const char** attributes) {
        GpxReader& reader = *static_cast<GpxReader*>(data);
        reader.Seen();
        reader.Start(GpxLocalName(name), attributes);
    }
    static void XMLCALL OnEnd(void* data, const char* name) {
        GpxReader& reader = *static_cast<GpxReader*>(data);
        reader.Seen();
        reader.End(GpxLocalName(name));
    }
    static void XMLCALL OnText(void* data, const char* text, int length) {
        GpxReader& reader = *static_cast<GpxReader*>(data);
        reader.Seen();
        if (reader.text_ == nullptr) return;
        reader.pointText_ += static_cast<std::size_t>(length);
        if (reader.text_->size() + static_cast<std::size_t>(length) > reader.partBytes ||
            reader.pointText_ > reader.partBytes) {
            // An element's text is gathered whole for its cell, and a
            // point's texts for its row: a bound, or one <name> of a
            // gigabyte would take that much.
            reader.tooLong = true;
            XML_StopParser(reader.parser, XML_FALSE);
            return;
        }
        reader.text_->append(text, static_cast<std::size_t>(length));
    }
    // Comments and processing instructions say that expat has passed them.
    static void XMLCALL OnOther(void* data, const char*) { static_cast<GpxReader*>(data)->Seen(); }
    static void XMLCALL OnInstruction(void* data, const char*, const char*) { static_cast<GpxReader*>(data)->Seen(); }

    void Seen() { lastEvent = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser)); }

    // Sets the columns once the held rows and their details pass
    // `heldBytes`, or at the end (`final`), and writes the header and the
    // rows held until then.
    void Settle(bool final) {
        if (settled_ || !rootIsGpx || (!final && held_.size() + heldDetailBytes_ <= heldBytes)) return;
        settled_ = true;
        std::string header = kHeader;
        for (std::size_t i = 0; i <= kDetailCount; ++i) {
            if (i == kLinksBefore) {
                for (std::size_t k = 1; k <= links_; ++k) {
                    const std::string n = std::to_string(k);
                    header += ",link" + n + "_href,link" + n + "_text,link" + n + "_type";
                }
            }
            if (i < kDetailCount && (columns_ >> i & 1) != 0) header += std::string(",") + kDetailFields[i].column;
        }
        header += "\r\n";
        const bool detailed = columns_ != 0 || links_ > 0;
        if (!detailed) {
            // The held rows are the output as they are: no copy of them.
            held_.insert(0, header);
            if (out_.empty()) out_.swap(held_);
            else out_ += held_;
        } else {
            out_ += header;
            std::size_t from = 0, next = 0;
            for (std::size_t row = 0; row < heldEnds_.size(); ++row) {
                out_.append(held_, from, heldEnds_[row] - from);
                from = heldEnds_[row] + 2;
                const bool has = next < heldDetails_.size() && heldDetails_[next].first == row;
                AppendDetails(has ? heldDetails_[next].second : Details());
                if (has) ++next;
                out_ += "\r\n";
            }
        }
        std::string().swap(held_);
        std::vector<std::size_t>().swap(heldEnds_);
        std::vector<std::pair<std::size_t, Details>>().swap(heldDetails_);
    }

    XML_Parser parser = nullptr;
    bool sawRoot = false;
    bool rootIsGpx = false;
    bool tooLong = false;
    std::int64_t nestedLine = 0;  // a point inside another point, at this line
    std::int64_t outerLine = 0;   // that other point's line
    std::size_t partBytes = 0;
    std::size_t heldBytes = 0;
    std::uint64_t lastEvent = 0;  // where the last thing expat reported began

private:
    void Start(const char* name, const char** attributes) {
        ++depth_;
        if (!sawRoot) {
            sawRoot = true;
            rootIsGpx = name != nullptr && std::strcmp(name, "gpx") == 0;
        }
        if (name == nullptr) return;
        const bool waypoint = std::strcmp(name, "wpt") == 0;
        const bool routePoint = std::strcmp(name, "rtept") == 0;
        const bool trackPoint = std::strcmp(name, "trkpt") == 0;
        if ((waypoint || routePoint || trackPoint) && inPoint_) {
            // GPX has no points in points: which of the two the row would
            // be is a guess, so the file is not read.
            nestedLine = static_cast<std::int64_t>(XML_GetCurrentLineNumber(parser));
            outerLine = point_.line;
            XML_StopParser(parser, XML_FALSE);
        } else if (inPoint_ && depth_ == pointDepth_ + 1) {
            // The point's own elements (not those of its extensions).
            std::string* text = nullptr;
            if (std::strcmp(name, "name") == 0) text = &point_.name;
            else if (std::strcmp(name, "time") == 0) text = &point_.time;
            else if (std::strcmp(name, "ele") == 0) text = &point_.ele;
            else
                text = DetailText(name, attributes);
            if (text != nullptr) {
                text->clear();
                text_ = text;
            }
        } else if (inPoint_ && inLink_ && depth_ == pointDepth_ + 2) {
            Link& link = point_.details.links.back();
            if (std::strcmp(name, "text") == 0) text_ = &link.text;
            else if (std::strcmp(name, "type") == 0) text_ = &link.type;
        } else if (waypoint || routePoint || trackPoint) {
            point_.Clear();
            point_.type = waypoint ? "waypoint" : routePoint ? "route" : "track";
            point_.line = static_cast<std::int64_t>(XML_GetCurrentLineNumber(parser));
            for (const char** a = attributes; *a != nullptr; a += 2) {
                if (std::strcmp(a[0], "lat") == 0) point_.lat = a[1];
                if (std::strcmp(a[0], "lon") == 0) point_.lon = a[1];
            }
            inPoint_ = true;
            pointDepth_ = depth_;
            pointText_ = 0;
            urlLink_ = SIZE_MAX;
        } else if (std::strcmp(name, "trk") == 0 || std::strcmp(name, "rte") == 0) {
            const bool track = name[1] == 'r' && name[2] == 'k';
            ++(track ? tracks_ : routes_);
            owner_ = std::to_string(track ? tracks_ : routes_);
            ownerDepth_ = depth_;
            segments_ = 0;
        } else if (std::strcmp(name, "trkseg") == 0) {
            ++segments_;
        } else if (!inPoint_ && ownerDepth_ > 0 && depth_ == ownerDepth_ + 1 && std::strcmp(name, "name") == 0) {
            ownerName_.clear();
            text_ = &ownerName_;
        }
    }

    void End(const char* name) {
        text_ = nullptr;
        if (inPoint_ && depth_ == pointDepth_) {
            inPoint_ = false;
            Row();
        } else if (inPoint_ && depth_ == pointDepth_ + 1) {
            inLink_ = false;
        } else if (name != nullptr && ownerDepth_ > 0 && depth_ == ownerDepth_ + 1 && std::strcmp(name, "name") == 0 &&
                   !ownerName_.empty()) {
            owner_ = ownerName_;
        } else if (depth_ == ownerDepth_) {
            ownerDepth_ = 0;
        }
        --depth_;
    }

    // The text of the point's element `name` beside its name, time and
    // ele, or null when it is one whose text is not kept (a link, its
    // extensions).
    std::string* DetailText(const char* name, const char** attributes) {
        Details& details = point_.details;
        point_.detailed = true;
        if (std::strcmp(name, "link") == 0) {
            // GPX 1.1: <link href="..."><text/><type/></link>.
            details.links.emplace_back();
            for (const char** a = attributes; *a != nullptr; a += 2)
                if (std::strcmp(a[0], "href") == 0) details.links.back().href = a[1];
            inLink_ = true;
            // A point's links count towards what its texts may hold.
            pointText_ += sizeof(Link) + details.links.back().href.size();
            if (pointText_ > partBytes) {
                tooLong = true;
                XML_StopParser(parser, XML_FALSE);
            }
            return nullptr;
        }
        if (std::strcmp(name, "url") == 0 || std::strcmp(name, "urlname") == 0) {
            // GPX 1.0's one link: its address and its text.
            if (urlLink_ == SIZE_MAX) {
                urlLink_ = details.links.size();
                details.links.emplace_back();
            }
            Link& link = details.links[urlLink_];
            return name[3] == '\0' ? &link.href : &link.text;
        }
        for (std::size_t i = 0; i < kDetailCount; ++i)
            if (std::strcmp(name, kDetailFields[i].element) == 0) return &details.fields[i];
        return nullptr;
    }

    void AppendDetails(const Details& details) {
        static const Link kNone;
        for (std::size_t i = 0; i <= kDetailCount; ++i) {
            if (i == kLinksBefore) {
                for (std::size_t k = 0; k < links_; ++k) {
                    const Link& link = k < details.links.size() ? details.links[k] : kNone;
                    for (const std::string* field : {&link.href, &link.text, &link.type}) {
                        out_.push_back(',');
                        AppendField(out_, *field);
                    }
                }
            }
            if (i < kDetailCount && (columns_ >> i & 1) != 0) {
                out_.push_back(',');
                AppendField(out_, details.fields[i]);
            }
        }
    }

    void Row() {
        if (!rootIsGpx) return;  // refused at the end, but held meanwhile by no one
        // Until the columns are set, rows are held without their details,
        // which are kept beside them for the columns they ask for.
        std::string& out = settled_ ? out_ : held_;
        // Reserved at once, so that the held rows are not copied as they
        // grow, nor when the rows of the rest of their block follow them.
        if (!settled_ && held_.capacity() < heldBytes) held_.reserve(heldBytes + heldBytes / 2 + 4096);
        const bool waypoint = std::strcmp(point_.type, "waypoint") == 0;
        const bool track = std::strcmp(point_.type, "track") == 0;
        out += point_.type;
        for (const std::string* field : {&point_.name, &point_.time, &point_.ele, &point_.lat, &point_.lon}) {
            out.push_back(',');
            AppendField(out, *field);
        }
        out.push_back(',');
        if (!waypoint) AppendField(out, owner_);
        out.push_back(',');
        if (track) out += std::to_string(segments_);
        double latitude, longitude;
        if (Number(point_.lat, latitude) && Number(point_.lon, longitude) && std::fabs(latitude) <= 90.0 &&
            std::fabs(longitude) <= 180.0) {
            double x, y;
            if (!transform_.Apply(latitude, longitude, x, y)) report_.outsideGrid.Note(point_.line);
            if (!transform_.InArea(latitude, longitude)) report_.outsideArea.Note(point_.line);
            char digits[kMaxFixedDoubleLength + kFixedDoubleSlack];
            for (double value : {x, y}) {
                out.push_back(',');
                out.append(digits, FormatFixed(value, RdDecimals(transform_.options().method), digits));
            }
            ++report_.records;
        } else {
            report_.skipped.Note(point_.line);
            out += ",,";
        }
        const std::uint32_t present = point_.detailed ? point_.details.Present() : 0;
        const std::size_t links = point_.detailed ? point_.details.UsedLinks() : 0;
        if (!settled_) {
            heldEnds_.push_back(held_.size());
            held_ += "\r\n";
            if (present != 0 || links > 0) {
                columns_ |= present;
                links_ = std::max(links_, links);
                heldDetailBytes_ += point_.details.Bytes();
                heldDetails_.emplace_back(heldEnds_.size() - 1, std::move(point_.details));
            }
            Settle(false);
            return;
        }
        if ((present & ~columns_) != 0 || links > links_) report_.detailsNotKept.Note(point_.line);
        if (columns_ != 0 || links_ > 0) AppendDetails(point_.details);
        out_ += "\r\n";
    }

    const PointTransform& transform_;
    std::string& out_;
    PieceReport& report_;
    int depth_ = 0;
    bool inPoint_ = false;
    bool inLink_ = false;
    int pointDepth_ = 0;
    std::size_t pointText_ = 0;      // the text gathered for the point being read
    std::size_t urlLink_ = SIZE_MAX;  // its GPX 1.0 link among its links
    int ownerDepth_ = 0;  // the trk or rte being read, 0 outside one
    long tracks_ = 0, routes_ = 0, segments_ = 0;
    std::string owner_, ownerName_;
    Point point_;
    std::string* text_ = nullptr;  // the element whose text is being gathered
    // The columns: set once (settled_), those of kDetailFields that a point
    // of the rows held until then has, and as many links as the most that
    // one of them has.
    bool settled_ = false;
    std::uint32_t columns_ = 0;  // bit n for kDetailFields[n]
    std::size_t links_ = 0;
    std::string held_;                                            // the rows held
    std::vector<std::size_t> heldEnds_;                           // where each ends in held_, before its CR LF
    std::vector<std::pair<std::size_t, Details>> heldDetails_;    // the details of the rows that have some
    std::size_t heldDetailBytes_ = 0;                             // about what they hold
};

}  // namespace

bool GpxAvailable() { return true; }

namespace {

// The counts of `found` added to `report`.
void AddCounts(const PieceReport& found, PieceReport& report) {
    report.records += found.records;
    report.skipped.Append(found.skipped, 0);
    report.outsideArea.Append(found.outsideArea, 0);
    report.outsideGrid.Append(found.outsideGrid, 0);
    report.detailsNotKept.Append(found.detailsNotKept, 0);
}

}  // namespace

struct GpxStream::State {
    State(const PointTransform& transform, std::size_t partBytes, std::size_t heldBytes)
        : reader(transform, rows, found) {
        reader.partBytes = partBytes;
        reader.heldBytes = heldBytes;
        parser = XML_ParserCreateNS(nullptr, kNamespaceSeparator);
        reader.parser = parser;
        if (parser == nullptr) return;
        XML_SetUserData(parser, &reader);
        XML_SetElementHandler(parser, GpxReader::OnStart, GpxReader::OnEnd);
        XML_SetCharacterDataHandler(parser, GpxReader::OnText);
        XML_SetCommentHandler(parser, GpxReader::OnOther);
        XML_SetProcessingInstructionHandler(parser, GpxReader::OnInstruction);
    }
    ~State() {
        if (parser != nullptr) XML_ParserFree(parser);
    }

    std::string rows;
    PieceReport found;
    GpxReader reader;
    XML_Parser parser = nullptr;
    std::uint64_t fed = 0;
};

GpxStream::GpxStream(const PointTransform& transform, std::size_t partBytes, std::size_t heldBytes)
    : state_(new State(transform, partBytes, heldBytes)), partBytes_(partBytes) {}

GpxStream::~GpxStream() = default;

bool GpxStream::Feed(const char* first, const char* last, bool final, std::string& out, PieceReport& report,
                     FormatProblem& problem) {
    State& state = *state_;
    if (state.parser == nullptr) {
        problem.code = FormatProblem::Code::NoMemoryForHeader;
        return false;
    }
    // In pieces of at most half a part (and of an int's length, which
    // expat takes), each followed by the check that what expat holds
    // unreported is not longer than a part: expat keeps a tag whole until
    // it ends, and no tag of GPX is that long.
    const std::size_t piece = std::max<std::size_t>(1, std::min(partBytes_ / 2, std::size_t{1} << 30));
    bool ok = true;
    bool tooLong = false;
    for (const char* p = first;; p += piece) {
        const std::size_t size = std::min(piece, static_cast<std::size_t>(last - p));
        const bool end = final && p + size == last;
        ok = XML_Parse(state.parser, p, static_cast<int>(size), end) == XML_STATUS_OK;
        state.fed += size;
        tooLong = state.reader.tooLong || (ok && state.fed - state.reader.lastEvent > partBytes_);
        if (!ok || tooLong || p + size == last) break;
    }
    if (state.reader.nestedLine != 0) {
        SetGpxProblem(problem, GpxProblem::PointInPoint);
        problem.line = state.reader.nestedLine;
        problem.bytes = static_cast<std::size_t>(state.reader.outerLine);
        return false;
    }
    if (tooLong) {
        SetGpxProblem(problem, GpxProblem::PartTooLong);
        problem.line = static_cast<std::int64_t>(XML_GetCurrentLineNumber(state.parser));
        problem.bytes = partBytes_;
        return false;
    }
    if (!ok) {
        problem.code = FormatProblem::Code::InvalidXml;
        problem.line = static_cast<std::int64_t>(XML_GetCurrentLineNumber(state.parser));
        problem.choice = XML_ErrorString(XML_GetErrorCode(state.parser));
        return false;
    }
    if (final && !state.reader.rootIsGpx) {
        SetGpxProblem(problem, GpxProblem::NotGpx);
        return false;
    }
    if (final) state.reader.Settle(true);
    if (out.empty()) out.swap(state.rows);
    else out += state.rows;
    state.rows.clear();
    AddCounts(state.found, report);
    state.found = PieceReport{};
    return true;
}

bool ConvertGpx(const char* first, const char* last, const PointTransform& transform, std::string& out,
                PieceReport& report, FormatProblem& problem) {
    GpxStream stream(transform);
    std::string rows;
    PieceReport found;
    if (!stream.Feed(first, last, true, rows, found, problem)) return false;
    out += rows;
    AddCounts(found, report);
    return true;
}

#else

bool GpxAvailable() { return false; }

bool ConvertGpx(const char*, const char*, const PointTransform&, std::string&, PieceReport&, FormatProblem& problem) {
    problem.code = FormatProblem::Code::FormatNotInThisBuild;
    problem.choice = "GPX";
    return false;
}

struct GpxStream::State {};

GpxStream::GpxStream(const PointTransform&, std::size_t partBytes, std::size_t) : partBytes_(partBytes) {}

GpxStream::~GpxStream() = default;

bool GpxStream::Feed(const char*, const char*, bool, std::string&, PieceReport&, FormatProblem& problem) {
    problem.code = FormatProblem::Code::FormatNotInThisBuild;
    problem.choice = "GPX";
    return false;
}

#endif
