#include "method_table.h"

#include "dialog_polynomial.h"
#include "rd_polynomial_inverse.h"

namespace {

// The polynomial's formulas for many positions (dialog_polynomial.h,
// rd_polynomial_inverse.h).
void PolynomialToRdOne(double latitude, double longitude, double& x, double& y) {
    PolynomialToRd(latitude, longitude, x, y);
}
void PolynomialToRdMany(const double* latitude, const double* longitude, double* x, double* y, int count) {
    PolynomialToRd(latitude, longitude, x, y, count);
}
void PolynomialFromRdMany(const double* x, const double* y, double* latitude, double* longitude, int count) {
    PolynomialFromRd(x, y, latitude, longitude, count);
}
constexpr PointBatch kPolynomialBatch = {PolynomialToRdOne, PolynomialToRdMany, PolynomialFromRdMany};

constexpr MethodEntry kMethods[] = {
    {TransformMethod::Polynomial, "polynomial", "polynomial (default)", false, false, false,
     ", which takes no grid ({method=rigorous} does)",
     ", which takes no epoch ({method=rigorous} and {method=rdnaptrans} do)", &kPolynomialBatch},
    {TransformMethod::Rigorous, "rigorous", "rigorous (ETRS89, datum shift)", true, true, false, nullptr, nullptr, nullptr},
    {TransformMethod::Rdnaptrans, "rdnaptrans", "rdnaptrans (NSGI's, built in)", false, true, true,
     ", which has NSGI's grids built in", nullptr, nullptr},
};
constexpr int kMethodCount = sizeof kMethods / sizeof kMethods[0];

}  // namespace

const MethodEntry* MethodTable(int& count) {
    count = kMethodCount;
    return kMethods;
}

const MethodEntry& MethodFor(TransformMethod method) {
    for (const MethodEntry& entry : kMethods)
        if (entry.method == method) return entry;
    return kMethods[0];  // every method has its entry above
}

const char* MethodName(TransformMethod method) { return MethodFor(method).name; }

bool MethodFromName(const std::string& name, TransformMethod& method) {
    for (const MethodEntry& entry : kMethods) {
        if (name == entry.name) {
            method = entry.method;
            return true;
        }
    }
    return false;
}

std::string MethodNames(const char* quote) {
    std::string names;
    for (int i = 0; i < kMethodCount; ++i) {
        if (i > 0) names += i + 1 == kMethodCount ? " or " : ", ";
        names += std::string(quote) + kMethods[i].name + quote;
    }
    return names;
}
