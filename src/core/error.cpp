// Error formatting and the single raise path for runtime errors.
#include "core/error.h"

std::string format_error(const OrvaError& e) {
    std::string out = "orva: error: " + e.message;
    if (!e.detail.empty()) out += " (" + e.detail + ")";
    out += "\n";
    if (!e.statement.empty()) out += "  in statement: " + e.statement + "\n";
    if (!e.location.empty()) out += "  at " + e.location + "\n";
    return out;
}

void fail(std::string message, std::string detail) {
    throw OrvaError(std::move(message), std::move(detail));
}
