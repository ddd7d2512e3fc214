#include "conversion_setup.h"

#include "csv_format.h"
#include "line_format.h"

TransformOptions TransformOptionsFor(const ConversionOptions& options, const CorrectionGrid* grid) {
    TransformOptions transform;
    transform.reverse = options.reverse;
    transform.method = MethodOf(options);
    transform.grid = grid;
    transform.hasEpoch = options.epoch.has_value();
    transform.epoch = options.epoch.value_or(0.0);
    return transform;
}

ConversionSetup::ConversionSetup(const ConversionOptions& options, const CorrectionGrid* grid)
    : transform_(TransformOptionsFor(options, grid)) {
    switch (options.format) {
    case FormatKind::Plain:
        // Without an option that asks for doubles, the plain format is the
        // dialog program's 32-bit conversion.
        format_.reset(new LineFormat(UsesDialogValues(options) ? nullptr : &transform_));
        break;
    case FormatKind::Csv:
        format_.reset(new CsvFormat(options.csv, transform_));
        break;
    }
}

RowWord RowWordOf(FormatKind format) { return format == FormatKind::Plain ? RowWord::Lines : RowWord::Rows; }
