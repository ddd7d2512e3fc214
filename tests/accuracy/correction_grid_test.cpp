// The correction grid: NTv2 files that the tests write, through our
// engine and through PROJ's hgridshift, and the files the loader refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "correction_grid.h"
#include "grid_file.h"
#include "memory_files.h"
#include "ntv2_writer.h"
#include "point_transform.h"
#include "portable_math.h"
#include "proj_reference.h"

namespace {

// Over the area of NSGI's grid, latitude 50 to 56 and longitude 2 to 8,
// with smooth corrections of a few decimetres on top of the datum shift,
// and optionally a finer subgrid around Utrecht with corrections of its own.
std::vector<NtV2Subgrid> SyntheticGrid(double wobble, bool withChild) {
    std::vector<NtV2Subgrid> grids;
    NtV2Subgrid main;
    main.name = "NLD";
    main.south = 50.0;
    main.north = 56.0;
    main.west = 2.0;
    main.east = 8.0;
    // Both sides are whole numbers of steps: 6 / 0.05 + 1 = 121 rows and 6 / 0.075 + 1 = 81
    // columns, the 121 x 81 that the node count case below expects.
    main.latitudeStep = 0.05;
    main.longitudeStep = 0.075;
    // Captures wobble by value, because the function object outlives this call.
    main.shift = [wobble](double lat, double lon, double& dLat, double& dLon) {
        DatumShift(lat, lon, wobble, dLat, dLon);
    };
    // The parent goes first: tests below change the grids by index, 0 for NLD and 1 for UTRECHT.
    grids.push_back(main);
    if (withChild) {
        NtV2Subgrid child;
        child.name = "UTRECHT";
        child.parent = "NLD";
        child.south = 51.9;
        child.north = 52.3;
        child.west = 4.8;
        child.east = 5.6;
        child.latitudeStep = 0.0125;
        child.longitudeStep = 0.02;
        // Opposite in sign and half as large again, so a wobble of 0.3 becomes -0.45 here. Reading
        // the parent where the child should be used then gives a visibly different answer.
        child.shift = [wobble](double lat, double lon, double& dLat, double& dLon) {
            DatumShift(lat, lon, -1.5 * wobble, dLat, dLon);
        };
        grids.push_back(child);
    }
    return grids;
}

// Written for PROJ to read, parsed from memory for us.
std::unique_ptr<CorrectionGrid> WriteAndLoad(const std::vector<unsigned char>& bytes, const std::string& path) {
    // The same bytes go to disk and into the parser, so any difference between the two engines is
    // not one of input.
    WriteFile(path, bytes);
    std::string error;
    std::unique_ptr<CorrectionGrid> grid = ParseGrid(bytes, error);
    // ASSERT_TRUE cannot be used in a function that returns a value, so a null grid is passed on
    // and the tests assert it themselves.
    EXPECT_TRUE(grid) << error;
    return grid;
}

// Holds a bare pointer, so the grid has to outlive the transforms made from these options. A null
// grid gives the rigorous method without corrections, which the tests compare against.
TransformOptions WithGrid(const CorrectionGrid* grid, bool reverse) {
    TransformOptions options;
    options.method = TransformMethod::Rigorous;
    options.grid = grid;
    options.reverse = reverse;
    return options;
}

// Points of the area at least `margin` degrees inside the grid's edges.
std::vector<Pair> Inside(double margin) {
    // Here a is the latitude and b the longitude; elsewhere the same Pair also holds RD x and y.
    // With a margin of 0.01, latitudes from 50.01 to 55.99 are kept.
    std::vector<Pair> inside;
    for (const Pair& p : AreaPoints(0.05, 10000, 31))
        if (p.a >= 50.0 + margin && p.a <= 56.0 - margin && p.b >= 2.0 + margin && p.b <= 8.0 - margin)
            inside.push_back(p);
    return inside;
}

}  // namespace

