#pragma once

namespace quillon {

// Settings of one communication interface; the concrete kinds say what they hold.
struct InterfaceSettings {
    virtual ~InterfaceSettings() = default;
};

}  // namespace quillon
