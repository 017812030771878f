/*
 * Runs the GoogleTest suites under QCoreApplication, with the home isolated before Qt starts.
 */
#include "support/test_env.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    quillon::test::isolateHome();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return quillon::test::finishTestRun(RUN_ALL_TESTS());
}