// Each direction is measured against PROJ by itself. Our reverse starts from PROJ's RD
// coordinates, not from our own, so an error in the forward way cannot cancel one in the reverse.
// The results are matched by index, so the lists must stay in the same order.
TEST(CorrectionGridAgainstProj, BothWaysWithinAMillimetre) {
    const std::string path = ScratchPath(".gsb");
    const auto grid = WriteAndLoad(NtV2Bytes(SyntheticGrid(0.3, true)), path);
    ASSERT_TRUE(grid);
    // Shows that the child was read too; without it the points around Utrecht would test only the
    // parent.
    EXPECT_EQ(grid->SubgridCount(), 2u);
    // Near an edge PROJ keeps an iterate that has left the grid, where we
    // convert without the grid; the edges have a test of their own.
    const std::vector<Pair> points = Inside(0.01);
    std::string error;
    const std::vector<Pair> projRd = RunCct(ProjGridPipeline(path), points, false, error);
    ASSERT_TRUE(error.empty()) << error;
    // The flag turns the pipeline round, from RD back to latitude and longitude.
    const std::vector<Pair> projBack = RunCct(ProjGridPipeline(path), projRd, true, error);
    ASSERT_TRUE(error.empty()) << error;

    const PointTransform forward(WithGrid(grid.get(), false));
    const PointTransform reverse(WithGrid(grid.get(), true));
    double forwardWorst = 0.0, reverseWorst = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        Pair rd, back;
        // False means converted without the grid, which would make the comparison with PROJ
        // meaningless, so the test stops at once.
        ASSERT_TRUE(forward.Apply(points[i].a, points[i].b, rd.a, rd.b)) << points[i].a << " " << points[i].b;
        forwardWorst = std::max(forwardWorst, PlaneDistance(rd, projRd[i]));
        ASSERT_TRUE(reverse.Apply(projRd[i].a, projRd[i].b, back.a, back.b));
        reverseWorst = std::max(reverseWorst, GroundDistance(back, projBack[i]));
    }
    // The distances are in metres, so this is one millimetre; the line printed below multiplies by
    // 1e3 and shows 0.0004 as 0.400000 mm.
    EXPECT_LT(forwardWorst, 0.001);
    EXPECT_LT(reverseWorst, 0.001);
    std::printf("grid vs PROJ: forward max %.6f mm, reverse max %.6f mm over %zu points\n", forwardWorst * 1e3,
                reverseWorst * 1e3, points.size());
}

TEST(CorrectionGrid, AGridOfTheDatumShiftAloneGivesTheRigorousMethod) {
    // A grid that holds the datum transformation and nothing else must
    // reproduce it up to the bilinear interpolation between its nodes:
    // a check of the grid's direction and signs that does not lean on PROJ.
    const auto grid = WriteAndLoad(NtV2Bytes(SyntheticGrid(0.0, false)), ScratchPath(".gsb"));
    ASSERT_TRUE(grid);
    TransformOptions plain = WithGrid(nullptr, false);
    // forwardPlain has to be made before plain.reverse is set below, since both plain transforms
    // are built from the same options.
    const PointTransform forward(WithGrid(grid.get(), false)), forwardPlain(plain);
    plain.reverse = true;
    const PointTransform reverse(WithGrid(grid.get(), true)), reversePlain(plain);
    double forwardWorst = 0.0, reverseWorst = 0.0;
    for (const Pair& p : Inside(0.01)) {
        Pair rd, rdPlain, back, backPlain;
        forward.Apply(p.a, p.b, rd.a, rd.b);
        forwardPlain.Apply(p.a, p.b, rdPlain.a, rdPlain.b);
        forwardWorst = std::max(forwardWorst, PlaneDistance(rd, rdPlain));
        // Both reverse transforms start from the same RD point, so their difference is that of the
        // grid alone and takes nothing from the forward step.
        reverse.Apply(rd.a, rd.b, back.a, back.b);
        reversePlain.Apply(rd.a, rd.b, backPlain.a, backPlain.b);
        reverseWorst = std::max(reverseWorst, GroundDistance(back, backPlain));
    }
    // The grid's nodes were made from Bessel height 0, as the reverse
    // takes it; forward, the rigorous method takes the ETRS89 height as 0
    // instead, about half a millimetre away.
    EXPECT_LT(reverseWorst, 0.0002);
    // Wider than the reverse limit to make room for the heights: about 0.5 mm for them and the 0.2
    // mm allowed above make 0.7 mm, still under 1 mm.
    EXPECT_LT(forwardWorst, 0.001);
}

