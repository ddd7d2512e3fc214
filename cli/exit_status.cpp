#include "exit_status.h"

int ExitCodeFor(const ConversionOutcome& outcome) {
    switch (outcome.status) {
        case ConversionStatus::Converted: return kExitConverted;
        case ConversionStatus::InputOpenFailed: return kExitInputOpenFailed;
        case ConversionStatus::InputReadFailed: return kExitInputReadFailed;
        case ConversionStatus::InputFormatFailed:
            return outcome.problem.kind == FormatProblem::Kind::Usage ? kExitUsage : kExitInputReadFailed;
        case ConversionStatus::OutputWriteFailed: return kExitOutputWriteFailed;
    }
    return kExitOutputWriteFailed;
}
