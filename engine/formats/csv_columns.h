// What the CSV format finds at the start of an input: the separator, the
// header's column names, the latitude and longitude columns and the
// decimal mark; and the problems for when they cannot be found.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "format_problem.h"

namespace csv {

// The one of comma, semicolon and tab that [first, last) (a row's text)
// holds most often outside quoted cells; on a tie semicolon, then tab,
// then comma; comma when it holds none of them.
char DetectSeparator(const char* first, const char* last);

// A cell as text: the quotes of a quoted cell removed and "" made one
// quote; spaces and tabs around it dropped.
std::string CellText(const char* first, const char* last);

bool IsLatitudeName(const std::string& text);   // lat, latitude, breedte, breedtegraad (any case)
bool IsLongitudeName(const std::string& text);  // lon, lng, long, longitude, lengte, lengtegraad

// The latitude and longitude columns (from 0) from the options' column
// choices (empty: by name; all digits: a number from 1; otherwise a name
// from the header, any case) and the header's cells (nullptr when the
// input has no header). false with `problem` filled in when they cannot
// be had.
bool ChooseColumns(const std::vector<std::string>* header, const std::string& latitudeChoice,
                   const std::string& longitudeChoice, std::ptrdiff_t& latitude, std::ptrdiff_t& longitude,
                   FormatProblem& problem);

// The ellipsoidal height's column (from 0), chosen as the others; found by
// name among h, height, hoogte, ellipsoidal_height (any case); not the
// latitude's or the longitude's.
bool ChooseHeightColumn(const std::vector<std::string>* header, const std::string& choice, std::ptrdiff_t latitude,
                        std::ptrdiff_t longitude, std::ptrdiff_t& height, FormatProblem& problem);

// Decides the decimal mark from the latitude and longitude cells of the
// first rows: counts cells that are a number only when read with a comma,
// and those that are one only when read with a point.
class DecimalMarkVote {
public:
    void Add(const char* first, const char* last);
    char Mark() const { return commaOnly_ > pointOnly_ ? ',' : '.'; }

private:
    long commaOnly_ = 0;
    long pointOnly_ = 0;
};

}  // namespace csv