// Leaving the grid is no failure: Apply returns false but still fills in the coordinates, and
// these must be the ones the method gives without a grid.
TEST(CorrectionGrid, PointsOutsideItAreConvertedWithoutItAndReported) {
    const std::string path = ScratchPath(".gsb");
    const auto grid = WriteAndLoad(NtV2Bytes(SyntheticGrid(0.3, true)), path);
    ASSERT_TRUE(grid);
    TransformOptions plain = WithGrid(nullptr, false);
    const PointTransform forward(WithGrid(grid.get(), false)), forwardPlain(plain);
    plain.reverse = true;
    const PointTransform reverse(WithGrid(grid.get(), true)), reversePlain(plain);
    // The first four lie 0.01 degree beyond the south, north, west and east edge in turn, and the
    // last is far outside on two sides.
    const std::vector<Pair> outside = {{49.99, 5.0}, {56.01, 5.0}, {52.0, 1.99}, {52.0, 8.01}, {45.0, 0.0}};
    std::string error;
    const std::vector<Pair> proj = RunCct(ProjGridPipeline(path), outside, false, error);
    ASSERT_TRUE(error.empty()) << error;
    for (std::size_t i = 0; i < outside.size(); ++i) {
        const Pair& p = outside[i];
        // PROJ gives no coordinates outside its grid, which confirms independently that these
        // points are outside and not just missed by our lookup.
        EXPECT_TRUE(std::isnan(proj[i].a)) << "PROJ finds " << p.a << ", " << p.b << " in the grid";
        Pair rd, rdPlain;
        EXPECT_FALSE(forward.Apply(p.a, p.b, rd.a, rd.b)) << p.a << ", " << p.b;
        EXPECT_TRUE(forwardPlain.Apply(p.a, p.b, rdPlain.a, rdPlain.b));
        // Compared exactly, not within a tolerance: any trace of a correction, however small,
        // would show.
        EXPECT_EQ(rd.a, rdPlain.a);
        EXPECT_EQ(rd.b, rdPlain.b);
        Pair back, backPlain;
        // Starts from the RD point just computed, so the reverse way has to notice by itself that
        // the position is outside the grid.
        EXPECT_FALSE(reverse.Apply(rd.a, rd.b, back.a, back.b));
        EXPECT_TRUE(reversePlain.Apply(rd.a, rd.b, backPlain.a, backPlain.b));
        EXPECT_EQ(back.a, backPlain.a);
        EXPECT_EQ(back.b, backPlain.b);
    }
    // And just inside the edges it is used.
    Pair rd;
    EXPECT_TRUE(forward.Apply(50.01, 5.0, rd.a, rd.b));
    // Close to the north and east edges together, so it needs the last row and the last column of
    // cells: 55.95 to 56 and 7.925 to 8.
    EXPECT_TRUE(forward.Apply(55.99, 7.99, rd.a, rd.b));
}

