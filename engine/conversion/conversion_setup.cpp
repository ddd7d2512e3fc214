#include "conversion_setup.h"

#include "format_registry.h"
#include "method_table.h"

TransformOptions TransformOptionsFor(const ConversionOptions& options, const CorrectionGrid* grid,
                                     const NsgiGrids* nsgi) {
    TransformOptions transform;
    transform.reverse = options.reverse;
    transform.method = ChosenMethod(options);
    transform.grid = grid;
    transform.hasEpoch = options.epoch.has_value();
    transform.epoch = options.epoch.value_or(0.0);
    transform.nsgi = nsgi;
    transform.heights = options.heights;
    transform.batch = MethodFor(transform.method).batch;
    return transform;
}

ConversionSetup::ConversionSetup(const ConversionOptions& options, const CorrectionGrid* grid,
                                 const NsgiGrids* nsgi)
    : transform_(TransformOptionsFor(options, grid, nsgi)),
      format_(FormatFor(options.format).make != nullptr ? FormatFor(options.format).make(options, transform_)
                                                         : nullptr) {}

RowWord RowWordOf(FormatKind format) { return FormatFor(format).rowWord; }
