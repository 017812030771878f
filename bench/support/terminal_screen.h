#pragma once

#include "core/registry.h"
#include "provider/terminal_model.h"

#include <QString>

namespace quillon::bench {

// True when a row of the program's terminal screen reads `line` (trimmed).
// The terminal counts no received bytes: a benchmark feeding it waits for
// its last line on screen.
inline bool terminalShows(Registry& registry, const QString& line) {
    const auto& model = registry.read(terminalProvider)->value();
    for (int row = 0; model && row < model->rows(); ++row) {
        if (model->rowText(row).trimmed() == line) {
            return true;
        }
    }
    return false;
}

}  // namespace quillon::bench
