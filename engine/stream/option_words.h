// How a face names the options that the sentences about an input mention:
// below the formats, so that a format can say its own problems in each
// face's words (format_problem.h).
#pragma once

// How a face names the options the sentences about an input mention. The
// defaults name what the options do, for a face that offers none of them.
struct OptionWords {
    const char* csv = "the CSV format";               // the CSV format: "--csv", "csv=True"
    const char* latitude = "the latitude column";     // the latitude column: "--lat", "lat"
    const char* longitude = "the longitude column";   // "--lon", "lon"
    const char* valueJoin = " ";                      // between an option and its value: " ", "="
    const char* placeholder = "";                     // a column still to be chosen: "COL", ""
    const char* bothColumns = "the latitude and longitude columns";  // "--lat COL --lon COL", "lat= and lon="
    const char* wkt = "the WKT column";               // a column of WKT points: "--wkt", "wkt"
    const char* x = "the x column";                   // the RD x column when converting back: "--x", "x"
    const char* y = "the y column";                   // "--y", "y"
    const char* bothRdColumns = "the x and y columns";  // "--x COL --y COL", "x= and y="
    const char* height = "the height column";         // with heights: "--height", "height"
};
