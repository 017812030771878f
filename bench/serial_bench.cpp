// How long disconnecting a serial port holds the event loop: the read worker
// woken, stopped and joined and the port closed, over the real libserialport
// on the pseudo-terminal rig; against opening and closing the port's node.
// Run through the rig: tests/support/serial_rig_launch.sh <shim> serial_bench.
#include "device/comm/serial_interface.h"
#include "support/serial_rig.h"
#include "support/test_env.h"

#include <QCoreApplication>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace {

using namespace quillon;

bool rigMissing(benchmark::State& state) {
    if (const QString reason = test::SerialRig::unavailableReason(); !reason.isEmpty()) {
        state.SkipWithError(reason.toStdString().c_str());
        return true;
    }
    return false;
}

void BM_SerialDisconnect(benchmark::State& state) {
    if (rigMissing(state)) {
        return;
    }
    test::SerialRig rig;
    for (auto _ : state) {
        state.PauseTiming();
        auto link = std::make_unique<SerialInterface>(SerialSettings(rig.portName(), 115200));
        if (!QCoro::waitFor(link->connect([](const std::exception&, const QString&) {}))) {
            state.SkipWithError("cannot connect to the rig's port");
            break;
        }
        link->listen();
        test::spinFor(20);  // the worker settles into its wait
        state.ResumeTiming();
        QCoro::Task<> closing = link->disconnect();  // what the loop waits for
        state.PauseTiming();
        QCoro::waitFor(std::move(closing));  // the pause after closing does not hold the loop
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(0);
}
BENCHMARK(BM_SerialDisconnect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_BaselinePortOpenClose(benchmark::State& state) {
    if (rigMissing(state)) {
        return;
    }
    test::SerialRig rig;
    const QByteArray path = rig.portName().toLocal8Bit();
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            state.SkipWithError("cannot open the rig's port");
            break;
        }
        ::close(fd);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(0);
}
BENCHMARK(BM_BaselinePortOpenClose)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
