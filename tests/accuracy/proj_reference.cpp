#include "proj_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

const char* const kProjRigorousPipeline =
    "+proj=pipeline +step +proj=axisswap +order=2,1 +step +proj=unitconvert +xy_in=deg +xy_out=rad "
    "+step +proj=push +v_3 +step +proj=cart +ellps=GRS80 "
    "+step +inv +proj=helmert +x=565.7381 +y=50.4018 +z=465.2904 +rx=0.395025981036064 "
    "+ry=-0.330772431242031 +rz=1.87607329462821 +s=4.07244 +convention=coordinate_frame "
    "+step +inv +proj=cart +ellps=bessel +step +proj=pop +v_3 "
    "+step +proj=sterea +lat_0=52.1561605555556 +lon_0=5.38763888888889 +k=0.9999079 "
    "+x_0=155000 +y_0=463000 +ellps=bessel";

std::string ProjGridPipeline(const std::string& gridPath) {
    return "+proj=pipeline +step +proj=axisswap +order=2,1 +step +proj=unitconvert +xy_in=deg +xy_out=rad "
           "+step +inv +proj=hgridshift +grids=" +
           gridPath +
           " +step +proj=sterea +lat_0=52.1561605555556 +lon_0=5.38763888888889 +k=0.9999079 "
           "+x_0=155000 +y_0=463000 +ellps=bessel";
}

std::string ProjItrfPipeline(const std::string& then) {
    const std::string prefix = "+proj=pipeline";
    std::string rest = then.compare(0, prefix.size(), prefix) == 0 ? then.substr(prefix.size()) : then;
    // The ITRF steps end in ETRF2000 latitude and longitude in degrees, the
    // order the next pipeline starts from.
    return "+proj=pipeline +step +proj=axisswap +order=2,1 +step +proj=unitconvert +xy_in=deg +xy_out=rad "
           "+step +proj=cart +ellps=GRS80 "
           "+step +proj=helmert +x=0.0547 +y=0.0522 +z=-0.0741 +rx=0.001701 +ry=0.01029 +rz=-0.016632 "
           "+s=0.00212 +dx=0.0001 +dy=0.0001 +dz=-0.0019 +drx=8.1e-05 +dry=0.00049 +drz=-0.000792 "
           "+ds=0.00011 +t_epoch=2010 +convention=position_vector "
           "+step +inv +proj=cart +ellps=GRS80 +step +proj=unitconvert +xy_in=rad +xy_out=deg "
           "+step +proj=axisswap +order=2,1" +
           rest;
}

std::string ScratchPath(const std::string& suffix) {
    std::filesystem::create_directories(WGS84RD_SCRATCH);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
    for (char& c : name)
        if (c == '/') c = '_';
    return std::string(WGS84RD_SCRATCH) + "/" + name + suffix;
}

std::vector<Pair> RunCct(const std::string& pipeline, const std::vector<Pair>& points, bool inverse,
                         std::string& error, double epoch, bool hasEpoch) {
    return RunCctWithHeights(pipeline, points, nullptr, nullptr, inverse, error, 0.0, epoch, hasEpoch);
}

std::vector<Pair> RunCctWithHeights(const std::string& pipeline, const std::vector<Pair>& points,
                                    const std::vector<double>* heightsIn, std::vector<double>* heightsOut,
                                    bool inverse, std::string& error, double fixedHeight, double epoch,
                                    bool hasEpoch) {
    const std::string cct = WGS84RD_CCT_PATH;
    if (cct.empty()) {
        error = "cct not found: install Debian's proj-bin (scripts/packages/accuracy.txt)";
        return {};
    }
    const std::string in = ScratchPath(inverse ? ".inverse.in" : ".in");
    const std::string out = ScratchPath(inverse ? ".inverse.out" : ".out");
    const std::string err = ScratchPath(inverse ? ".inverse.err" : ".err");
    {
        std::ofstream file(in);
        file.precision(17);
        for (std::size_t i = 0; i < points.size(); ++i) {
            file << points[i].a << ' ' << points[i].b;
            if (heightsIn != nullptr) file << ' ' << (*heightsIn)[i];
            file << '\n';
        }
    }
    std::ostringstream command;
    command.precision(17);
    command << "env PROJ_NETWORK=OFF " << cct << " -d 12";
    if (heightsIn == nullptr) command << " -z " << fixedHeight;
    if (hasEpoch) command << " -t " << epoch;
    if (inverse) command << " -I";
    command << ' ' << pipeline << " '" << in << "' > '" << out << "' 2> '" << err << "'";
    if (std::system(command.str().c_str()) != 0) {
        std::ifstream messages(err);
        std::stringstream text;
        text << messages.rdbuf();
        error = "cct failed: " + command.str() + "\n" + text.str();
        return {};
    }
    std::vector<Pair> result;
    std::ifstream file(out);
    std::string line;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    while (std::getline(file, line)) {
        // A point PROJ cannot transform is a line "# Record N TRANSFORMATION
        // ERROR: ..." and a line with the reason in parentheses.
        if (line.compare(0, 9, "# Record ") == 0) {
            result.push_back({nan, nan});
            if (heightsOut != nullptr) heightsOut->push_back(nan);
            continue;
        }
        const char* s = line.c_str();
        char* end;
        const double a = std::strtod(s, &end);
        if (end == s) continue;
        const char* second = end;
        const double b = std::strtod(second, &end);
        if (end == second) continue;
        const bool ok = std::isfinite(a) && std::isfinite(b) && std::fabs(a) < 1e20 && std::fabs(b) < 1e20;
        result.push_back(ok ? Pair{a, b} : Pair{nan, nan});
        if (heightsOut != nullptr) {
            const char* third = end;
            const double z = std::strtod(third, &end);
            heightsOut->push_back(ok && end != third && std::fabs(z) < 1e20 ? z : nan);
        }
    }
    if (result.size() != points.size()) {
        error = "cct gave " + std::to_string(result.size()) + " results for " + std::to_string(points.size()) +
                " points: " + command.str();
        return {};
    }
    return result;
}

double GroundDistance(const Pair& p, const Pair& q) {
    const double metresPerDegree = 111320.0;
    const double north = (p.a - q.a) * metresPerDegree;
    const double east = (p.b - q.b) * metresPerDegree * std::cos(p.a * 3.14159265358979323846 / 180.0);
    return std::sqrt(north * north + east * east);
}

double PlaneDistance(const Pair& p, const Pair& q) {
    return std::sqrt((p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b));
}

std::vector<Pair> AreaPoints(double step, int count, unsigned seed) {
    std::vector<Pair> points;
    const int n = static_cast<int>(std::lround(6.0 / step));
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) points.push_back({50.0 + i * step, 2.0 + j * step});
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> latitude(50.0, 56.0), longitude(2.0, 8.0);
    for (int k = 0; k < count; ++k) {
        const double a = latitude(random);
        points.push_back({a, longitude(random)});
    }
    return points;
}