// The second argument of NtV2Bytes picks the byte order, false for little-endian and true for
// big-endian; the grid itself is the same.
TEST(CorrectionGrid, EitherByteOrderReadsTheSame) {
    const auto little = WriteAndLoad(NtV2Bytes(SyntheticGrid(0.3, true), false), ScratchPath(".le.gsb"));
    const auto big = WriteAndLoad(NtV2Bytes(SyntheticGrid(0.3, true), true), ScratchPath(".be.gsb"));
    ASSERT_TRUE(little && big);
    const PointTransform a(WithGrid(little.get(), false)), b(WithGrid(big.get(), false));
    for (const Pair& p : AreaPoints(0.25, 200, 32)) {
        Pair ra, rb;
        // The points are not filtered by Inside, so the two answers are compared with each other
        // and not expected to be true. The coordinates must be equal to the last bit, since both
        // files hold the same numbers.
        EXPECT_EQ(a.Apply(p.a, p.b, ra.a, ra.b), b.Apply(p.a, p.b, rb.a, rb.b));
        EXPECT_EQ(ra.a, rb.a);
        EXPECT_EQ(ra.b, rb.b);
    }
}

// Each case spoils one thing in a good file, so that the loader gets past the earlier checks and
// the message shows which one refused it.
TEST(CorrectionGrid, RefusesFilesThatAreNotAnRdGrid) {
    const std::vector<unsigned char> good = NtV2Bytes(SyntheticGrid(0.3, true));
    // Overwrites bytes in place and keeps the length, so the file stays whole apart from the
    // damaged value. The offset plus the length of `with` has to stay inside the file.
    const auto damaged = [&](std::size_t offset, const std::string& with) {
        std::vector<unsigned char> bytes = good;
        for (std::size_t i = 0; i < with.size(); ++i) bytes[offset + i] = static_cast<unsigned char>(with[i]);
        return bytes;
    };
    // Keeps the first `size` bytes, which must not be more than the good file has.
    const auto cut = [&](std::size_t size) { return std::vector<unsigned char>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)); };
    const auto text = [](const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); };
    // A grid that does not reach Amersfoort, and one that shifts the wrong way.
    std::vector<NtV2Subgrid> swiss = SyntheticGrid(0.0, false);
    // Only the place is wrong: the sides are still whole numbers of steps, 2.5 / 0.05 = 50 and
    // 5.25 / 0.075 = 70. The north edge at 48 stays well south of Amersfoort, which lies near
    // latitude 52.2.
    swiss[0].south = 45.5;
    swiss[0].north = 48.0;
    swiss[0].west = 5.5;
    swiss[0].east = 10.75;
    std::vector<NtV2Subgrid> backwards = SyntheticGrid(0.0, false);
    // The right shift with both signs turned, as in a grid made for the opposite direction.
    backwards[0].shift = [](double lat, double lon, double& dLat, double& dLon) {
        DatumShift(lat, lon, 0.0, dLat, dLon);
        dLat = -dLat;
        dLon = -dLon;
    };
    std::vector<NtV2Subgrid> orphan = SyntheticGrid(0.3, true);
    // Names a parent that no subgrid in the file has.
    orphan[1].parent = "NOWHERE";
    std::vector<NtV2Subgrid> loop = SyntheticGrid(0.3, true);
    // UTRECHT gets OTHER as its parent and OTHER gets UTRECHT, so both parents exist but following
    // them never arrives at NLD. A loader that only checked that parents exist would miss this.
    loop.push_back(loop[1]);
    loop[1].parent = "OTHER";
    loop[2].name = "OTHER";
    loop[2].parent = "UTRECHT";
    // The headers are records of 16 bytes, 11 for the file and 11 for the first subgrid, so its
    // nodes start at byte 352.
    const std::size_t firstNode = 22 * 16;
    // The bits 0x7fc00000, a NaN, with the lowest byte first as in the little-endian good file.
    const unsigned char nanFloat[4] = {0x00, 0x00, 0xc0, 0x7f};

    // `what` labels a failure and names the file in memory; `message` is only a part of the
    // expected error.
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* message;
    };
    // A record is an 8-byte label and an 8-byte value, so an offset of n * 16 hits a label and n *
    // 16 + 8 a value: 21 * 16 + 8 is the node count, the last record of the first subgrid's
    // header. Shifts are floats in seconds of arc, and the bytes 00 00 61 45 make 3600, one
    // degree. The announced 2147483647 nodes of 16 bytes would take some 34 GB, far past what
    // 32-bit arithmetic can hold.
    std::vector<Case> cases = {
        {"empty", {}, "is not an NTv2 grid file (.gsb)"},
        {"text", text("point\tlatitude\tlongitude\n1\t52.1\t5.3\n"), "is not an NTv2 grid file (.gsb)"},
        {"GeoTIFF", text(std::string("II*\0", 4) + std::string(400, '\0')), "is a GeoTIFF grid"},
        {"overview header cut", cut(100), "is not an NTv2 grid file"},
        {"no subgrid header", cut(11 * 16 + 5), "ends before the header of subgrid 1"},
        {"nodes cut", cut(good.size() / 2), "ends inside the nodes of subgrid 1 (NLD)"},
        {"child cut", cut(good.size() - 40), "ends inside the nodes of subgrid 2 (UTRECHT)"},
        {"wrong record count", damaged(8, std::string("\x0c", 1)), "does not have 11 records"},
        {"unknown unit", damaged(3 * 16 + 8, "RADIANS "), "unknown unit GS_TYPE \"RADIANS\""},
        {"not a subgrid header", damaged(11 * 16, "SUBNAME "), "the header of subgrid 1 is not NTv2's"},
        {"node count", damaged(21 * 16 + 8, std::string("\x01\x00\x00\x00", 4)), "has 1 nodes, not the 121 x 81"},
        {"not a number", damaged(firstNode, std::string(reinterpret_cast<const char*>(nanFloat), 4)),
         "holds a shift that is not a number"},
        // Far from Amersfoort, where no other check looks: the parent's first node.
        {"a shift of 3e38", damaged(firstNode, std::string("\xe6\xb1\x61\x7f", 4)),
         "subgrid 1 (NLD) holds a shift of more than 500 m"},
        {"a shift of a degree", damaged(firstNode + 4, std::string("\x00\x00\x61\x45", 4)),
         "subgrid 1 (NLD) holds a shift of more than 500 m"},
        {"a child's shift of a degree", damaged(good.size() - 32, std::string("\x00\x00\x61\x45", 4)),
         "subgrid 2 (UTRECHT) holds a shift of more than 500 m"},
        {"more nodes announced than the file holds",
         damaged(21 * 16 + 8, std::string("\xff\xff\xff\x7f", 4)), "has 2147483647 nodes"},
        {"orphan", NtV2Bytes(orphan), "the parent \"NOWHERE\" of subgrid UTRECHT is not in it"},
        {"loop", NtV2Bytes(loop), "the parents of subgrid UTRECHT go round in a loop"},
        {"elsewhere", NtV2Bytes(swiss), "does not cover Amersfoort"},
        {"backwards", NtV2Bytes(backwards), "does not shift RD's Bessel datum to ETRS89"},
    };
    MemoryFiles files;
    for (const Case& c : cases) {
        const std::string path = std::string(c.what) + ".gsb";
        files.files[path] = std::string(c.bytes.begin(), c.bytes.end());
        std::string error;
        EXPECT_FALSE(LoadCorrectionGrid(files, path.c_str(), GridKind::BesselToEtrs, error)) << c.what;
        // The message has to name the file as well as the reason, so both parts are looked for.
        EXPECT_NE(error.find("Correction grid " + path + ": "), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }

    std::string error;
    EXPECT_FALSE(LoadCorrectionGrid(files, "missing.gsb", GridKind::BesselToEtrs, error));
    // A file that cannot be opened gets the system's own reason and not the one for a wrong
    // format.
    EXPECT_EQ(error, "Correction grid missing.gsb: cannot be opened: No such file or directory");
    files.files["failing.gsb"] = std::string(good.begin(), good.end());
    // Set only after the cases above, which share `files`. The bytes are those of the good grid,
    // so only the failing read can be the reason for refusing it.
    files.failReadAt = 1000;
    EXPECT_FALSE(LoadCorrectionGrid(files, "failing.gsb", GridKind::BesselToEtrs, error));
    EXPECT_EQ(error, "Correction grid failing.gsb: cannot be read: Input/output error");
}

