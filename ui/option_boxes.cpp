#include "option_boxes.h"

ConversionOptions OptionsFor(const OptionBoxes& boxes) {
    ConversionOptions options;
    options.csv = boxes.spreadsheet || boxes.decimalComma;
    options.csvOptions.decimalComma = boxes.decimalComma;
    options.csvOptions.latitudeWithoutNames = boxes.longitudeFirst ? "2" : "1";
    options.csvOptions.longitudeWithoutNames = boxes.longitudeFirst ? "1" : "2";
    options.longitudeFirst = boxes.longitudeFirst && !options.csv;
    return options;
}
