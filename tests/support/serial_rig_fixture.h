#pragma once

#include "support/serial_rig.h"

#include <gtest/gtest.h>

#include <memory>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quillon::test {

// Skips the test, with the reason, where the serial rig cannot run.
#define QUILLON_REQUIRE_SERIAL_RIG()                                                  \
    do {                                                                              \
        if (const QString reason = SerialRig::unavailableReason(); !reason.isEmpty()) \
            GTEST_SKIP() << reason.toStdString();                                     \
    } while (0)

// Makes a rig port for the test, or skips where the rig cannot run.
inline std::unique_ptr<SerialRig> makeRigPort() {
    auto rig = std::make_unique<SerialRig>();
    EXPECT_TRUE(rig->error().isEmpty()) << rig->error().toStdString();
    return rig;
}

// Turns the calling thread's power to open files regardless of their mode on
// or off (root has it; without it a mode-000 node refuses even root).
inline bool setFileAccessOverride(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        const unsigned bit = 1u << (cap % 32);
        if (on) {
            if (!(data[cap / 32].permitted & bit))
                return false;
            data[cap / 32].effective |= bit;
        } else {
            data[cap / 32].effective &= ~bit;
        }
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace quillon::test
