#include "gpx_document.h"

#if WGS84RD_HAVE_EXPAT

#include <expat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "double_format.h"
#include "double_scan.h"

namespace {

constexpr char kHeader[] = "type,name,time,ele,lat,lon,track,segment,rd_x,rd_y\r\n";

// A field of the CSV: quoted when it holds a comma, a quote or a line break.
void AppendField(std::string& out, const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        out += text;
        return;
    }
    out.push_back('"');
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

// The element's name without a namespace prefix ("gpx:trkpt").
const char* LocalName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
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

struct Point {
    const char* type = "";
    std::string name, time, ele, lat, lon;
    std::int64_t line = 0;
};

class GpxReader {
public:
    GpxReader(const PointTransform& transform, std::string& out, PieceReport& report)
        : transform_(transform), out_(out), report_(report) {}

    static void XMLCALL OnStart(void* data, const char* name, const char** attributes) {
        GpxReader& reader = *static_cast<GpxReader*>(data);
        reader.Seen();
        reader.Start(LocalName(name), attributes);
    }
    static void XMLCALL OnEnd(void* data, const char* name) {
        GpxReader& reader = *static_cast<GpxReader*>(data);
        reader.Seen();
        reader.End(LocalName(name));
    }
    static void XMLCALL OnText(void* data, const char* text, int length) {
        GpxReader& reader = *static_cast<GpxReader*>(data);
        reader.Seen();
        if (reader.text_ == nullptr) return;
        if (reader.text_->size() + static_cast<std::size_t>(length) > reader.partBytes) {
            // An element's text is gathered whole for its cell: a bound, or
            // one <name> of a gigabyte would take that much.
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

    XML_Parser parser = nullptr;
    bool sawRoot = false;
    bool rootIsGpx = false;
    bool tooLong = false;
    std::size_t partBytes = 0;
    std::uint64_t lastEvent = 0;  // where the last thing expat reported began

private:
    void Start(const char* name, const char** attributes) {
        ++depth_;
        if (!sawRoot) {
            sawRoot = true;
            rootIsGpx = std::strcmp(name, "gpx") == 0;
            if (rootIsGpx) out_ += kHeader;
        }
        const bool waypoint = std::strcmp(name, "wpt") == 0;
        const bool routePoint = std::strcmp(name, "rtept") == 0;
        const bool trackPoint = std::strcmp(name, "trkpt") == 0;
        if (std::strcmp(name, "trk") == 0 || std::strcmp(name, "rte") == 0) {
            const bool track = name[1] == 'r' && name[2] == 'k';
            ++(track ? tracks_ : routes_);
            owner_ = std::to_string(track ? tracks_ : routes_);
            ownerDepth_ = depth_;
            segments_ = 0;
        } else if (std::strcmp(name, "trkseg") == 0) {
            ++segments_;
        } else if (waypoint || routePoint || trackPoint) {
            point_ = Point{};
            point_.type = waypoint ? "waypoint" : routePoint ? "route" : "track";
            point_.line = static_cast<std::int64_t>(XML_GetCurrentLineNumber(parser));
            for (const char** a = attributes; *a != nullptr; a += 2) {
                if (std::strcmp(a[0], "lat") == 0) point_.lat = a[1];
                if (std::strcmp(a[0], "lon") == 0) point_.lon = a[1];
            }
            inPoint_ = true;
            pointDepth_ = depth_;
        } else if (inPoint_ && depth_ == pointDepth_ + 1) {
            // The point's own name, time and ele (not those of its extensions).
            if (std::strcmp(name, "name") == 0) text_ = &point_.name;
            else if (std::strcmp(name, "time") == 0) text_ = &point_.time;
            else if (std::strcmp(name, "ele") == 0) text_ = &point_.ele;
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
        } else if (ownerDepth_ > 0 && depth_ == ownerDepth_ + 1 && std::strcmp(name, "name") == 0 && !ownerName_.empty()) {
            owner_ = ownerName_;
        } else if (depth_ == ownerDepth_) {
            ownerDepth_ = 0;
        }
        --depth_;
    }

    void Row() {
        if (!rootIsGpx) return;  // refused at the end, but held meanwhile by no one
        const bool waypoint = std::strcmp(point_.type, "waypoint") == 0;
        const bool track = std::strcmp(point_.type, "track") == 0;
        out_ += point_.type;
        for (const std::string* field : {&point_.name, &point_.time, &point_.ele, &point_.lat, &point_.lon}) {
            out_.push_back(',');
            AppendField(out_, *field);
        }
        out_.push_back(',');
        if (!waypoint) AppendField(out_, owner_);
        out_.push_back(',');
        if (track) out_ += std::to_string(segments_);
        double latitude, longitude;
        if (Number(point_.lat, latitude) && Number(point_.lon, longitude) && std::fabs(latitude) <= 90.0 &&
            std::fabs(longitude) <= 180.0) {
            double x, y;
            if (!transform_.Apply(latitude, longitude, x, y)) report_.outsideGrid.Note(point_.line);
            if (!transform_.InArea(latitude, longitude)) report_.outsideArea.Note(point_.line);
            char digits[kMaxFixedDoubleLength + kFixedDoubleSlack];
            for (double value : {x, y}) {
                out_.push_back(',');
                out_.append(digits, FormatFixed(value, RdDecimals(transform_.options().method), digits));
            }
            ++report_.records;
        } else {
            report_.skipped.Note(point_.line);
            out_ += ",,";
        }
        out_ += "\r\n";
    }

    const PointTransform& transform_;
    std::string& out_;
    PieceReport& report_;
    int depth_ = 0;
    bool inPoint_ = false;
    int pointDepth_ = 0;
    int ownerDepth_ = 0;  // the trk or rte being read, 0 outside one
    long tracks_ = 0, routes_ = 0, segments_ = 0;
    std::string owner_, ownerName_;
    Point point_;
    std::string* text_ = nullptr;  // the element whose text is being gathered
};

}  // namespace

bool GpxAvailable() { return true; }

struct GpxStream::State {
    State(const PointTransform& transform, std::size_t partBytes) : reader(transform, rows, found) {
        reader.partBytes = partBytes;
        parser = XML_ParserCreate(nullptr);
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

GpxStream::GpxStream(const PointTransform& transform, std::size_t partBytes)
    : state_(new State(transform, partBytes)), partBytes_(partBytes) {}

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
    if (tooLong) {
        problem.code = FormatProblem::Code::GpxPartTooLong;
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
        problem.code = FormatProblem::Code::NotGpx;
        return false;
    }
    out += state.rows;
    state.rows.clear();
    report.records += state.found.records;
    report.skipped.Append(state.found.skipped, 0);
    report.outsideArea.Append(state.found.outsideArea, 0);
    report.outsideGrid.Append(state.found.outsideGrid, 0);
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
    report.records += found.records;
    report.skipped.Append(found.skipped, 0);
    report.outsideArea.Append(found.outsideArea, 0);
    report.outsideGrid.Append(found.outsideGrid, 0);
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

GpxStream::GpxStream(const PointTransform&, std::size_t partBytes) : partBytes_(partBytes) {}

GpxStream::~GpxStream() = default;

bool GpxStream::Feed(const char*, const char*, bool, std::string&, PieceReport&, FormatProblem& problem) {
    problem.code = FormatProblem::Code::FormatNotInThisBuild;
    problem.choice = "GPX";
    return false;
}

#endif