namespace {

// A device or a pipe that never ends: `start`, then `filler` for ever,
// handed out as a pipe does; counts what it handed out.
class EndlessSource final : public ByteSource {
public:
    // The counter is a reference to the one in EndlessFiles, because the source belongs to the
    // loader and may be gone when the test looks at the count.
    EndlessSource(std::string start, char filler, std::size_t& handedOut)
        : start_(std::move(start)), filler_(filler), handedOut_(handedOut) {}
    // Hands out at most 65536 bytes however much is asked, and never reports an end or an error,
    // so a loader that waits for the end would not return.
    std::ptrdiff_t Read(char* into, std::size_t size, int&) override {
        const std::size_t n = std::min<std::size_t>(size, 65536);
        // The counter is also the reading position: with a start of 3 bytes, positions 0 to 2 come
        // from it and position 3 onwards is filler.
        for (std::size_t i = 0; i < n; ++i, ++handedOut_)
            into[i] = handedOut_ < start_.size() ? start_[handedOut_] : filler_;
        return static_cast<std::ptrdiff_t>(n);
    }

private:
    std::string start_;
    char filler_;
    std::size_t& handedOut_;
};

class EndlessFiles final : public FileAccess {
public:
    EndlessFiles(std::string start, char filler) : start_(std::move(start)), filler_(filler) {}
    std::unique_ptr<ByteSource> OpenInput(const char*, int&) override {
        // A second source from the same object would go on where the first stopped, since they
        // share the counter; each test input is therefore opened once.
        return std::make_unique<EndlessSource>(start_, filler_, handedOut);
    }
    std::unique_ptr<OutputFile> CreateOutput(const char*, int& error) override {
        // Loading a grid writes nothing, so creating an output is simply refused.
        error = EACCES;
        return nullptr;
    }
    std::size_t handedOut = 0;

private:
    std::string start_;
    char filler_;
};

}  // namespace

