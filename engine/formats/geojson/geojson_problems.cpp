#include "geojson_problems.h"

#include "problem_words.h"

namespace {

std::string Sentence(const FormatProblem& problem, const OptionWords&) {
    switch (static_cast<GeoJsonProblem>(problem.own)) {
    case GeoJsonProblem::InvalidJson:
        return "The input is not JSON (line " + CountText(problem.line) + ": " + problem.choice + ").";
    case GeoJsonProblem::NotGeoJson: return "The input is JSON but not GeoJSON (" + problem.choice + ").";
    case GeoJsonProblem::OtherCrs:
        return "The input's crs is " + problem.choice + " (line " + CountText(problem.line) +
               "), neither WGS84 nor RD: reproject it to WGS84 first (ogr2ogr -t_srs EPSG:4326 does) and convert that.";
    case GeoJsonProblem::RdCrs:
        return "The input's crs is RD (" + problem.choice + ", line " + CountText(problem.line) +
               "): its positions are RD x and y already.";
    case GeoJsonProblem::Wgs84Crs:
        return "The input's crs is WGS84 (" + problem.choice + ", line " + CountText(problem.line) +
               "): its positions are longitude and latitude, not RD x and y.";
    case GeoJsonProblem::LineTooLong:
        return "Line " + CountText(problem.line) + " is longer than " + SizeText(problem.bytes) +
               ", the most a line of newline-delimited GeoJSON may hold.";
    case GeoJsonProblem::PartTooLong:
        return "The GeoJSON at line " + CountText(problem.line) + " runs for more than " + SizeText(problem.bytes) +
               " without the end of its feature; a feature (and each member of the document beside its features) "
               "may hold at most that.";
    }
    return {};
}

}  // namespace

void SetGeoJsonProblem(FormatProblem& problem, GeoJsonProblem which) {
    problem.Own(static_cast<int>(which), Sentence);
}

bool IsGeoJsonProblem(const FormatProblem& problem, GeoJsonProblem which) {
    return problem.code == FormatProblem::Code::OfFormat && problem.sentence == Sentence &&
           problem.own == static_cast<int>(which);
}
