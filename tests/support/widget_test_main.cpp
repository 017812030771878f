/*
 * Runs the linked tests under one QApplication; the platform variable is set first because the
 * constructor reads it.
 */
#include "support/test_env.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    quillon::test::isolateHome();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return quillon::test::finishTestRun(RUN_ALL_TESTS());
}
