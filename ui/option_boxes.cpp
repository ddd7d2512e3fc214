#include "option_boxes.h"

#include "format_registry.h"

ConversionOptions OptionsFor(const OptionBoxes& boxes) {
    ConversionOptions options;
    if (boxes.workbook && (boxes.spreadsheet || boxes.decimalComma)) {
        options.format = FormatNamed("xlsx");
    } else if (boxes.spreadsheet || boxes.decimalComma) {
        options.format = FormatNamed("csv");
        options.csv.decimalComma = boxes.decimalComma;
        options.csv.latitudeWithoutNames = boxes.longitudeFirst ? "2" : "1";
        options.csv.longitudeWithoutNames = boxes.longitudeFirst ? "1" : "2";
    } else {
        options.longitudeFirst = boxes.longitudeFirst;
    }
    if (boxes.rdnaptrans) options.method = TransformMethod::Rdnaptrans;
    return options;
}