TEST(CorrectionGrid, AnEndlessInputIsReadNoFurtherThanAGridCanBe) {
    // /dev/zero: refused at its first bytes.
    EndlessFiles zeros("", '\0');
    std::string error;
    // The path is just a name for the message: EndlessFiles ignores it and no device is opened.
    EXPECT_FALSE(LoadCorrectionGrid(zeros, "/dev/zero", GridKind::BesselToEtrs, error));
    EXPECT_NE(error.find("is not an NTv2 grid file"), std::string::npos) << error;
    // The most that one Read gives, so the loader has to refuse on the file's beginning and not
    // collect more first.
    EXPECT_LE(zeros.handedOut, std::size_t{65536});
    // A pipe that starts as a grid and goes on for ever: refused at the largest size a grid can be.
    const std::vector<unsigned char> good = NtV2Bytes(SyntheticGrid(0.3, false));
    // Starts with a complete good grid, so the beginning gives no reason to refuse and only the
    // size can.
    EndlessFiles endless(std::string(good.begin(), good.end()), 'x');
    EXPECT_FALSE(LoadCorrectionGrid(endless, "endless.gsb", GridKind::BesselToEtrs, error));
    EXPECT_NE(error.find("is larger than any NTv2 grid"), std::string::npos) << error;
    // One block more than the limit, because the read that crosses it may bring up to 65536 bytes.
    EXPECT_LE(endless.handedOut, kMaxGridFileBytes + 65536);
}
